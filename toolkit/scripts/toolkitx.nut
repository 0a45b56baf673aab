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


// Widget: the base of everything on the screen. A widget has a box (x, y, w, h) in its
// parent's coordinates and children painted first to last, so the last is on top. Unless told
// otherwise it draws into a cache image of its own, repainted only after update(). The
// operations whose names begin with `internal` route events through the tree; subclasses
// override the public handlers (paint, mouseDown and the rest, tick, resized).
//
// Properties: `width`, `height` and `parentWidget` stand for w, h and par; any other name n
// reads and writes the member _n, and a write then calls n_changed() when the class has it
// (so `visible = false` runs visible_changed).
class Widget extends ActionObject {
    x = 0;
    y = 0;
    w = 64;
    h = 32;
    par = null;
    children = null;
    topLevel = false;                 // stays above siblings that are made later
    fontType = "Trebuchet MS";
    fontSize = 12;
    ownerDraw = null;                 // extra drawing by the owner, after paint
    onMouseUp = null;                 // end of a mouse gesture
    opaque = false;
    _visible = true;
    enabled = true;                   // takes mouse events
    paintMargins = null;              // [left, top, right, bottom] overhang beyond the box
    isCached = true;
    isOpaque = false;                 // the cache image has no alpha
    isStaticContent = false;          // drawn into the parent's cache image
    autoGrabMouse = true;             // a taken mouse-down captures the mouse until mouse-up
    clickOnce = true;                 // while one button is held, other buttons are swallowed
    clickOnceState = null;            // the button that started the current click
    cacheImage = null;
    needsRedraw = true;
    hasGrab = 0;                      // entries on the capture stack
    hasClickGrab = 0;                 // of those, the ones a click made
    hasPoll = 0;
    blocksMouse = false;              // default answer of the mouse handlers
    isHovered = false;
    updateOnHover = false;
    param = -1;                       // bound parameter index
    tooltipText = "";

    // Appends the widget to par's children. Top-level siblings are first moved to the end;
    // the sibling that moves into a vacated place is not looked at again in this pass.
    constructor(par) {
        ::ActionObject.constructor();
        children = [];
        ownerDraw = function(p) {};
        onMouseUp = function(obj) {};
        fontType = "Trebuchet MS";
        isCached = true;
        paintMargins = [0, 0, 0, 0];
        if (par == null)
            return;
        var siblings = par.children;
        var n = siblings.len();
        for (var i = 0; i < n; i++) {
            var sibling = siblings[i];
            if (sibling.topLevel) {
                siblings.push(sibling);
                siblings.remove(i);
            }
        }
        siblings.push(this);
        this.par = par;
    }

    // Hides the widget now and removes it at the next tick, outside the current event.
    function destroyLater() {
        updateWidgetRegion();
        enabled = false;
        _visible = false;
        var self = this;
        ::executeLater(function():(self) {
            self.destroy();
        });
    }

    // Removes the widget and its subtree from the tree. The wheel and keyboard focus are taken
    // from it too, so that no later event reaches a widget that has left the tree.
    function destroy() {
        var oldChildren = clone children;
        disablePoll();
        while (hasGrab > 0)
            releaseMouse();
        foreach (child in oldChildren)
            child.destroy();
        children.clear();
        _visible = false;
        enabled = false;
        if (isHovered)
            ::removeLastOf(::lastMouseHandlerStack, this);
        if (::wheelFocus == this)
            ::wheelFocus = null;
        if (::keyboardGrabber == this) {
            ::keyboardGrabber = null;
            ::setModal(false);
        }
        if (par != null) {
            ::removeLastOf(par.children, this);
            if (isStaticContent)
                par.update();
        }
        if (!isStaticContent)
            updateWidgetRegion();
        par = null;
    }

    // The area the widget draws on, in its own coordinates: [x, y, w, h].
    function paintExtents() {
        var m = paintMargins;
        return [-m[0], -m[1], w + m[0] + m[2], h + m[1] + m[3]];
    }

    function paint(p) {}

    // Starts a cached widget's drawing with the screen under it, for widgets that are
    // partly transparent over what lies beneath.
    function paintBackground(p) {
        if (!isCached)
            return;
        var e = paintExtents();
        p.drawImageRect(::screen, e[0], e[1], e[2], e[3], globalX() + e[0], globalY() + e[1]);
    }

    // Asks for the widget's area on the screen to be repainted.
    function updateWidgetRegion() {
        var e = paintExtents();
        ::updateRegion(globalX() + e[0], globalY() + e[1], e[2], e[3]);
    }

    // Draws the widget and its children where they meet the area being repainted (drawRegion).
    // On the way down the painter and the region follow the widget's position.
    function internalPaint(p) {
        if (!_visible)
            return;
        var e = paintExtents();
        p.push();
        p.translate(x, y);
        p.newPath();
        p.rect(e[0], e[1], e[2], e[3]);
        p.clip();
        var region = ::drawRegion;
        var xoffs = region.xoffs;
        var yoffs = region.yoffs;
        region.translate(x, y);
        if (region.overlaps(e[0], e[1], e[2], e[3])) {
            if (isCached) {
                if (cacheImage == null || cacheImage.width != e[2] || cacheImage.height != e[3]) {
                    cacheImage = ::Image(isOpaque ? ::Image.RGB24 : ::Image.ARGB32, e[2], e[3]);
                    needsRedraw = true;
                }
                if (needsRedraw)
                    repaintCache(e);
                p.drawImage(cacheImage, e[0], e[1]);
                if (::debugDraw)
                    paintDebugOutlines(p);
                foreach (child in children) {
                    if (!child.isStaticContent)
                        child.internalPaint(p);
                }
            } else {
                needsRedraw = false;
                paint(p);
                ownerDraw(p);
                if (::debugDraw)
                    paintDebugOutlines(p);
                foreach (child in children)
                    child.internalPaint(p);
            }
        }
        region.xoffs = xoffs;
        region.yoffs = yoffs;
        p.pop();
    }

    // Redraws the cache image (of the size of the extents e): cleared, then the widget's own
    // drawing and its static-content children, in the widget's coordinates.
    function repaintCache(e) {
        needsRedraw = false;
        var cp = ::Painter(cacheImage);
        cp.translate(-e[0], -e[1]);
        cp.push();
        cp.operator = ::Painter.CLEAR;
        cp.rect(e[0], e[1], e[2], e[3]);
        cp.fill();
        cp.pop();
        paint(cp);
        ownerDraw(cp);
        foreach (child in children) {
            if (child.isStaticContent)
                child.internalPaint(cp);
        }
        cp.destroy();
    }

    // Outlines of the box and the paint extents, a shade lighter for each widget drawn.
    function paintDebugOutlines(p) {
        ::ddclr = (::ddclr + 31) % 256;
        var grey = ::ddclr / 255.0;
        var e = paintExtents();
        p.push();
        p.setColor(grey, grey, grey);
        p.lineWidth = 1;
        p.recti(0, 0, w, h);
        p.recti(e[0], e[1], e[2], e[3]);
        p.stroke();
        p.pop();
    }

    function globalX() {
        var gx = x;
        for (var node = par; node != null; node = node.par)
            gx += node.x;
        return gx;
    }

    function globalY() {
        var gy = y;
        for (var node = par; node != null; node = node.par)
            gy += node.y;
        return gy;
    }

    // A screen position in the widget's coordinates.
    function translateX(x) {
        return x - globalX();
    }

    function translateY(y) {
        return y - globalY();
    }

    function right() {
        return x + w;
    }

    function bottom() {
        return y + h;
    }

    // Captures the mouse: every mouse event comes to the widget until it releases it.
    function grabMouse() {
        ::mouseGrabber.push(this);
        hasGrab++;
        ::mouseGrabberChanged();
    }

    function releaseMouse() {
        if (hasGrab == 0)
            return false;
        ::removeLastOf(::mouseGrabber, this);
        hasGrab--;
        ::mouseGrabberChanged();
        return true;
    }

    // Ticks the widget every frame; false when it is ticked already.
    function enablePoll() {
        if (!::enablePoll(this))
            return false;
        hasPoll++;
        return true;
    }

    function disablePoll() {
        if (!::disablePoll(this))
            return false;
        hasPoll--;
        return true;
    }

    function tick() {}

    function hasMouse(x, y) {
        return x >= 0 && x < w && y >= 0 && y < h;
    }

    // The child at index i when it exists and has the point (given in this widget's
    // coordinates). Handlers may remove children while an event is routed, so an index past
    // the end of the list answers null.
    function childUnder(i, x, y) {
        if (i >= children.len())
            return null;
        var child = children[i];
        if (child == null || !child.hasMouse(x - child.x, y - child.y))
            return null;
        return child;
    }

    // A handler's answer as a boolean; anything else is taken as blocksMouse, with a warning.
    function expectBoolean(handler, result) {
        if (typeof result == "bool")
            return result;
        ::print("warning: " + handler + " should return a boolean value, assuming " +
                blocksMouse + "\n");
        return blocksMouse;
    }

    // A press (mouse-down or double click) that the widget's handler answered: a taken press
    // makes the widget the click's owner, which captures the mouse until the button goes up.
    function acceptPress(taken, b, isDown) {
        if (!taken)
            return null;
        if (isDown && (par != null || this == ::mainWidget))
            ::wheelFocus = this;
        if (autoGrabMouse && enabled && _visible) {
            grabMouse();
            hasClickGrab++;
        }
        clickOnceState = b;
        return this;
    }

    // The press goes to the topmost child under the point that takes it, else to this widget.
    // While a click is in progress, a press of another button is swallowed here.
    function internalMouseDown(x, y, b) {
        if (!enabled || !_visible)
            return null;
        for (var i = children.len() - 1; i >= 0; i--) {
            var child = childUnder(i, x, y);
            if (child != null) {
                var handler = child.internalMouseDown(x - child.x, y - child.y, b);
                if (handler != null)
                    return handler;
            }
        }
        if (autoGrabMouse && clickOnce && clickOnceState != null)
            return this;
        return acceptPress(expectBoolean("mouseDown", mouseDown(x, y, b)), b, true);
    }

    function internalDoubleClick(x, y, b) {
        if (!enabled || !_visible)
            return null;
        for (var i = children.len() - 1; i >= 0; i--) {
            var child = childUnder(i, x, y);
            if (child != null) {
                var handler = child.internalDoubleClick(x - child.x, y - child.y, b);
                if (handler != null)
                    return handler;
            }
        }
        if (autoGrabMouse && clickOnce && clickOnceState != null)
            return this;
        return acceptPress(expectBoolean("mouseDoubleClick", mouseDoubleClick(x, y, b)), b,
                           false);
    }

    // A release first ends the click capture that the matching press began.
    function internalMouseUp(x, y, b) {
        if (hasClickGrab > 0 && (!clickOnce || clickOnceState == null || b == clickOnceState)) {
            hasClickGrab--;
            releaseMouse();
        }
        if (!enabled || !_visible)
            return null;
        for (var i = children.len() - 1; i >= 0; i--) {
            var child = childUnder(i, x, y);
            if (child != null) {
                var handler = child.internalMouseUp(x - child.x, y - child.y, b);
                if (handler != null)
                    return handler;
            }
        }
        if (autoGrabMouse && clickOnce && clickOnceState != null && clickOnceState != b)
            return this;
        clickOnceState = null;
        return expectBoolean("mouseUp", mouseUp(x, y, b)) ? this : null;
    }

    function internalMouseMove(x, y) {
        if (!enabled || !_visible)
            return null;
        for (var i = children.len() - 1; i >= 0; i--) {
            var child = childUnder(i, x, y);
            if (child != null) {
                var handler = child.internalMouseMove(x - child.x, y - child.y);
                if (handler != null)
                    return handler;
            }
        }
        return expectBoolean("mouseMove", mouseMove(x, y)) ? this : null;
    }

    function internalMouseWheel(x, y, axis, distance) {
        if (!enabled || !_visible)
            return null;
        for (var i = children.len() - 1; i >= 0; i--) {
            var child = childUnder(i, x, y);
            if (child != null) {
                var handler = child.internalMouseWheel(x - child.x, y - child.y, axis, distance);
                if (handler != null)
                    return handler;
            }
        }
        return expectBoolean("mouseWheel", mouseWheel(x, y, axis, distance)) ? this : null;
    }

    function internalMouseEnter() {
        isHovered = true;
        mouseEnter();
        if (updateOnHover)
            update();
    }

    function internalMouseExit() {
        isHovered = false;
        mouseExit();
        if (updateOnHover)
            update();
    }

    // Repaints every widget of the subtree that shows parameter `index`.
    function internalParamUpdate(index) {
        if (param == index)
            update();
        foreach (child in children)
            child.internalParamUpdate(index);
    }

    function paramUpdate(index) {
        internalParamUpdate(index);
    }

    // Marks the widget for repainting and asks the host for a paint. Static content lives in
    // the parent's cache image, so the parent is repainted too.
    function update() {
        needsRedraw = true;
        if (!_visible)
            return;
        if (isStaticContent && par != null)
            par.update();
        ::update();
    }

    function updateRecursive() {
        update();
        foreach (child in children)
            child.updateRecursive();
    }

    // The chain of widgets from the top of the tree down to this one.
    function widgetStack() {
        var stack = [];
        for (var node = this; node != null; node = node.par)
            stack.push(node);
        stack.reverse();
        return stack;
    }

    // -- handlers for subclasses; coordinates are the widget's own

    function mouseMove(x, y) {
        return blocksMouse;
    }

    function mouseDown(x, y, b) {
        return blocksMouse;
    }

    function mouseDoubleClick(x, y, b) {
        return mouseDown(x, y, b);
    }

    function mouseUp(x, y, b) {
        onMouseUp(this);
        return blocksMouse;
    }

    function mouseWheel(x, y, axis, distance) {
        return blocksMouse;
    }

    function mouseEnter() {}

    function mouseExit() {}

    function keyDown(key) {
        return false;
    }

    function keyUp(key) {
        return false;
    }

    function textInput(str) {
        return false;
    }

    function resized() {}

    // -- geometry

    // Moves and resizes the widget (negative sizes become 0) and repaints the old and the new
    // area. resized() runs whenever the size asked for differs from the old one.
    function setGeometry(x, y, w, h) {
        var newW = w < 0 ? 0 : w;
        var newH = h < 0 ? 0 : h;
        if (x != this.x || y != this.y || newW != this.w || newH != this.h)
            updateWidgetRegion();
        var oldW = this.w;
        var oldH = this.h;
        this.x = x;
        this.y = y;
        this.w = newW;
        this.h = newH;
        if (w != oldW || h != oldH)
            resized();
        update();
        updateWidgetRegion();
    }

    // Puts the widget on top of its siblings.
    function raise() {
        if (par != null && par.children.top() != this) {
            ::removeLastOf(par.children, this);
            par.children.push(this);
        }
        if (isStaticContent && par != null)
            par.update();
        updateWidgetRegion();
        update();
    }

    // Raises the widget, then its parent (one level).
    function raiseRecursive() {
        raise();
        if (par != null)
            par.raise();
    }

    function moveTo(x, y) {
        setGeometry(x, y, w, h);
    }

    // Centres the widget on other's box (by default on the main widget), at whole pixels.
    function centerOn(other = null) {
        if (other == null)
            other = ::mainWidget;
        var cx = other.globalX() + other.w / 2.0;
        var cy = other.globalY() + other.h / 2.0;
        moveTo(0, 0);
        var px = par == null ? 0 : par.globalX();
        var py = par == null ? 0 : par.globalY();
        moveTo((cx - w / 2.0 - px).tointeger(), (cy - h / 2.0 - py).tointeger());
    }

    function setSize(w, h) {
        setGeometry(x, y, w, h);
    }

    function contains(x, y) {
        return x >= 0 && x < w && y >= 0 && y < h;
    }

    // The topmost visible, enabled widget of the subtree at the point, or null.
    function widgetAt(x, y) {
        if (!_visible || !enabled || !contains(x, y))
            return null;
        for (var i = children.len() - 1; i >= 0; i--) {
            var child = children[i];
            var found = child.widgetAt(x - child.x, y - child.y);
            if (found != null)
                return found;
        }
        return this;
    }

    // Shown, and every ancestor shown.
    function globalVisible() {
        for (var node = this; node != null; node = node.par) {
            if (!node._visible)
                return false;
        }
        return true;
    }

    // -- properties

    function _get(name) {
        switch (name) {
        case "width":
            return w;
        case "height":
            return h;
        case "parentWidget":
            return par;
        }
        var member = "_" + name;
        if (member in this)
            return this[member];
        throw "property not found: " + name + "\n";
    }

    function _set(name, value) {
        switch (name) {
        case "width":
            w = value;
            return;
        case "height":
            h = value;
            return;
        }
        var member = "_" + name;
        if (!(member in this))
            throw "property not found: " + name + "\n";
        this[member] = value;
        var hook = name + "_changed";
        if (hook in this)
            this[hook]();
    }

    // Binds the widget to the parameter with the given id.
    function bindParam(id) {
        param = ::getParamIndexFromId(id);
        if (param == -1)
            throw "parameter not found: " + id + "\n";
    }

    function visible_changed() {
        update();
        if (!_visible) {
            // Static content is drawn into the parent's cache image, which must lose it too.
            if (isStaticContent && par != null)
                par.update();
            updateWidgetRegion();
        }
    }

    function tooltip() {
        return tooltipText;
    }

    function setTooltip(str) {
        tooltipText = str;
    }
}


// -- entry functions: the host calls these with the root table as `this`

// Whether the panel has made its root widget (quit() removes it again).
function mainWidgetExists() {
    return "mainWidget" in ::getroottable();
}

// Repaints what is invalid and answers the screen image for the host to show. The area to
// repaint (the invalid widgets and the rectangles asked for with updateRegion) becomes both
// the painter's clip and drawRegion, which the widgets test before they draw.
function paint() {
    var painter = ::p;
    var region = ::drawRegion;
    painter.push();
    painter.newPath();
    region.reset();
    ::tracePaint(::mainWidget, painter, region, null);
    foreach (r in ::updateRegions) {
        region.rect(r[0], r[1], r[2], r[3]);
        painter.rect(r[0], r[1], r[2], r[3]);
    }
    var overlay = ::overlayRegion(painter);
    if (overlay != null) {
        region.rect(overlay[0], overlay[1], overlay[2], overlay[3]);
        painter.rect(overlay[0], overlay[1], overlay[2], overlay[3]);
    }
    painter.clip();
    ::updateRegions = [];
    ::mainWidget.internalPaint(painter);
    ::paintOverlay(painter);
    painter.pop();
    return ::screen.id;
}

// Adds to the path and the region the visible part of every widget that needs redrawing.
// rect is the visible part of the parent in the parent's coordinates (null at the top); each
// widget's part is that rectangle clipped to its own paint extents.
function tracePaint(widget, p, region, rect) {
    if (!widget._visible)
        return;
    var e = widget.paintExtents();
    var x = widget.x;
    var y = widget.y;
    var left = e[0];
    var top = e[1];
    var right = e[0] + e[2];
    var bottom = e[1] + e[3];
    if (rect != null) {
        if (rect[0] - x > left)
            left = rect[0] - x;
        if (rect[1] - y > top)
            top = rect[1] - y;
        if (rect[0] + rect[2] - x < right)
            right = rect[0] + rect[2] - x;
        if (rect[1] + rect[3] - y < bottom)
            bottom = rect[1] + rect[3] - y;
    }
    if (right <= left || bottom <= top)
        return;
    var visible = [left, top, right - left, bottom - top];
    p.translate(x, y);
    region.translate(x, y);
    if (widget.needsRedraw) {
        p.rect(visible[0], visible[1], visible[2], visible[3]);
        region.rect(visible[0], visible[1], visible[2], visible[3]);
    }
    foreach (child in widget.children)
        ::tracePaint(child, p, region, visible);
    p.translate(-x, -y);
    region.translate(-x, -y);
}

// One frame: the entries queued with executeLater (also those queued meanwhile), then the
// polled ones. An entry is a widget or object with a tick member, or a plain function.
function tick() {
    var once = ::pollOnceWidgets;
    for (var i = 0; i < once.len(); i++)
        ::runPolled(once[i]);
    if (once.len() > 0)
        ::pollOnceWidgets = [];
    var polled = ::pollWidgets;
    for (var i = 0; i < polled.len(); i++)
        ::runPolled(polled[i]);
    ::frameCounter++;
}

function runPolled(entry) {
    if (typeof entry == "function")
        entry();
    else if (typeof entry == "instance" && "tick" in entry)
        entry.tick();
}

// Mouse events go to the widget that captured the mouse, else down the tree from the main
// widget. Two presses of one button within 24 frames and 5 pixels make a double click.
function mouseDown(x, y, b) {
    ::mousePosX = x;
    ::mousePosY = y;
    if (!::mainWidgetExists())
        return;
    ::callMouseEnterExitXY(x, y);
    var target = ::mouseGrabber.len() > 0 ? ::mouseGrabber.top() : ::mainWidget;
    var last = ::lastClickPoint;
    if (::frameCounter - ::lastClickFrame <= 24 && ::abs(x - last[0]) <= 5 &&
        ::abs(y - last[1]) <= 5 && b == last[2]) {
        target.internalDoubleClick(target.translateX(x), target.translateY(y), b);
        ::lastClickFrame = -1000;
        ::lastClickPoint = [-1000, -1000, -1000];
    } else {
        var handler = target.internalMouseDown(target.translateX(x), target.translateY(y), b);
        ::tooltipShow(handler, false);
        ::lastClickFrame = ::frameCounter;
        ::lastClickPoint = [x, y, b];
    }
}

function mouseUp(x, y, b) {
    ::mousePosX = x;
    ::mousePosY = y;
    if (!::mainWidgetExists())
        return;
    ::callMouseEnterExitXY(x, y);
    var target = ::mouseGrabber.len() > 0 ? ::mouseGrabber.top() : ::mainWidget;
    target.internalMouseUp(target.translateX(x), target.translateY(y), b);
}

function mouseMove(x, y) {
    ::mousePosX = x;
    ::mousePosY = y;
    if (!::mainWidgetExists())
        return;
    ::callMouseEnterExitXY(x, y);
    var target = ::mouseGrabber.len() > 0 ? ::mouseGrabber.top() : ::mainWidget;
    target.internalMouseMove(target.translateX(x), target.translateY(y));
    ::callMouseEnterExitXY(x, y);
}

function mouseDrag(x, y) {
    ::mouseMove(x, y);
}

// The wheel is not routed by position: it goes to the widget of the last taken mouse-down.
function mouseWheel(x, y, axis, distance) {
    ::mousePosX = x;
    ::mousePosY = y;
    if (!::mainWidgetExists())
        return;
    ::callMouseEnterExitXY(x, y);
    var focus = ::wheelFocus;
    if (focus == null)
        return 0;
    focus.mouseWheel(focus.translateX(x), focus.translateY(y), axis, distance);
}

// The pointer has left the editor: every hovered widget gets its exit.
function mouseExit() {
    ::callMouseEnterExit(null);
}

function absMouseX() {
    return ::mousePosX;
}

function absMouseY() {
    return ::mousePosY;
}

// Keys and text go only to the widget that holds the keyboard.
function keyDown(name) {
    var grabber = ::keyboardGrabber;
    return grabber == null ? false : grabber.keyDown(name);
}

function keyUp(name) {
    var grabber = ::keyboardGrabber;
    return grabber == null ? false : grabber.keyUp(name);
}

function textInput(text) {
    var grabber = ::keyboardGrabber;
    return grabber == null ? false : grabber.textInput(text);
}

function setModifiers(mask) {
    ::modifiers = mask;
    return true;
}

// The parameter of the widget at a point, -1 where no widget or no parameter is.
function paramAt(x, y) {
    if (!::mainWidgetExists())
        return -1;
    var main = ::mainWidget;
    var widget = main.widgetAt(x - main.x, y - main.y);
    return widget == null ? -1 : widget.param;
}

// The panel replaces this with its own.
function updateParams() {
    ::print("updateParams is not implemented\n");
}

// Removes the whole tree.
function quit() {
    if (!::mainWidgetExists())
        return;
    ::mainWidget.destroy();
    delete ::mainWidget;
}

// Ticks a (widget) object or function every frame; false when it is ticked already.
function enablePoll(a) {
    foreach (entry in ::pollWidgets) {
        if (entry == a)
            return false;
    }
    ::pollWidgets.push(a);
    return true;
}

function disablePoll(a) {
    return ::removeLastOf(::pollWidgets, a);
}

// Runs a (widget) object's tick or a function once at the next tick, outside the current event.
function executeLater(a) {
    ::pollOnceWidgets.push(a);
}

// Asks for a screen rectangle to be repainted at the next paint.
function updateRegion(x, y, w, h) {
    ::updateRegions.push([x, y, w, h]);
    ::update();
}

// Hooks for a drawing over the whole tree: its rectangle and its painting.
function overlayRegion(p) {
    return null;
}

function paintOverlay(p) {}

function mouseGrabberChanged() {
    ::callMouseEnterExitXY(::mousePosX, ::mousePosY);
}

// Hover follows the widget under the pointer; while the mouse is captured only widgets inside
// the capturing one count, and the capturing one itself when none does.
function callMouseEnterExitXY(x, y) {
    if (!::mainWidgetExists())
        return;
    var handler;
    if (::mouseGrabber.len() > 0) {
        var grabber = ::mouseGrabber.top();
        handler = grabber.widgetAt(grabber.translateX(x), grabber.translateY(y));
        if (handler == null)
            handler = grabber;
    } else {
        var main = ::mainWidget;
        handler = main.widgetAt(main.translateX(x), main.translateY(y));
    }
    ::callMouseEnterExit(handler);
}

// Compares the chains from the top of the tree to the old and the new widget under the
// pointer: the old widgets that are not in the new chain get their exit (deepest first), the
// new ones that were not in the old chain their enter. A handler may destroy widgets of the
// old chain, which takes them out of it, so indices are checked against its current length.
function callMouseEnterExit(handler) {
    if (handler == ::lastMouseHandler)
        return;
    var newStack = handler == null ? [] : handler.widgetStack();
    var oldStack = ::lastMouseHandlerStack;
    for (var i = oldStack.len() - 1; i >= 0; i--) {
        if (i >= oldStack.len())
            continue;
        if (i < newStack.len() && newStack[i] == oldStack[i])
            break;
        var old = oldStack[i];
        old.internalMouseExit();
        ::tooltipShow(old, false);
    }
    for (var i = newStack.len() - 1; i >= 0; i--) {
        if (i < oldStack.len() && oldStack[i] == newStack[i])
            break;
        var entered = newStack[i];
        entered.internalMouseEnter();
        if (entered.tooltip() != "")
            ::tooltipShow(entered, true);
    }
    ::lastMouseHandler = handler;
    ::lastMouseHandlerStack = newStack;
}

// Shows obj's tooltip near the pointer (after the tooltip's delay) or hides the tooltip.
function tooltipShow(obj, show) {
    if (!show) {
        if (::tooltipWidget != null)
            ::tooltipWidget.show(false);
        return;
    }
    if (obj == null || obj.tooltip() == "")
        return;
    if (::tooltipWidget == null)
        ::tooltipWidget = ::TooltipWidget(::mainWidget);
    var tip = ::tooltipWidget;
    var main = ::mainWidget;
    tip.setText(obj.tooltip());
    var x = main.translateX(::mousePosX) + 20;
    var y = main.translateY(::mousePosY) + 20;
    if (x + tip.w > main.w)
        x = main.w - tip.w;
    if (y + tip.h > main.h)
        y = main.translateY(::mousePosY) - 10 - tip.h;
    tip.showAt(x, y);
}

// The toolkit ticks once while the script loads, so the panel starts on frame 1.
tick();


// Key: the modifier bits of setModifiers and the key numbers. Key events themselves arrive
// as lower-case key names; the scripts use only the modifier bits.
class Key {
    static MODIFIER_SHIFT = 1;
    static MODIFIER_ALTERNATE = 2;
    static MODIFIER_ALT = 2;
    static MODIFIER_COMMAND = 4;
    static MODIFIER_CONTROL = 8;

    static BACK = 1;
    static TAB = 2;
    static CLEAR = 3;
    static RETURN = 4;
    static PAUSE = 5;
    static ESCAPE = 6;
    static SPACE = 7;
    static NEXT = 8;
    static END = 9;
    static HOME = 10;
    static LEFT = 11;
    static UP = 12;
    static RIGHT = 13;
    static DOWN = 14;
    static PAGEUP = 15;
    static PAGEDOWN = 16;
    static SELECT = 17;
    static PRINT = 18;
    static ENTER = 19;
    static SNAPSHOT = 20;
    static INSERT = 21;
    static DELETE = 22;
    static HELP = 23;
    static NUMPAD0 = 24;
    static NUMPAD1 = 25;
    static NUMPAD2 = 26;
    static NUMPAD3 = 27;
    static NUMPAD4 = 28;
    static NUMPAD5 = 29;
    static NUMPAD6 = 30;
    static NUMPAD7 = 31;
    static NUMPAD8 = 32;
    static NUMPAD9 = 33;
    static MULTIPLY = 34;
    static ADD = 35;
    static SEPARATOR = 36;
    static SUBTRACT = 37;
    static DECIMAL = 38;
    static DIVIDE = 39;
    static F1 = 40;
    static F2 = 41;
    static F3 = 42;
    static F4 = 43;
    static F5 = 44;
    static F6 = 45;
    static F7 = 46;
    static F8 = 47;
    static F9 = 48;
    static F10 = 49;
    static F11 = 50;
    static F12 = 51;
    static NUMLOCK = 52;
    static SCROLL = 53;
    static SHIFT = 54;
    static CONTROL = 55;
    static ALT = 56;
    static EQUALS = 57;
    static COMMA = 188;
    static DASH = 189;
    static PERIOD = 190;
}


// Cursor: the cursor codes of the host's setCursor.
class Cursor {
    static ARROW = 0;
    static UPARROW = 1;
    static CROSS = 2;
    static WAIT = 3;
    static IBEAM = 4;
    static SIZEVER = 5;
    static SIZEHOR = 6;
    static SIZEBDIAG = 7;
    static SIZEFDIAG = 8;
    static SIZEALL = 9;
    static BLANK = 10;
    static SPLITV = 11;
    static SPLITH = 12;
    static POINTINGHAND = 13;
    static FORBIDDEN = 14;
    static WHATSTHIS = 15;
    static BUSY = 16;
    static OPENHAND = 17;
    static CLOSEDHAND = 18;
    static DRAGCOPY = 19;
    static DRAGMOVE = 20;
    static DRAGLINK = 21;
}

setCursor(Cursor.ARROW);


// ModalFadeout: a transition over the whole main widget. It shows a snapshot of the screen
// taken when it was made and fades it out over the widgets beneath, then removes itself. The
// snapshot is drawn at minus the effect's global position, so an effect given a smaller
// rectangle shows only that part. The other transitions differ only in how they draw.
class ModalFadeout extends Widget {
    image = null;  // RGB24 snapshot of the screen
    fader = 1.0;   // 1 when made, falling toward 0
    factor = 0.7;  // fader multiplier per frame

    constructor(factor = 0.7) {
        ::Widget.constructor(::mainWidget);
        this.factor = factor;
        image = ::Image(::Image.RGB24, ::screen.width, ::screen.height);
        var snapshot = ::Painter(image);
        snapshot.drawImage(::screen, 0, 0);
        snapshot.destroy();
        setGeometry(0, 0, ::mainWidget.w, ::mainWidget.h);
        enablePoll();
        enabled = false;
        isCached = false;
    }

    // Every other frame: stay on top and repaint; gone once faded out.
    function tick() {
        fader *= factor;
        if (::frameCounter & 1)
            return;
        raise();
        update();
        if (fader <= 0.01)
            destroyLater();
    }

    function paint(p) {
        p.drawImageWithAlpha(image, -globalX(), -globalY(), fader);
    }
}


// ModalZoomout: the snapshot fades out while it grows from the middle of the top edge.
class ModalZoomout extends ModalFadeout {
    function paint(p) {
        var s = 1 / (0.1 * fader + 0.9);
        p.translate(w * (1 - s) / 2, 0);
        p.scale(s, s);
        p.drawImageWithAlpha(image, -globalX(), -globalY(), fader);
    }
}


// ModalWipe: the snapshot is wiped away from the top down, one step every frame.
class ModalWipe extends ModalFadeout {
    function tick() {
        raise();
        update();
        fader *= factor;
        if (fader <= 0.01)
            destroyLater();
    }

    function paint(p) {
        var d = (h * (1 - fader)).tointeger();
        p.rect(0, d, w, h - d);
        p.clip();
        p.drawImage(image, -globalX(), -globalY());
    }
}


// ModalFlyin: the snapshot drawn shifted left by its (growing) width.
class ModalFlyin extends ModalFadeout {
    function paint(p) {
        var s = 1 / (0.1 * fader + 0.9);
        p.translate(-(w * s), 0);
        p.drawImage(image, -globalX(), -globalY());
    }
}


// The transitions over a rectangle of the main widget, or over all of it.
function fadeoutRect(x, y, w, h, factor = 0.7) {
    var effect = ::ModalFadeout(factor);
    effect.setGeometry(x, y, w, h);
    return effect;
}

function zoomoutRect(x, y, w, h, factor = 0.8) {
    var effect = ::ModalZoomout(factor);
    effect.setGeometry(x, y, w, h);
    return effect;
}

function flyinRect(x, y, w, h, factor = 0.7) {
    var effect = ::ModalFlyin(factor);
    effect.setGeometry(x, y, w, h);
    return effect;
}

function wipeRect(x, y, w, h, factor = 0.7) {
    var effect = ::ModalWipe(factor);
    effect.setGeometry(x, y, w, h);
    return effect;
}

function fadeoutScreen(factor = 0.7) {
    return ::ModalFadeout(factor);
}

function wipeScreen(factor = 0.7) {
    return ::ModalWipe(factor);
}


// TooltipWidget: the one tooltip of the editor. It is placed when the pointer enters a widget
// with a tooltip text and appears 30 ticks later unless it was hidden meanwhile.
class TooltipWidget extends Widget {
    text = "";
    padding = 5;
    counter = 0;        // ticks since it was placed
    shouldShow = false;

    constructor(par) {
        ::Widget.constructor(par);
        _visible = false;
        topLevel = true;
    }

    // Sets the text and sizes the tooltip to it (measured in its font on the global painter).
    function setText(str) {
        if (str == text)
            return;
        text = str;
        var size = ::textExtent(text, "ZerkaFont", 11);
        setSize((size[0] + 2 * padding + 4).tointeger(), (size[1] + 2 * padding + 4).tointeger());
    }

    // Places the tooltip; it appears after its delay. It is ticked from here on, also when it
    // was never hidden before (hiding is what would otherwise first register it).
    function showAt(x, y) {
        shouldShow = true;
        moveTo(x, y);
        counter = 0;
        enablePoll();
    }

    // Hiding a visible tooltip fades its area out.
    function show(flag) {
        shouldShow = flag;
        if (!flag && _visible) {
            ::fadeoutRect(globalX(), globalY(), w, h);
            visible = false;
        } else {
            counter = 0;
        }
        enablePoll();
    }

    function tick() {
        if (shouldShow && counter == 30)
            showDelayed();
        else
            counter++;
    }

    // Only a change is written, so a shown tooltip costs no repaint per tick.
    function showDelayed() {
        var show = shouldShow && ::enableTooltips;
        if (show != _visible)
            visible = show;
    }

    // A rounded box with a soft shadow over the screen beneath.
    function paint(p) {
        paintBackground(p);
        p.translate(0.5, 0.5);
        p.setColor(0x000000, 32);
        foreach (offset in [3, 2, 1]) {
            p.roundRect(offset, offset, w - 4, h - 4, 2);
            p.fill();
        }
        p.roundRect(0, 0, w - 4, h - 4, 2);
        p.setColor(0xFFFFE1);
        p.fillPreserve();
        p.setColor(0x000000);
        p.lineWidth = 1;
        p.stroke();
        p.setFont("ZerkaFont", "", 11);
        p.drawTextRect(text, 0, 0, w - 4, h - 4);
    }
}


// -- drawing helpers of the controls

function fillTriangle(p, x1, y1, x2, y2, x3, y3) {
    p.moveTo(x1, y1);
    p.lineTo(x2, y2);
    p.lineTo(x3, y3);
    p.closePath();
    p.fill();
}

// The text without its last n characters (a parameter text without its unit).
function withoutLast(text, n) {
    return text.len() > n ? text.slice(0, text.len() - n) : "";
}

// The frame of the preset buttons: a thin outline, a light band at the top and a dark one at
// the bottom, turned over while pressed.
function paintPresetFrame(p, w, h, pressed) {
    p.lineWidth = 1;
    p.setColor(pressed ? 0xFFFFFF : 0x000000, 60);
    p.recti(0, 0, w, h);
    p.stroke();
    p.setColor(pressed ? ::Color(0x000000, 100) : ::Color(0xFFFFFF, 20));
    p.rect(0, 0, w, 5);
    p.fill();
    p.rect(0, 0, w, 3);
    p.fill();
    p.setColor(pressed ? 0xFFFFFF : 0x000000, 100);
    p.rect(0, h - 3, w, 3);
    p.fill();
}


// Label: a line of text centred in its box, drawn into its parent's cache image.
class Label extends Widget {
    _text = "label";
    _color = null;

    constructor(par, text = "label") {
        ::Widget.constructor(par);
        _text = text;
        _color = ::Color(0);
        isStaticContent = true;
    }

    function paint(p) {
        p.setColor(_color);
        p.setFont(fontType, "", fontSize);
        p.drawTextRect(_text, 0, 0, w, h);
    }

    function text_changed() {
        update();
    }

    function color_changed() {
        update();
    }
}


// EditLabel: a one-line editor that stands in for a control while a value is typed. A double
// click (or the control, for it) starts editing with everything selected: the label then holds
// the keyboard and the mouse until Return or Enter (which apply through onChange), Escape, or
// a click outside it.
class EditLabel extends Label {
    target = null;                  // the control edited; shown again on closing
    onChange = null;
    font = "Trebuchet MS";
    fontSize = 9;
    textColor = null;
    backgroundColor = null;
    borderColor = null;
    selectionColor = null;
    cursorColor = null;
    h = 10;
    editPos = 0;                    // caret, between characters
    markStart = 0;                  // selection [markStart, markEnd)
    markEnd = 0;
    blackLine = true;               // caret shown in this blink phase
    timerCounter = 0;
    padding = 5;
    isPassword = false;

    constructor(par, text = "") {
        ::Label.constructor(par, text);
        isStaticContent = false;
        onChange = function(obj) {};
        textColor = ::Color(0x000000);
        backgroundColor = ::Color(0xFFFFFF);
        borderColor = ::Color(0x000000);
        selectionColor = ::Color(255, 70);
        cursorColor = ::Color(0x000000);
        var size = ::textExtent(visibleText(), font, fontSize, 1.2, 1.05);
        setSize(size[0].tointeger() + 1, size[1].tointeger() + 1);
        enablePoll();
    }

    function visibleText() {
        if (!isPassword)
            return _text;
        var stars = "";
        for (var i = 0; i < _text.len(); i++)
            stars += "*";
        return stars;
    }

    // The text right-aligned in the box; while editing also the caret and the selection.
    function paint(p) {
        p.setFont(font, "", fontSize);
        p.scaleFont(1.2, 1.05);
        p.rect(0, 0, w, h);
        p.setColor(backgroundColor);
        p.fill();
        p.lineWidth = 1;
        p.recti(0, 0, w, h);
        p.setColor(borderColor);
        p.stroke();
        var shown = visibleText();
        var textX = w - p.textSize(shown)[0] - padding;
        p.setColor(textColor);
        p.drawText(textX, h / 1.5, shown);
        if (::keyboardGrabber != this)
            return;
        if (blackLine) {
            var caretX = ::floor(textX + p.textSize(shown.slice(0, editPos))[0]) + 0.5;
            p.line(caretX, 2, caretX, h - 4);
            p.setColor(cursorColor);
            p.stroke();
        }
        if (markStart != markEnd) {
            var x0 = textX + p.textSize(shown.slice(0, markStart))[0];
            var x1 = textX + p.textSize(shown.slice(0, markEnd))[0];
            p.rect(x0, 3, x1 - x0, h - 6);
            p.setColor(selectionColor);
            p.fill();
        }
    }

    // The caret blinks: it toggles every 25 ticks.
    function tick() {
        if (++timerCounter < 25)
            return;
        timerCounter = 0;
        blackLine = !blackLine;
        update();
    }

    // Starts editing with everything selected.
    function mouseDoubleClick(x, y, b) {
        editPos = _text.len();
        markStart = 0;
        markEnd = editPos;
        ::keyboardGrabber = this;
        ::setModal(true);
        if (hasGrab == 0)
            grabMouse();
        update();
        return true;
    }

    // While editing, the label has the mouse: a press outside it ends the editing.
    function mouseDown(x, y, b) {
        if (contains(x, y))
            return true;
        close();
        return false;
    }

    function keyDown(name) {
        blackLine = true;
        timerCounter = 0;
        switch (name) {
        case "up":
        case "down":
            return false;
        case "escape":
            close();
            return true;
        case "return":
        case "enter":
            onChange(this);
            close();
            return true;
        case "left":
            moveCaret(editPos - 1);
            break;
        case "right":
            moveCaret(editPos + 1);
            break;
        case "backspace":
            if (markStart != markEnd)
                replace(markStart, markEnd, "");
            else if (editPos > 0)
                replace(editPos - 1, editPos, "");
            break;
        case "delete":
            if (markStart != markEnd)
                replace(markStart, markEnd, "");
            else if (editPos < _text.len())
                replace(editPos, editPos + 1, "");
            break;
        }
        update();
        return true;
    }

    // Moves the caret; with Shift the end of the selection at the caret moves along with it.
    function moveCaret(pos) {
        pos = pos < 0 ? 0 : (pos > _text.len() ? _text.len() : pos);
        if (::modifiers & ::Key.MODIFIER_SHIFT) {
            if (editPos != markStart && editPos != markEnd) {
                markStart = editPos;
                markEnd = editPos;
            }
            if (editPos == markStart)
                markStart = pos;
            else
                markEnd = pos;
            if (markStart > markEnd) {
                var swap = markStart;
                markStart = markEnd;
                markEnd = swap;
            }
        } else {
            markStart = pos;
            markEnd = pos;
        }
        editPos = pos;
    }

    // Replaces the characters [from, to) by str; the caret goes after it.
    function replace(from, to, str) {
        _text = _text.slice(0, from) + str + _text.slice(to);
        editPos = from + str.len();
        markStart = editPos;
        markEnd = editPos;
    }

    // One typed character; only printable ASCII is taken.
    function charInput(code) {
        if (code < 32 || code > 126)
            return false;
        if (code >= 'a' && code <= 'z' && (::modifiers & ::Key.MODIFIER_SHIFT))
            code -= 'a' - 'A';
        if (markStart != markEnd)
            replace(markStart, markEnd, code.tochar());
        else
            replace(editPos, editPos, code.tochar());
        update();
        return true;
    }

    function textInput(str) {
        var accepted = false;
        foreach (code in str) {
            if (charInput(code))
                accepted = true;
        }
        return accepted;
    }

    // A new text keeps the caret and the selection within it.
    function text_changed() {
        var n = _text.len();
        if (editPos > n)
            editPos = n;
        if (markEnd > n)
            markEnd = n;
        if (markStart > markEnd)
            markStart = markEnd;
        update();
    }

    // Ends the editing: the mouse, the keyboard and the host's modal state are given back and
    // the edited control comes back.
    function close() {
        while (hasGrab > 0)
            releaseMouse();
        if (::keyboardGrabber == this) {
            ::keyboardGrabber = null;
            ::setModal(false);
        }
        visible = false;
        if (target != null) {
            target.onMouseUp(target);
            target.visible = true;
            target.update();
        }
    }
}


// ImageWidget: an image at the widget's origin.
class ImageWidget extends Widget {
    image = null;

    constructor(par, img = null) {
        ::Widget.constructor(par);
        image = img;
    }

    function paint(p) {
        if (image != null)
            p.drawImage(image, 0, 0);
    }
}


// Button: a push button; onClick runs when the button is released after a press on it.
class Button extends Widget {
    _text = "Button";
    color = null;                   // colour of the lit face
    pressed = false;
    num = 0;
    onClick = null;

    constructor(par) {
        ::Widget.constructor(par);
        onClick = function(obj) {};
        color = ::COLOR_BUTTON_DEFAULT;
        updateOnHover = true;
    }

    function paint(p) {
        paintButton(p, pressed, _text);
    }

    // The button face: a dark body with a ring (bright while pressed), lit by a gradient of
    // `color` when `lit`, the text (none when empty), and a gloss over the upper part.
    function paintButton(p, lit, text) {
        var base = ::Color(color);
        p.roundRect(0, 0, w, h, 3);
        p.setColor(::COLOR_BUTTON_INACTIVE);
        p.fill();
        p.lineWidth = 1.2;
        p.roundRecti(0, 0, w, h, 5);
        p.setColor(pressed ? ::COLOR_BUTTON_ACTIVE_RING : ::COLOR_BUTTON_INACTIVE_RING);
        p.stroke();
        if (lit) {
            var face = ::Pattern();
            face.createLinear(0, 2, 0, h - 2);
            face.addColor(0, base);
            face.addColor(0.5, base.brighter(0.1));
            face.addColor(1, base);
            p.roundRect(2, 2, w - 4, h - 4, 3);
            p.setPattern(face);
            p.fill();
        }
        if (text != "") {
            p.setColor(::COLOR_BUTTON_TEXT);
            p.setFont("Trebuchet MS", "", 9);
            p.drawTextRect(text, 0, 0, w, h);
        }
        var gloss = ::Pattern();
        gloss.createLinear(0, 2, 0, h - 2);
        gloss.addColor(0, 1.0, 1.0, 1.0, 0.0);
        gloss.addColor(1, 1.0, 1.0, 1.0, 0.1);
        p.roundRect(2, 2, w - 4, h - 4, 3);
        p.setPattern(gloss);
        p.fill();
        var shine = ::Pattern();
        shine.createLinear(0, 2, 0, 2 + 0.4 * h);
        shine.addColor(0, 1.0, 1.0, 1.0, 0.25);
        shine.addColor(1, 1.0, 1.0, 1.0, 0.15);
        p.roundRect(2, 2, w - 4, 0.4 * h, 3);
        p.setPattern(shine);
        p.fill();
    }

    function mouseDown(x, y, b) {
        pressed = true;
        update();
        return true;
    }

    function mouseUp(x, y, b) {
        if (pressed)
            onClick(this);
        pressed = false;
        update();
        return true;
    }

    function mouseMove(x, y) {
        if (pressed)
            ::numClicks++;
        return true;
    }

    function text_changed() {
        update();
    }
}


// ToggleButton: a button that switches between checked and not on each click; bound to a
// parameter it shows and sets it (1 when checked) within one automation gesture.
class ToggleButton extends Button {
    checked = false;
    onToggle = null;

    constructor(par) {
        ::Button.constructor(par);
        onToggle = function(obj) {
            if (param >= 0)
                ::setParameter(param, checked ? 1 : 0);
            action();
        };
    }

    function bindParam(id) {
        ::Widget.bindParam(id);
        checked = ::getParameter(param) >= 0.5;
    }

    function paint(p) {
        paintButton(p, pressed || checked, _text);
        if (!checked)
            return;
        var ring = ::Color(color).brighter(0.2);
        ring.a = 0.2;
        p.lineWidth = 1.5;
        p.roundRecti(0, 0, w, h, 5);
        p.setColor(ring);
        p.stroke();
    }

    function mouseDown(x, y, b) {
        pressed = true;
        if (param >= 0)
            ::automateStart(param);
        onClick(this);
        update();
        return true;
    }

    function mouseUp(x, y, b) {
        if (pressed) {
            pressed = false;
            checked = !checked;
            if (param >= 0)
                ::automateEnd(param);
            onToggle(this);
            update();
        }
        return true;
    }

    // A bound button follows its parameter whenever it is repainted.
    function update() {
        if (param >= 0)
            checked = ::getParameter(param) >= 0.5;
        ::Widget.update();
    }
}


// PresetButton: a flat button for preset lists; clicks of several buttons may overlap.
class PresetButton extends Button {
    constructor(par) {
        ::Button.constructor(par);
        clickOnce = false;
    }

    function paint(p) {
        p.rect(0, 0, w, h);
        p.clip();
        p.translate(0, -1);
        ::paintPresetFrame(p, w, h, pressed);
        p.setColor(0xCCCCCC, 240);
        p.setFont("Trebuchet MS", "", 9);
        p.translate(6, 0);
        p.scale(1.2, 1);
        p.drawTextRectPos(_text, 0, 0, (w - 6) / 1.2, h, 0, 0.5);
    }
}


// ThemeButton: a button drawn from an image stretched over its box (its corners kept), with
// a second image, or the first turned over, while pressed.
class ThemeButton extends Button {
    image = null;
    image2 = null;
    offs = 5;                       // size of the image's corners
    font = "Trebuchet MS";
    fontSize = 11;
    color = 0;                      // text colour

    constructor(par, img, img2 = null, clr = 0) {
        ::Button.constructor(par);
        image = img;
        image2 = img2;
        color = clr;
    }

    function paint(p) {
        if (pressed && image2 != null) {
            paintNineSlice(p, image2);
        } else if (pressed && image != null) {
            p.push();
            p.translate(w, h);
            p.rotate(3.1415927);
            paintNineSlice(p, image);
            p.pop();
        } else if (image != null) {
            paintNineSlice(p, image);
        }
        var d = pressed ? 1 : 0;
        p.setColor(::Color(color));
        p.setFont(font, "", fontSize);
        p.drawTextRect(_text, d, d, w, h);
    }

    // The image over the box in nine parts: corners of offs pixels at their size, edges
    // stretched along their length, the centre both ways. Parts without area (an image or a
    // box smaller than its corners) are left out.
    function paintNineSlice(p, img) {
        var iw = img.width;
        var ih = img.height;
        var srcX = [0, offs, iw - offs];
        var srcW = [offs, iw - 2 * offs, offs];
        var srcY = [0, offs, ih - offs];
        var srcH = [offs, ih - 2 * offs, offs];
        var dstX = [0, offs, w - offs];
        var dstW = [offs, w - 2 * offs, offs];
        var dstY = [0, offs, h - offs];
        var dstH = [offs, h - 2 * offs, offs];
        for (var i = 0; i < 3; i++) {
            for (var j = 0; j < 3; j++) {
                if (srcW[i] <= 0 || srcH[j] <= 0 || dstW[i] <= 0 || dstH[j] <= 0)
                    continue;
                p.push();
                p.rect(dstX[i], dstY[j], dstW[i], dstH[j]);
                p.clip();
                p.translate(dstX[i], dstY[j]);
                p.scale(dstW[i].tofloat() / srcW[i], dstH[j].tofloat() / srcH[j]);
                p.drawImage(img, -srcX[i], -srcY[j]);
                p.pop();
            }
        }
    }
}


// Opens the in-place editor of a slider's value: made once in `owner`, then filled with the
// parameter's edit text, placed at (x, y, w, h) in the owner's coordinates and opened with
// everything selected. Return or Enter apply the typed text to the slider.
function editSliderValue(slider, owner, font, fontSize, x, y, w, h) {
    var editor = slider.editLabel;
    if (editor == null) {
        editor = ::EditLabel(owner, "");
        editor.font = font;
        editor.fontSize = fontSize;
        editor.target = slider;
        editor.onChange = function(obj) {
            visible = false;
            target.setValueFromString(text);
            target.onMouseUp(target);
        };
        slider.editLabel = editor;
    }
    editor.raise();
    editor.text = ::getParamToEdit(slider.param);
    editor.setGeometry(x, y, w, h);
    editor.visible = true;
    slider.update();
    editor.mouseDoubleClick(0, 0, 1);
}


// Slider: a vertical slider for a value in 0..1 (top 1, bottom 0) with a knob image. It is
// dragged relative to where it was pressed; past either end the value stays at the limit and
// the knob follows the mouse again from where it comes back. Bound to a parameter, a drag is
// one automation gesture.
class Slider extends Widget {
    imgHandle = null;               // the knob
    pressed = 0;
    value = 0.0;
    oldval = 0.0;
    defaultValue = null;
    lastX = 0;                      // the drag's anchor
    lastY = 0;
    onChange = null;

    constructor(par, img = null) {
        ::Widget.constructor(par);
        imgHandle = img;
        onChange = function(obj) {};
    }

    function bindParam(id) {
        ::Widget.bindParam(id);
        defaultValue = ::getParameterDefault(param);
        value = defaultValue;
    }

    function setValue(v) {
        value = ::clamp01(v);
        if (param >= 0)
            ::setParameter(param, value);
        onChange(this);
        update();
    }

    // Sets the parameter from typed text (which the instrument may refuse) and shows the result.
    function setValueFromString(text) {
        ::setParamFromEdit(param, text);
        value = ::getParameter(param);
        onChange(this);
        update();
    }

    // The value to show: the parameter's own, except while the knob is held.
    function shownValue() {
        return pressed || param < 0 ? value : ::getParameter(param);
    }

    function knobWidth() {
        return imgHandle == null ? 0 : imgHandle.width;
    }

    function knobHeight() {
        return imgHandle == null ? 0 : imgHandle.height;
    }

    function knobX(v) {
        return (v * (w - knobWidth())).tointeger();
    }

    function knobY(v) {
        return ((1 - v) * (h - knobHeight())).tointeger();
    }

    function paint(p) {
        if (imgHandle != null)
            p.drawImage(imgHandle, 0, knobY(value));
    }

    // Control or Command on the press resets a bound slider to its default in one gesture.
    function mouseDown(x, y, b) {
        if (pressed)
            return false;
        var reset = ::modifiers & (::Key.MODIFIER_CONTROL | ::Key.MODIFIER_COMMAND);
        if (reset && defaultValue != null && param >= 0) {
            ::automateStart(param);
            setValue(defaultValue);
            ::automateEnd(param);
            update();
            onMouseUp(this);
            return true;
        }
        lastX = x;
        lastY = y;
        pressed = 1;
        if (param >= 0)
            ::automateStart(param);
        update();
        return true;
    }

    function mouseDoubleClick(x, y, b) {
        if (defaultValue == null)
            return mouseDown(x, y, b);
        setValue(defaultValue);
        return true;
    }

    // Shift makes the value move 3.6 times slower; with Control or Command held only the
    // anchor follows the mouse. A knob as tall as the slider leaves nothing to drag.
    function mouseMove(x, y) {
        if (!pressed)
            return false;
        if (::modifiers & (::Key.MODIFIER_CONTROL | ::Key.MODIFIER_COMMAND)) {
            lastY = y;
            return false;
        }
        var range = h - knobHeight();
        if (range <= 0)
            return true;
        var offs = (1 - value) * range - lastY;
        var newValue = 1 - (y + offs) / range.tofloat();
        if (::modifiers & ::Key.MODIFIER_SHIFT)
            newValue = value + (newValue - value) / 3.6;
        var anchor = y;
        if (newValue < 0) {
            newValue = 0.0;
            anchor = range - offs;
        } else if (newValue > 1) {
            newValue = 1.0;
            anchor = -offs;
        }
        setValue(newValue);
        lastY = anchor;
        return true;
    }

    function mouseUp(x, y, b) {
        if (!pressed)
            return false;
        pressed = 0;
        if (param >= 0)
            ::automateEnd(param);
        update();
        onMouseUp(this);
        return true;
    }

    // The wheel steps the parameter itself: 0.036 a unit, 0.01 with Shift.
    function wheelParameter(distance) {
        var step = (::modifiers & ::Key.MODIFIER_SHIFT) ? 0.01 : 0.036;
        ::setParameter(param, ::clamp01(::getParameter(param) + distance * step));
        update();
    }
}


// HSlider: the horizontal slider (left 0, right 1).
class HSlider extends Slider {
    function paint(p) {
        if (imgHandle != null)
            p.drawImage(imgHandle, knobX(value), 0);
    }

    function mouseMove(x, y) {
        if (!pressed)
            return false;
        var range = w - knobWidth();
        if (range <= 0)
            return true;
        var offs = value * range - lastX;
        var newValue = (x + offs) / range.tofloat();
        var anchor = x;
        if (newValue < 0) {
            newValue = 0.0;
            anchor = -offs;
        } else if (newValue > 1) {
            newValue = 1.0;
            anchor = range - offs;
        }
        if (::modifiers & ::Key.MODIFIER_SHIFT)
            newValue = value + (newValue - value) / 3.6;
        setValue(newValue);
        lastX = anchor;
        return true;
    }
}


// TVSlider: a vertical slider that shows its parameter's text on the knob and edits it in
// place on a double click. A disabled one (`disable`) is dimmed and takes no drag.
class TVSlider extends Slider {
    editLabel = null;
    disable = false;

    function paint(p) {
        if (imgHandle == null || (editLabel != null && editLabel._visible))
            return;
        var knob = knobY(shownValue());
        if (disable)
            p.drawImageWithAlpha(imgHandle, 0, knob, 0.4);
        else
            p.drawImage(imgHandle, 0, knob);
        p.setColor(0xFFFFFF, disable ? 120 : 255);
        p.setFont(::eurostileFontName, "", 9);
        p.drawTextRect(::getParamString(param), 5, 3.5 + knob, knobWidth() - 10, 12);
    }

    function mouseMove(x, y) {
        return disable ? false : ::Slider.mouseMove(x, y);
    }

    function mouseWheel(x, y, axis, distance) {
        wheelParameter(distance);
    }

    // The editor covers the knob (it lives in the slider's parent).
    function mouseDoubleClick(x, y, b) {
        if (disable)
            return false;
        ::editSliderValue(this, par, ::eurostileFontName, 8, this.x + 5,
                          this.y + knobY(shownValue()), knobWidth(), knobHeight());
        return true;
    }
}


// HTVSlider: the horizontal slider with its parameter's text (without the unit) on the knob.
class HTVSlider extends HSlider {
    editLabel = null;
    disable = false;

    function paint(p) {
        if (imgHandle == null || (editLabel != null && editLabel._visible))
            return;
        var knob = knobX(shownValue());
        if (disable)
            p.drawImageWithAlpha(imgHandle, knob, 0, 0.4);
        else
            p.drawImage(imgHandle, knob, 0);
        p.setColor(0xFFFFFF, disable ? 120 : 255);
        p.setFont(::eurostileFontName, "", 8);
        p.drawTextRect(::withoutLast(::getParamString(param), 2), knob, 0, knobWidth(),
                       knobHeight());
    }

    function mouseMove(x, y) {
        return disable ? false : ::HSlider.mouseMove(x, y);
    }

    function mouseWheel(x, y, axis, distance) {
        wheelParameter(distance);
        return true;
    }

    function mouseDoubleClick(x, y, b) {
        if (disable)
            return false;
        ::editSliderValue(this, par, ::eurostileFontName, 8, this.x + knobX(shownValue()),
                          this.y, knobWidth(), knobHeight());
        return true;
    }
}


// ValueBox: a parameter's value as a number field, dragged up and down with the mouse and
// typed in after a double click. Small arrows show while it is pressed or hovered.
class ValueBox extends Slider {
    editLabel = null;

    constructor(par, img = null) {
        ::Slider.constructor(par, img);
        updateOnHover = true;
        onChange = function(obj) {
            ::setParameter(param, value);
            update();
        };
    }

    function paint(p) {
        var lit = pressed || isHovered;
        paintArrows(p);
        var text = shownText();
        p.setColor(0xFFFFFF, lit ? 255 : 128);
        p.setFont(::eurostileFontName, "", 9);
        p.drawText(w - 15 - p.textSize(text)[0], h - 1, text);
    }

    function paintArrows(p) {
        if (!pressed && !isHovered)
            return;
        p.setColor(0xFFFFFF, pressed ? 255 : 100);
        ::fillTriangle(p, w - 8, h / 2.0 - 4, w - 11, h / 2.0 - 1, w - 5, h / 2.0 - 1);
        ::fillTriangle(p, w - 8, h / 2.0 + 4, w - 11, h / 2.0 + 1, w - 5, h / 2.0 + 1);
    }

    function shownText() {
        return ::withoutLast(::getParamString(param), 2);
    }

    // Up raises the value; at a limit the anchor stays, so the value moves again only once
    // the mouse comes back past it.
    function mouseMove(x, y) {
        if (!pressed)
            return false;
        var change = (lastY - y) * 0.0025;
        if (::modifiers & ::Key.MODIFIER_SHIFT)
            change /= 3.6;
        var newValue = ::getParameter(param) + change;
        if (newValue >= 0 && newValue <= 1)
            lastY = y;
        setValue(newValue);
        return true;
    }

    function mouseWheel(x, y, axis, distance) {
        wheelParameter(distance);
        return true;
    }

    // The handler answers nothing (taken as not handled, with the toolkit's warning).
    function mouseDoubleClick(x, y, b) {
        ::editSliderValue(this, par, "Trebuchet MS", 9, this.x - 5, this.y - 5, w, 20);
    }
}


// HValueBox: the value box dragged sideways, showing the whole parameter text.
class HValueBox extends ValueBox {
    function paintArrows(p) {
        if (!pressed)
            return;
        p.setColor(0xFFFFFF, 255);
        ::fillTriangle(p, 2, h / 2.0, 5, h / 2.0 - 3, 5, h / 2.0 + 3);
        ::fillTriangle(p, w - 2, h / 2.0, w - 5, h / 2.0 - 3, w - 5, h / 2.0 + 3);
    }

    function shownText() {
        return ::getParamString(param);
    }

    function mouseMove(x, y) {
        if (!pressed)
            return false;
        var change = (x - lastX) * 0.001;
        if (::modifiers & ::Key.MODIFIER_SHIFT)
            change /= 3.6;
        var newValue = value + change;
        if (newValue >= 0 && newValue <= 1)
            lastX = x;
        setValue(newValue);
        return true;
    }
}


// TPLabel: a small caption with a drop shadow and a soft highlight, sized to its text.
class TPLabel extends Label {
    h = 10;

    constructor(par, text = "label") {
        ::Label.constructor(par, text);
        var size = ::textExtent(text, "Trebuchet MS", 8, 1.2, 1.05);
        setSize(size[0].tointeger() + 1, size[1].tointeger() + 1);
    }

    function paint(p) {
        p.setFont("Trebuchet MS", "", 8);
        p.scale(1.2, 1.05);
        paintLayers(p, w / 1.2, h / 1.05);
    }

    // The text three times: shadow, highlight, face; each centred in bw x bh.
    function paintLayers(p, bw, bh) {
        p.setColor(0x000000, 128);
        p.drawTextRect(_text, 1, 1, bw, bh);
        p.setColor(0xFFFFFF, 32);
        p.drawTextRect(_text, 1, 0, bw, bh);
        p.setColor(0xFFFFFF, 180);
        p.drawTextRect(_text, 0, 0, bw, bh);
    }
}


// TPLabel2: the caption placed at the widget's origin (a box of the text's own size).
class TPLabel2 extends TPLabel {
    h = 10;

    function paint(p) {
        p.setFont("Trebuchet MS", "", 8);
        p.scale(1.2, 1.05);
        var size = p.textSize(_text);
        paintLayers(p, size[0], size[1]);
    }
}


// The text of item i, "" when there is no such item.
function itemText(items, i) {
    return i >= 0 && i < items.len() ? items[i] : "";
}

// The menus' look: a dark translucent box with a black edge, and the hovered row in blue
// with a white shine fading downward.
function paintMenuBox(p, w, h) {
    p.rect(0, 0, w, h);
    p.setColor(::COLOR_COMBO_MENU_BACKGROUND);
    p.fill();
    p.lineWidth = 1;
    p.recti(0, 0, w, h);
    p.setColor(::COLOR_COMBO_MENU_EDGE);
    p.stroke();
}

function paintMenuHover(p, top, w, rowHeight) {
    p.rect(0, top, w, rowHeight);
    p.setColor(0.2, 0.4, 1.0);
    p.fill();
    var shine = ::Pattern();
    shine.createLinear(0, top, 0, top + rowHeight);
    shine.addColor(0, 1.0, 1.0, 1.0, 0.4);
    shine.addColor(1, 1.0, 1.0, 1.0, 0.0);
    p.rect(0, top, w, rowHeight);
    p.setPattern(shine);
    p.fill();
}


// ComboBoxMenu: the drop-down list of a ComboBox, one row of menuDistance pixels per item.
// A press that moves and is released on a row chooses it; a click that does not move leaves
// the list open until a second click, which chooses the row under it (or just closes).
class ComboBoxMenu extends Widget {
    pressed = false;
    pressX = -1;                    // where the press was, once the mouse moved after it
    pressY = -1;
    manhattanReached = false;       // the press moved more than 3 pixels
    button = null;                  // the combo box
    items = null;
    selectedIndex = -1;
    hoverIndex = -1;
    onHoverFolder = null;
    menuPadding = 10;
    menuDistance = 20;

    constructor(par, button) {
        ::Widget.constructor(par);
        onHoverFolder = function(obj) {};
        this.button = button;
        items = [];
        topLevel = true;
        enablePoll();
    }

    // The list is as wide as its widest text needs, at least 150 pixels and the combo box.
    function addItem(text) {
        items.push(text);
        var textWidth = ::textExtent(text, "Trebuchet MS", 10)[0];
        var width = 2 * menuPadding + textWidth > w ? 13 + 4 * menuPadding + textWidth : w;
        if (width < 150)
            width = 150;
        if (button != null && width < button.w)
            width = button.w;
        setSize(width.tointeger(), items.len() * menuDistance);
    }

    function clear() {
        items = [];
        hoverIndex = -1;
        setSize(w, 0);
    }

    function currentItem() {
        return selectedIndex;
    }

    function currentItemText() {
        return ::itemText(items, selectedIndex);
    }

    function hoverItemText() {
        return ::itemText(items, hoverIndex);
    }

    // The rows; the selected one has a tick mark.
    function paint(p) {
        if (items.len() == 0)
            return;
        ::paintMenuBox(p, w, h);
        p.setFont(::eurostileFontName, "", 9);
        for (var row = 0; row < items.len(); row++) {
            var top = row * menuDistance;
            if (row == hoverIndex)
                ::paintMenuHover(p, top, w, menuDistance);
            p.setColor(row == hoverIndex ? ::COLOR_COMBO_MENU_SELECTION_TEXT
                                         : ::COLOR_COMBO_MENU_TEXT);
            if (row == selectedIndex) {
                p.moveTo(5, top + 10);
                p.lineTo(8, top + 13);
                p.lineTo(13, top + 7);
                p.lineWidth = 0.8;
                p.stroke();
            }
            p.drawText(13 + menuPadding, 13 + top, items[row]);
        }
    }

    // The row under the pointer is hovered. A list taller than the main widget moves with the
    // pointer, so that every row can be reached.
    function mouseMove(x, y) {
        if (pressed) {
            if (pressX < 0) {
                pressX = x;
                pressY = y;
            } else if (::abs(x - pressX) > 3 || ::abs(y - pressY) > 3) {
                manhattanReached = true;
            }
        }
        var main = ::mainWidget;
        if (h > main.h) {
            var pointer = main.translateY(::mousePosY);
            pointer = pointer < 0 ? 0 : (pointer > main.h ? main.h : pointer);
            var top = (main.h - h) * pointer / main.h;
            y += this.y - top;
            moveTo(this.x, top);
        }
        var row = contains(x, y) ? (y / menuDistance).tointeger() : -1;
        if (row >= items.len())
            row = -1;
        if (row != hoverIndex) {
            hoverIndex = row;
            onHoverFolder(this);
        }
        if (manhattanReached)
            update();
        return true;
    }

    function mouseDown(x, y, b) {
        if (!pressed) {
            pressed = true;
            hoverIndex = -1;
            update();
            mouseMove(x, y);
            return true;
        }
        if (contains(x, y) && manhattanReached) {
            chooseRowAt(y);
            button.onChange(button);
        }
        close();
        return true;
    }

    function mouseUp(x, y, b) {
        if (items.len() == 0) {
            close();
            return true;
        }
        if (!pressed)
            return true;
        if (contains(x, y) && manhattanReached) {
            chooseRowAt(y);
            update();
            button.onChange(button);
            close();
        } else {
            pressX = -1;
            pressY = -1;
        }
        return true;
    }

    // Selects the row at y when a row is hovered (below the last row: the current one).
    function chooseRowAt(y) {
        if (hoverIndex < 0)
            return;
        var row = (y / menuDistance).tointeger();
        if (row >= items.len())
            row = selectedIndex;
        if (row < 0)
            row = 0;
        selectedIndex = row;
    }

    // Hides the list, gives up the mouse and releases the combo box.
    function close() {
        pressed = false;
        manhattanReached = false;
        pressX = -1;
        pressY = -1;
        hoverIndex = -1;
        visible = false;
        while (hasGrab > 0)
            releaseMouse();
        button.pressed = false;
        button.mouseUp(0, 0, 1);
    }
}


// Menu: a cascading pop-up menu of texts. A text with a "/" after its first character lies in
// a folder ("Folder/item"); the menu lists the folders first, and hovering a folder row opens
// its items in a child menu beside it. The top menu captures the mouse and takes every event
// for the whole cascade, handing each to the menu under the pointer; a press outside all of
// them closes the cascade. Choosing an item reports its full text through the top menu's
// onSelect.
class Menu extends Widget {
    level = 0;                      // depth in the cascade
    onSelect = null;                // receives the chosen text
    list = null;                    // the texts given
    items = null;                   // the rows: folders (ending in "/"), then the other texts
    pressed = false;
    pressX = -1;
    pressY = -1;
    manhattanReached = false;
    parentMenu = null;
    childMenu = null;
    selectedIndex = -1;
    hoverIndex = -1;
    oldHoverIndex = -1;
    dotMark = -1;                   // row marked with a dot
    onHoverFolder = null;
    menuPadding = 10;
    menuDistance = 20;

    constructor(par, list, parentMenu = null) {
        ::Widget.constructor(par);
        onSelect = function(text) {};
        onHoverFolder = function(obj) {};
        topLevel = true;
        this.parentMenu = parentMenu;
        level = parentMenu == null ? 0 : parentMenu.level + 1;
        this.list = clone list;
        items = [];
        var files = [];
        var lastFolder = null;
        foreach (text in this.list) {
            var slash = text.find("/");
            if (slash != null && slash > 0) {
                var folder = text.slice(0, slash + 1);
                if (folder != lastFolder)
                    addItem(folder);
                lastFolder = folder;
            } else {
                files.push(text);
                lastFolder = null;
            }
        }
        foreach (text in files)
            addItem(text);
        if (parentMenu == null)
            grabMouse();
    }

    function addItem(text) {
        items.push(text);
        var width = 13 + 4 * menuPadding + ::textExtent(text, ::eurostileFontName, 10)[0];
        if (width < w)
            width = w;
        if (width < 50)
            width = 50;
        setSize(width.tointeger(), items.len() * menuDistance);
    }

    function clear() {
        items = [];
        hoverIndex = -1;
        setSize(w, 0);
    }

    function currentItem() {
        return selectedIndex;
    }

    function currentItemText() {
        return ::itemText(items, selectedIndex);
    }

    function hoverItemText() {
        return ::itemText(items, hoverIndex);
    }

    function isFolder(text) {
        return text.len() > 0 && text[text.len() - 1] == '/';
    }

    // Keeps the menu on the main widget: one taller than it is placed by the scaled position
    // (y running over the main widget's height moves it from its top to its bottom row),
    // another is moved up to end at the main widget's bottom and down to start at its top.
    function setGeometry(x, y, w, h) {
        var mainH = ::mainWidget.h;
        if (h > mainH && mainH > 0) {
            y = y < 0 ? 0 : (y > mainH ? mainH : y);
            y = (mainH - h) * y / mainH;
        } else {
            if (y + h > mainH)
                y = mainH - h;
            if (y < 0)
                y = 0;
        }
        ::Widget.setGeometry(x, y, w, h);
    }

    // The rows: folders without their "/" and with an arrow, the dotMark row with a dot.
    function paint(p) {
        if (items.len() == 0)
            return;
        ::paintMenuBox(p, w, h);
        p.setFont(::eurostileFontName, "", 10);
        for (var row = 0; row < items.len(); row++) {
            var top = row * menuDistance;
            if (row == hoverIndex)
                ::paintMenuHover(p, top, w, menuDistance);
            p.setColor(row == hoverIndex ? ::COLOR_COMBO_MENU_SELECTION_TEXT
                                         : ::COLOR_COMBO_MENU_TEXT);
            var text = items[row];
            if (isFolder(text)) {
                text = text.slice(0, text.len() - 1);
                ::fillTriangle(p, w - 10, top + 6, w - 10, top + 14, w - 6, top + 10);
            }
            if (row == dotMark)
                p.drawText(1 + menuPadding, 13 + top, "●");
            p.drawText(13 + menuPadding, 13 + top, text);
        }
    }

    // The menu of the cascade (this one, its child, the child's child...) whose box holds a
    // screen point, the deepest first; null outside all of them.
    function menuAt(sx, sy) {
        var chain = [];
        for (var menu = this; menu != null; menu = menu.childMenu)
            chain.push(menu);
        for (var i = chain.len() - 1; i >= 0; i--) {
            var menu = chain[i];
            if (menu._visible && menu.contains(menu.translateX(sx), menu.translateY(sy)))
                return menu;
        }
        return null;
    }

    function deepestMenu() {
        var menu = this;
        while (menu.childMenu != null)
            menu = menu.childMenu;
        return menu;
    }

    function rowAt(localY) {
        var row = (localY / menuDistance).tointeger();
        return row >= 0 && row < items.len() ? row : -1;
    }

    // The pointer over the menu: a menu taller than the main widget follows it, and the row
    // under it is hovered.
    function hoverAt(sx, sy) {
        if (h > ::mainWidget.h)
            moveTo(x, ::mainWidget.translateY(sy));
        hoverRow(contains(translateX(sx), translateY(sy)) ? rowAt(translateY(sy)) : -1);
    }

    // Hovering a folder row opens its child menu (in place of an open one), hovering another
    // row closes the child menu.
    function hoverRow(row) {
        oldHoverIndex = hoverIndex;
        hoverIndex = row;
        if (row == oldHoverIndex)
            return;
        update();
        onHoverFolder(this);
        if (row < 0)
            return;
        if (isFolder(items[row]))
            openFolder(row);
        else
            dropChild();
    }

    function openFolder(row) {
        dropChild();
        childMenu = ::createMenu(::mainWidget, prepareChildList(items[row]), this);
        childMenu.moveTo(x + w - 1, y + row * menuDistance);
    }

    function dropChild() {
        if (childMenu == null)
            return;
        childMenu.destroyLater();
        childMenu = null;
    }

    // The texts of a folder, without the folder's name.
    function prepareChildList(folder) {
        var n = folder.len();
        var result = [];
        foreach (text in list) {
            if (text.len() > n && text.slice(0, n) == folder)
                result.push(text.slice(n));
        }
        return result;
    }

    // A chosen row: a folder opens, any other text is the choice.
    function chooseRow(row) {
        if (row < 0)
            return;
        if (!isFolder(items[row])) {
            internalChoice(items[row]);
        } else if (childMenu == null || hoverIndex != row) {
            hoverIndex = row;
            update();
            openFolder(row);
        }
    }

    // The choice travels up the cascade, each menu putting its hovered folder in front and
    // closing; the top menu reports the full text.
    function internalChoice(text) {
        if (parentMenu == null) {
            onSelect(text);
            destroy();
            return;
        }
        var owner = parentMenu;
        var folder = ::itemText(owner.items, owner.hoverIndex);
        destroy();
        owner.internalChoice(folder + text);
    }

    // -- events (they reach the top menu, which holds the mouse)

    function trackPress(x, y) {
        if (!pressed)
            return;
        if (pressX < 0) {
            pressX = x;
            pressY = y;
        } else if (::abs(x - pressX) > 3 || ::abs(y - pressY) > 3) {
            manhattanReached = true;
        }
    }

    function mouseMove(x, y) {
        trackPress(x, y);
        var sx = x + globalX();
        var sy = y + globalY();
        var menu = menuAt(sx, sy);
        if (menu != null)
            menu.hoverAt(sx, sy);
        else
            deepestMenu().hoverRow(-1);
        return false;
    }

    // The first press starts a gesture (a release after moving chooses); a second press
    // chooses the row under it.
    function mouseDown(x, y, b) {
        var sx = x + globalX();
        var sy = y + globalY();
        var menu = menuAt(sx, sy);
        if (menu == null) {
            destroy();
            return true;
        }
        if (!pressed) {
            pressed = true;
            hoverIndex = -1;
            update();
            mouseMove(x, y);
            return true;
        }
        menu.chooseRow(menu.rowAt(menu.translateY(sy)));
        return true;
    }

    function mouseUp(x, y, b) {
        if (!pressed)
            return true;
        var sx = x + globalX();
        var sy = y + globalY();
        var menu = menuAt(sx, sy);
        if (manhattanReached && menu != null) {
            menu.chooseRow(menu.rowAt(menu.translateY(sy)));
        } else {
            pressX = -1;
            pressY = -1;
        }
        return true;
    }

    // A menu closes its child menu first.
    function destroy() {
        if (childMenu != null) {
            childMenu.destroy();
            childMenu = null;
        }
        if (parentMenu != null && parentMenu.childMenu == this)
            parentMenu.childMenu = null;
        ::Widget.destroy();
    }
}

// Makes a menu (a later unit may make its own kind).
function createMenu(par, list, parentMenu) {
    return ::Menu(par, list, parentMenu);
}


// ComboBox: a button that shows the chosen item of its list and opens the list (a
// ComboBoxMenu on the main widget) below or above itself when pressed. onChange runs when
// the choice changes.
class ComboBox extends Button {
    static DIRECTION_DOWN = 0;
    static DIRECTION_UP = 1;
    dirty = true;
    cacheOn = null;
    cacheOff = null;
    direction = 0;                  // where the list opens
    menu = null;
    onChange = null;
    checked = false;                // the list is open

    constructor(par, direction = 0) {
        ::Button.constructor(par);
        onChange = function(obj) {};
        this.direction = direction;
        menu = ::ComboBoxMenu(::mainWidget, this);
        menu._visible = false;
        menu.selectedIndex = 0;
    }

    // Places the list at the box's left edge (kept on the main widget), below or above it.
    function resized() {
        var main = ::mainWidget;
        var gx = globalX() - main.globalX();
        var gy = globalY() - main.globalY();
        var top = direction == DIRECTION_UP ? gy - menu.h - 1 : gy + h + 1;
        var left = gx + menu.w > main.w ? main.w - menu.w : gx;
        menu.moveTo(left, top);
    }

    function addItem(text) {
        menu.addItem(text);
        resized();
    }

    function clear() {
        menu.clear();
        resized();
    }

    function currentItem() {
        return menu.currentItem();
    }

    function currentItemText() {
        return menu.currentItemText();
    }

    function hoverItemText() {
        return menu.hoverItemText();
    }

    // Chooses item i, kept within the list.
    function setCurrentItem(i) {
        var n = menu.items.len();
        if (n == 0)
            return;
        menu.selectedIndex = i < 0 ? 0 : (i >= n ? n - 1 : i);
        menu.update();
        update();
        onChange(this);
    }

    function nextItem() {
        setCurrentItem(menu.selectedIndex + 1);
    }

    function previousItem() {
        setCurrentItem(menu.selectedIndex - 1);
    }

    // Opens the list and hands it the press, so that the list follows this mouse gesture.
    function mouseDown(x, y, b) {
        if (menu.items.len() > 0) {
            resized();
            menu.visible = true;
            menu.raise();
            menu.mouseDown(globalX() - menu.globalX(), globalY() - menu.globalY(), b);
            menu.grabMouse();
        }
        pressed = true;
        checked = true;
        onClick(this);
        update();
        return false;
    }

    function mouseUp(x, y, b) {
        pressed = false;
        checked = false;
        update();
        return true;
    }

    function paint(p) {
        paintButton(p, pressed || checked, "");
        p.setColor(::COLOR_COMBO_TRIANGLE);
        ::fillTriangle(p, w - 10, h / 2.0 - 3, w - 12, h / 2.0, w - 8, h / 2.0);
        ::fillTriangle(p, w - 10, h / 2.0 + 5, w - 12, h / 2.0 + 2, w - 8, h / 2.0 + 2);
        var text = currentItemText();
        if (text == "")
            return;
        p.setColor(::COLOR_COMBO_TEXT);
        p.setFont("Trebuchet MS", "", 9);
        p.drawTextRect(text, 0, 0, w - 12, h);
    }
}


// PresetCombo: a combo box in the look of the preset buttons, showing its `text`.
class PresetCombo extends ComboBox {
    presets = null;
    onHoverChange = null;
    text = "PresetCombo";

    constructor(par, presets, direction = 0) {
        ::ComboBox.constructor(par, direction);
        this.presets = presets;
        clickOnce = false;
    }

    function paint(p) {
        p.rect(0, 0, w, h);
        p.clip();
        p.translate(0, -1);
        ::paintPresetFrame(p, w, h, pressed);
        var d = pressed ? 1 : 0;
        p.setColor(0xFFFFFF, 200);
        ::fillTriangle(p, w - 10 + d, h / 2.0 - 3, w - 12 + d, h / 2.0, w - 8 + d, h / 2.0);
        ::fillTriangle(p, w - 10 + d, h / 2.0 + 5, w - 12 + d, h / 2.0 + 2, w - 8 + d,
                       h / 2.0 + 2);
        if (currentItemText() == "")
            return;
        p.setColor(0xCCCCCC, 240);
        p.setFont("Trebuchet MS", "", 9);
        p.translate(6, 0);
        p.scale(1.2, 1);
        p.drawTextRectPos(text, 0, 0, (w - 18) / 1.2, h - 2, 0, 0.5);
    }
}


// PresetFlash: a short message in the middle of its parent that stays 20 ticks, then fades
// out and removes itself.
class PresetFlash extends Widget {
    opacity = 1.0;
    text = null;
    frames = 20;                    // ticks left before the fading starts

    constructor(par, text) {
        ::Widget.constructor(par);
        this.text = text;
        var width = (::textExtent(text, ::eurostileFontName, 11)[0] + 60).tointeger();
        if (width < 240)
            width = 240;
        setGeometry((par.w - width) / 2, par.h / 2 - 15, width, 30);
        enablePoll();
    }

    function paint(p) {
        var alpha = (opacity * 255).tointeger();
        var body = ::Color(::COLOR_BUTTON_INACTIVE);
        body.a *= opacity;
        p.lineWidth = 1.2;
        p.roundRecti(0, 0, w, h, 4);
        p.setColor(body);
        p.fill();
        var gloss = ::Pattern();
        gloss.createLinear(0, 0, 0, h);
        gloss.addColor(0, 1.0, 1.0, 1.0, 0.0);
        gloss.addColor(1, 1.0, 1.0, 1.0, 0.1 * opacity);
        p.roundRecti(0, 0, w, h, 4);
        p.setPattern(gloss);
        p.fill();
        var border = ::Pattern();
        border.createLinear(0, 0, w, h);
        border.addColor(0, 0x82A3B4, alpha);
        border.addColor(1, 0x2B4A5E, alpha);
        p.roundRecti(0, 0, w, h, 4);
        p.setPattern(border);
        p.stroke();
        p.setColor(0xFFFFFF, alpha);
        p.setFont(::eurostileFontName, "", 11);
        p.drawTextRect(text, 0, 0, w, h);
    }

    function tick() {
        if (frames > 0) {
            frames--;
            return;
        }
        opacity *= 0.8;
        if (opacity < 0.01) {
            destroy();
            return;
        }
        update();
    }
}


// GlassPane: a bevelled pane of glass that drifts over the screen and bounces off its edges,
// showing what lies beneath refracted.
class GlassPane extends Widget {
    BEVEL = 5;
    velx = 1;
    vely = 1;

    constructor(par) {
        ::Widget.constructor(par);
        isCached = false;
        enablePoll();
    }

    function tick() {
        var gx = globalX();
        var gy = globalY();
        if (gx + velx < 0 || gx + velx + w > ::screen.width)
            velx = -velx;
        if (gy + vely < 0 || gy + vely + h > ::screen.height)
            vely = -vely;
        moveTo(x + velx, y + vely);
    }

    // Composed in an image of the pane's size from the screen beneath: the inner face shifted
    // by BEVEL with a faint enlarged copy added, four bevel faces showing the screen displaced
    // outward with a highlight, and a shade from dark at the top to light at the bottom.
    function paint(p) {
        var gx = globalX();
        var gy = globalY();
        var b = BEVEL;
        var pane = ::Image(::Image.ARGB32, w, h);
        var g = ::Painter(pane);
        g.drawImage(::screen, b - gx, b - gy);
        g.push();
        g.operator = ::Painter.ADD;
        g.translate(w / 2.0, h / 2.0);
        g.scale(1.05, 1.05);
        g.translate(-w / 2.0, -h / 2.0);
        g.drawImageWithAlpha(::screen, -gx, -gy, 0.3);
        g.pop();
        // Each face: its corners (outer edge, then inner edge), the outward direction.
        var faces = [[0, 0, w, 0, w - b, b, b, b, 0, -1],
                     [w, 0, w, h, w - b, h - b, w - b, b, 1, 0],
                     [w, h, 0, h, b, h - b, w - b, h - b, 0, 1],
                     [0, h, 0, 0, b, b, b, h - b, -1, 0]];
        foreach (f in faces) {
            g.push();
            g.moveTo(f[0], f[1]);
            g.lineTo(f[2], f[3]);
            g.lineTo(f[4], f[5]);
            g.lineTo(f[6], f[7]);
            g.closePath();
            g.clip();
            g.drawImage(::screen, -gx - 3 * b * f[8], -gy - 3 * b * f[9]);
            var light = ::Pattern();
            light.createLinear(f[0], f[1], f[0] - b * f[8], f[1] - b * f[9]);
            light.addColor(0, 1.0, 1.0, 1.0, 0.3);
            light.addColor(1, 1.0, 1.0, 1.0, 0.0);
            g.operator = ::Painter.ADD;
            g.setPattern(light);
            g.paint();
            g.pop();
        }
        var shade = ::Pattern();
        shade.createLinear(0, b, 0, h - b);
        shade.addColor(0, 0x000000, 32);
        shade.addColor(1, 0xFFFFFF, 32);
        g.rect(b, b, w - 2 * b, h - 2 * b);
        g.setPattern(shade);
        g.fill();
        g.destroy();
        p.drawImage(pane, 0, 0);
    }
}


// -- arithmetic

function isInside(pt, rect) {
    return rect[0] <= pt[0] && pt[0] < rect[0] + rect[2] && rect[1] <= pt[1] &&
           pt[1] < rect[1] + rect[3];
}

function clamp01(x) {
    return x < 0 ? 0.0 : (x > 1 ? 1.0 : x);
}

function clamp02(x) {
    return x < 0 ? 0.0 : (x > 2 ? 2.0 : x);
}

function clamp(x, a, b) {
    return x > b ? b : (x < a ? a : x);
}

// Maps between a position 0..1 and a value a..b: linearly, logarithmically (a and b of the
// same sign, not 0) or by the square (a volume curve). The unmapping functions answer 0 for
// an empty range and compute in floats, so that integer bounds give fractions.
function mapLinear(x, a, b) {
    return a + (b - a) * x;
}

function unmapLinear(y, a, b) {
    if (a == b)
        return 0;
    return ::clamp01((a - y) / (a - b).tofloat());
}

function mapLog(x, a, b) {
    return a * ::pow(b / a.tofloat(), x);
}

function unmapLog(y, a, b) {
    if (a == b)
        return 0;
    return ::clamp01(::log(y / a.tofloat()) / ::log(b / a.tofloat()));
}

function mapVol(x, a, b) {
    return a + (b - a) * x * x;
}

// A value beyond either end gives that end's position.
function unmapVol(y, a, b) {
    if (a == b)
        return 0;
    return ::clamp01(::sqrt(::clamp01((a - y) / (a - b).tofloat())));
}

function fromDb(x) {
    return ::pow(10.0, x / 20.0);
}

function toDb(x) {
    return 20 * ::log10(::fabs(x));
}


// -- reflection

// The name of the first root-table class of which obj is an instance, else its type.
function classOf(obj) {
    if (typeof obj == "instance") {
        foreach (name, value in ::getroottable()) {
            if (typeof value == "class" && obj instanceof value)
                return name;
        }
    }
    return typeof obj;
}

// ":" and the name of every root-table class of which obj is an instance, else its type.
function classOfEx(obj) {
    var names = "";
    if (typeof obj == "instance") {
        foreach (name, value in ::getroottable()) {
            if (typeof value == "class" && obj instanceof value)
                names += ":" + name;
        }
    }
    return names == "" ? typeof obj : names;
}

// The root-table name bound to obj, else "object".
function nameOf(obj) {
    foreach (name, value in ::getroottable()) {
        if (value == obj)
            return name;
    }
    return "object";
}
