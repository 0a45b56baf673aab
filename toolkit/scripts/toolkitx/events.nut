// The host's entry functions, polling, hover and tooltips; the key and cursor codes.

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
