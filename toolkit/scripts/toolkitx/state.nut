// The widget toolkit: a retained tree of widgets drawn into one off-screen image (the screen),
// the entry functions that the host calls for painting, ticks, mouse and keys, and the
// controls built on it.
//
// The panel unit adds the globals `screen` (the screen image), `p` (a Painter on it) and
// `mainWidget` (the root of the tree); the toolkit reads all three.
//
// Widgets answer unknown member names through their property hooks, and a root function that
// a widget calls runs with the widget as `this`. So globals, natives and root functions are
// always named through the root table (::name): a plain name would first be offered to the
// hooks, or find a member of the same name (a widget's own `update` or `tick`).


// -- toolkit state

eurostileFontName <- "Eurostile LT Std Demi"; // sliders, value boxes and menus
ddclr <- 1;                  // grey level of the debug outlines
debugDraw <- false;          // outline every painted widget
updateRegions <- [];         // extra screen rectangles [x, y, w, h] for the next paint
numClicks <- 0;              // mouse moves over pressed buttons
mouseGrabber <- [];          // capture stack: the last entry receives every mouse event
wheelFocus <- null;          // the widget that receives wheel events
pollWidgets <- [];           // ticked every frame
pollOnceWidgets <- [];       // run once at the next tick
frameCounter <- 0;           // ticks so far
tooltipWidget <- null;       // the one tooltip, made on first use
lastClickFrame <- -1000;     // frame and [x, y, button] of the last single click
lastClickPoint <- [-1000, -1000, -1000];
lastMouseHandler <- null;    // widget under the mouse at the last enter/exit pass
lastMouseHandlerStack <- []; // its chain from the top of the tree down
enableTooltips <- true;
mousePosX <- -1;             // last mouse position, screen coordinates
mousePosY <- -1;
keyboardGrabber <- null;     // receives key and text events
modifiers <- 0;              // last modifier mask from the host


// -- colours of the buttons and combo boxes

COLOR_BUTTON_INACTIVE <- Color(0x000000, 200);
COLOR_BUTTON_INACTIVE_RING <- Color(0xFFFFFF, 50);
COLOR_BUTTON_ACTIVE_RING <- Color(0xAAAAFF, 255);
COLOR_BUTTON_TEXT <- Color(0xFFFFFF, 255);
COLOR_BUTTON_DEFAULT <- Color(0x244255, 192);
COLOR_COMBO_TRIANGLE <- Color(0xFFFFFF, 200);
COLOR_COMBO_TEXT <- Color(0xFFFFFF, 255);
COLOR_COMBO_MENU_BACKGROUND <- Color(0x000000, 200);
COLOR_COMBO_MENU_EDGE <- Color(0x000000, 255);
COLOR_COMBO_MENU_TEXT <- Color(0xFFFFFF, 255);
COLOR_COMBO_MENU_SELECTION_TEXT <- Color(0x000000, 255);


// Removes the last occurrence of item from the array; false when there is none.
function removeLastOf(array, item) {
    for (var i = array.len() - 1; i >= 0; i--) {
        if (array[i] == item) {
            array.remove(i);
            return true;
        }
    }
    return false;
}


// The size [width, ascent] of a text in a font, scaled by (sx, sy), measured on the global
// painter without changing its state.
function textExtent(text, face, size, sx = 1.0, sy = 1.0) {
    var p = ::p;
    p.push();
    p.setFont(face, "", size);
    if (sx != 1.0 || sy != 1.0)
        p.scaleFont(sx, sy);
    var extent = p.textSize(text);
    p.pop();
    return extent;
}


// FunctionList: several functions used as one callable (for callbacks with more than one
// listener). Calling it calls each function in order with the caller's `this` and arguments
// and answers the last result.
class FunctionList {
    flist = null;

    // Any number of functions, FunctionLists (their functions) and nulls (skipped).
    constructor(...) {
        flist = [];
        for (var i = 0; i < vargc; i++) {
            var f = vargv[i];
            if (f == null)
                continue;
            if (typeof f == "function")
                flist.push(f);
            else if (typeof f == "instance" && f instanceof ::FunctionList)
                flist.extend(f.flist);
            else
                throw "Invalid parameters to the constructor";
        }
    }

    function _call(caller, ...) {
        var args = [caller];
        for (var i = 0; i < vargc; i++)
            args.push(vargv[i]);
        var result = null;
        foreach (f in flist)
            result = f.acall(args);
        return result;
    }

    // list + f: a new list with f's functions after these.
    function _add(f) {
        if (f == null)
            return this;
        if (typeof f == "function" || (typeof f == "instance" && f instanceof ::FunctionList))
            return ::FunctionList(this, f);
        throw "Invalid value - should be a function";
    }

    // list - f: a new list without the last occurrence of f.
    function _sub(f) {
        if (f == null)
            return this;
        if (typeof f != "function")
            throw "Invalid value - should be a function";
        var copy = ::FunctionList(this);
        ::removeLastOf(copy.flist, f);
        return copy;
    }

    function _get(index) {
        return flist[index];
    }

    function _set(index, f) {
        flist[index] = f;
    }

    function len() {
        return flist.len();
    }

    function clear() {
        flist.clear();
    }

    function remove(index) {
        return flist.remove(index);
    }

    function append(f) {
        flist.append(f);
    }

    function push(f) {
        flist.push(f);
    }

    function pop() {
        return flist.pop();
    }

    function resize(...) {
        if (vargc == 1)
            flist.resize(vargv[0]);
        else if (vargc == 2)
            flist.resize(vargv[0], vargv[1]);
        else
            throw "Wrong number of parameters to resize()";
    }
}


// PixmanRegion: a set of screen pixels (the area being repainted) with an integer offset that
// is added to every rectangle, so that widgets can work in their own coordinates.
class PixmanRegion {
    id = null;
    xoffs = 0;
    yoffs = 0;

    constructor() {
        id = ::pixman_region32_t_create();
        ::autodelete(id, "pixman_region32_t");
    }

    function reset() {
        ::pixman_region32_reinit(id);
        xoffs = 0;
        yoffs = 0;
    }

    function rect(x, y, w, h) {
        ::pixman_region32_add_rectangle(id, x + xoffs, y + yoffs, w, h);
    }

    function overlaps(x, y, w, h) {
        return ::pixman_region32_overlaps(id, x + xoffs, y + yoffs, w, h);
    }

    function translate(x, y) {
        xoffs += x;
        yoffs += y;
    }
}

drawRegion <- PixmanRegion(); // the area being repainted in the current paint


// ActionObject: something that notifies listeners. Each listener's onAction runs with the
// listener as `this` and the source as argument; by default it repaints the listener.
//
// Callbacks such as onAction are members that hold functions. A function given as a member's
// default in a class body would be a method, which an instance cannot replace; so callback
// members are null in the class body and get their default functions in the constructor.
class ActionObject {
    actionListeners = null;
    onAction = null;

    constructor() {
        actionListeners = [];
        onAction = function(source) {
            update();
        };
    }

    function addListener(obj) {
        actionListeners.push(obj);
    }

    function action() {
        foreach (listener in actionListeners)
            listener.onAction(this);
    }
}
