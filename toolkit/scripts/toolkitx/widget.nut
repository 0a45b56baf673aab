// The Widget base: the tree, cached painting, geometry, properties and events routed down it.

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
