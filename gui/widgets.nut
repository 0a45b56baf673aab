// The panel's own widgets: the sliders and curve displays that edit the parameters, the
// parameter text fields, the menu buttons with their pop-up lists and the preset message.
//
// The sliders and curves read and write their parameter through valueFunc and follow it by
// polling every fourth tick, so changes made elsewhere (the host, presets) show without being
// pushed. A drag is one edit gesture for the host's automation, from the press to the release;
// the editor makes a reset, a typed value and a burst of wheel turns gestures of their own.

editClipboard <- ""; // what the text fields copy and paste (the system clipboard is not used)

// The colours of a slider's track, from its light edge across to its dark one.
sliderTrackColors <- [0xFFFFFF, 0xDBECFE, 0x96CAF6, 0x5ABEF7, 0x6BC4F9, 0x81CEF1, 0x91C8E8];


// The valueFunc of the sliders and curves: with no argument it answers the value, with one it
// writes it. Bound through paramName to a parameter, else to the member dvalue.
function panelValue(...) {
    if (paramName == null) {
        if (vargc == 0)
            return dvalue;
        dvalue = vargv[0];
        return;
    }
    var index = ::getParamIndexFromId(paramName);
    if (vargc == 0)
        return ::getParameter(index);
    ::setParameter(index, vargv[0]);
}

// Opens (start) or closes the edit gesture on a slider's or curve's bound parameter: the host
// records automation while the user holds the control.
function panelGesture(widget, start) {
    if (widget.paramName == null)
        return;
    var index = ::getParamIndexFromId(widget.paramName);
    if (start)
        ::automateStart(index);
    else
        ::automateEnd(index);
}

// The defaultFunc of the sliders: the bound parameter's default (the instrument answers 0 for
// no parameter).
function panelDefault() {
    return ::getParameterDefault(paramName == null ? -1 : ::getParamIndexFromId(paramName));
}

// The hover glow of the sliders and curves, one step: toward `target`, by 0.7 of the way when
// rising and by `fall` of it when falling; within 0.001 it snaps. Repaints when it moved.
function stepGlow(widget, target, fall) {
    var d = target - widget.Xalpha;
    if (::fabs(d) < 0.001) {
        if (widget.Xalpha != target) {
            widget.Xalpha = target;
            widget.update();
        }
        return;
    }
    widget.Xalpha += d * (d > 0 ? 0.7 : fall);
    widget.update();
}

// One step of a drag on a slider or curve. The pointer has moved to (x, y); the value follows
// its movement along one axis since the press (pressPoint [x, y, value]): `travel` pixels span
// the range low..high, a quarter as fast with Shift. Past either end the value stays at the
// limit and the press point moves to where the limit was reached, so the control follows the
// pointer again only when it comes back there. The axis is x when `horizontal` (the value
// grows to the right), else y (it grows upward).
function dragValue(widget, x, y, horizontal, travel, low, high) {
    var press = widget.pressPoint;
    var factor = (::modifiers & ::Key.MODIFIER_SHIFT) ? 0.25 : 1.0;
    var step = horizontal ? factor * (high - low) / travel : -factor * (high - low) / travel;
    var pos = horizontal ? x : y;
    var start = horizontal ? press[0] : press[1];
    var value2 = press[2] + step * (pos - start);
    if (value2 < low || value2 > high) {
        value2 = value2 < low ? low : high;
        pos = start + (value2 - press[2]) / step;
        if (horizontal)
            x = pos;
        else
            y = pos;
    }
    if (value2 != widget.valueFunc()) {
        widget.valueFunc(value2);
        widget.pressPoint = [x, y, widget.valueFunc()];
        widget.updateGroup();
    }
}

// The coloured track beside a slider's knob: seven 1-pixel lines side by side from (x, y),
// `length` long, down the slider when `vertical`, else across it.
function paintSliderTrack(p, x, y, length, vertical, alpha) {
    for (var i = 0; i < 7; i++) {
        p.setColor(::sliderTrackColors[i], alpha);
        if (vertical)
            p.rect(x + i, y, 1, length);
        else
            p.rect(x, y + i, length, 1);
        p.fill();
    }
}


// TinySlider: a vertical fader over the panel background: the knob image and, when
// drawTrack, a coloured track below it. Drawn straight onto the screen (no cache image).
class TinySlider extends Widget {
    dvalue = 0.95;         // the value when no parameter is bound
    valueRange = null;     // [value at the bottom, value at the top]
    drawTrack = true;
    lastPaintedValue = null;
    pressPoint = null;     // [x, y, value] while dragging
    valueFunc = null;
    defaultFunc = null;
    sliderLabel = null;    // a label that goes with the slider
    paramName = null;      // the bound parameter's id
    Xalpha = 0.0;          // hover glow, 0 to 0.1
    updateAlso = null;     // widgets repainted with this one
    editBox = null;        // the slider's ParamEditBox

    constructor(par) {
        ::Widget.constructor(par);
        valueRange = [0.0, 1.0];
        updateAlso = [];
        valueFunc = ::panelValue;
        defaultFunc = ::panelDefault;
        setSize(21, 118);
        isCached = false;
        enablePoll();
    }

    function destroy() {
        if (sliderLabel != null)
            sliderLabel.destroy();
        ::Widget.destroy();
    }

    function updateGroup() {
        update();
        if (editBox != null)
            editBox.updateFromSlider();
        foreach (widget in updateAlso)
            widget.update();
    }

    // Odd ticks step the glow; every fourth tick the value is polled.
    function tick() {
        if (!_visible)
            return;
        if (::frameCounter & 1) {
            var target = pressPoint != null || isHovered ? 0.1 : 0.0;
            if (Xalpha != target)
                ::stepGlow(this, target, 0.3);
        } else if ((::frameCounter & 3) == 2 && valueFunc() != lastPaintedValue) {
            update();
            if (editBox != null)
                editBox.updateFromSlider();
        }
    }

    function paint(p) {
        var value = valueFunc();
        var low = valueRange[0];
        var high = valueRange[1];
        var v = (h - 16) * (value - low) / (high - low);
        var glow = Xalpha > 0.001;
        var glowAlpha = (Xalpha * 255).tointeger();
        if (glow) {
            p.push();
            p.operator = ::Painter.ADD;
            p.setColor(0xFFFFFF, (glowAlpha * 0.3).tointeger());
            p.rect(7, 0, 7, h - 3);
            p.fill();
            p.pop();
        }
        if (drawTrack) {
            ::paintSliderTrack(p, 7, h - 3 - v, v, true, 255);
            if (glow) {
                p.push();
                p.operator = ::Painter.ADD;
                ::paintSliderTrack(p, 7, h - 3 - v, v, true, glowAlpha);
                p.pop();
            }
        }
        var knobY = (h - 16 - v).tointeger();
        p.drawImage(::imgHandleV, 0, knobY);
        if (glow) {
            p.push();
            p.operator = ::Painter.ADD;
            p.drawImageWithAlpha(::imgHandleV, 0, knobY, Xalpha * 1.5);
            p.pop();
        }
        lastPaintedValue = value;
    }

    function mouseDown(x, y, b) {
        if (pressPoint != null)
            return false;
        pressPoint = [x, y, valueFunc()];
        ::panelGesture(this, true);
        update();
        return true;
    }

    // Any movement over the slider makes it the wheel's target.
    function mouseMove(x, y) {
        ::wheelFocus = this;
        if (pressPoint == null)
            return false;
        ::dragValue(this, x, y, false, h - 16, valueRange[0], valueRange[1]);
        return true;
    }

    function mouseUp(x, y, b) {
        if (pressPoint != null)
            ::panelGesture(this, false);
        pressPoint = null;
        update();
        return true;
    }

    function mouseEnter() {
        update();
    }

    function mouseExit() {
        update();
    }

    function mouseDoubleClick(x, y, b) {
        valueFunc(defaultFunc());
        updateGroup();
        return true;
    }

    // One unit of the wheel moves the value like one pixel of drag.
    function mouseWheel(x, y, axis, distance) {
        if (axis == 1 && pressPoint == null) {
            pressPoint = [0, 0, valueFunc()];
            mouseMove(0, -distance);
            pressPoint = null;
            updateGroup();
        }
        return true;
    }
}


// TinySliderH: the horizontal fader, with a cache image of its own. The track runs from the
// left end to the knob.
class TinySliderH extends Widget {
    dvalue = 0.95;
    valueRange = null;
    drawTrack = true;
    lastPaintedValue = null;
    pressPoint = null;
    valueFunc = null;
    defaultFunc = null;
    sliderLabel = null;
    paramName = null;
    Xalpha = 0.0;
    updateAlso = null;
    editBox = null;

    constructor(par) {
        ::Widget.constructor(par);
        valueRange = [0.0, 1.0];
        updateAlso = [];
        valueFunc = ::panelValue;
        defaultFunc = ::panelDefault;
        setSize(152, 33);
        enablePoll();
    }

    function updateGroup() {
        update();
        if (editBox != null)
            editBox.updateFromSlider();
        foreach (widget in updateAlso)
            widget.update();
    }

    function tick() {
        if (!_visible)
            return;
        if (::frameCounter & 1) {
            var target = pressPoint != null || isHovered ? 0.08 : 0.0;
            if (Xalpha != target)
                ::stepGlow(this, target, 0.2);
        } else if ((::frameCounter & 3) == 2 && valueFunc() != lastPaintedValue) {
            update();
            if (editBox != null)
                editBox.updateFromSlider();
        }
    }

    function paint(p) {
        var value = valueFunc();
        var low = valueRange[0];
        var high = valueRange[1];
        var v = (w - 12) * (value - low) / (high - low);
        var glow = Xalpha > 0.001;
        if (drawTrack) {
            ::paintSliderTrack(p, 0, 6, v, false, 255);
            if (glow) {
                p.push();
                p.operator = ::Painter.ADD;
                ::paintSliderTrack(p, 0, 6, v, false, (Xalpha * 255).tointeger());
                p.pop();
            }
        }
        var knobX = v.tointeger() - 3;
        p.drawImage(::imgHandleH, knobX, 0);
        if (glow) {
            p.push();
            p.operator = ::Painter.ADD;
            p.drawImageWithAlpha(::imgHandleH, knobX, 0, Xalpha * 1.5);
            p.pop();
        }
        lastPaintedValue = value;
    }

    function mouseDown(x, y, b) {
        if (pressPoint != null)
            return false;
        pressPoint = [x, y, valueFunc()];
        ::panelGesture(this, true);
        update();
        return true;
    }

    function mouseMove(x, y) {
        ::wheelFocus = this;
        if (pressPoint == null)
            return false;
        ::dragValue(this, x, y, true, w - 12, valueRange[0], valueRange[1]);
        return true;
    }

    function mouseUp(x, y, b) {
        if (pressPoint != null)
            ::panelGesture(this, false);
        pressPoint = null;
        update();
        return true;
    }

    function mouseEnter() {
        update();
    }

    function mouseExit() {
        update();
    }

    function mouseDoubleClick(x, y, b) {
        valueFunc(defaultFunc());
        updateGroup();
        return true;
    }

    // The wheel moves the value like a drag to the right by its distance (upward: larger).
    function mouseWheel(x, y, axis, distance) {
        if (axis == 1 && pressPoint == null) {
            pressPoint = [0, 0, valueFunc()];
            mouseMove(distance, 0);
            pressPoint = null;
            updateGroup();
        }
        return true;
    }
}


// CurveDisplay: the response curve y = 1 - t^(4·value²) of a curve parameter, drawn over the
// panel background. A horizontal drag of 200 pixels spans the whole range.
class CurveDisplay extends Widget {
    valueFunc = null;
    paramName = null;
    pressPoint = null;
    updateAlso = null;
    oldValue = 0.0;        // the value drawn last
    Xalpha = 0.0;

    constructor(par) {
        ::Widget.constructor(par);
        updateAlso = [];
        valueFunc = ::panelValue;
        setSize(55, 53);
        enablePoll();
    }

    function updateGroup() {
        update();
        foreach (widget in updateAlso)
            widget.update();
    }

    function tick() {
        if (!_visible)
            return;
        if (::frameCounter & 1) {
            var target = pressPoint != null || isHovered ? 0.08 : 0.0;
            if (Xalpha != target)
                ::stepGlow(this, target, 0.2);
        } else if ((::frameCounter & 3) == 2 && valueFunc() != oldValue) {
            update();
        }
    }

    // The curve is sampled twice as densely near its ends, where it bends most.
    function paint(p) {
        paintBackground(p);
        var value = valueFunc();
        var e = 4 * value * value;
        var first = true;
        for (var t = 0.001; t <= 1.01; t += (t < 0.2 || t > 0.8) ? 1.0 / h : 2.0 / h) {
            var px = t * (w + 2.5) - 2;
            var py = (1 - ::pow(t, e)) * (h - 1) + 0.5;
            if (first)
                p.moveTo(px, py);
            else
                p.lineTo(px, py);
            first = false;
        }
        p.lineWidth = 4;
        p.setColor(0xFFFFFF, 128);
        p.strokePreserve();
        p.lineWidth = 1;
        p.setColor(0x3B98EA);
        p.stroke();
        oldValue = value;
    }

    function mouseDown(x, y, b) {
        if (pressPoint != null)
            return false;
        pressPoint = [x, y, valueFunc()];
        ::panelGesture(this, true);
        update();
        return true;
    }

    function mouseMove(x, y) {
        ::wheelFocus = this;
        if (pressPoint == null)
            return false;
        ::dragValue(this, x, y, true, 200, 0.0, 1.0);
        return true;
    }

    function mouseUp(x, y, b) {
        if (pressPoint != null)
            ::panelGesture(this, false);
        pressPoint = null;
        update();
        return true;
    }

    function mouseEnter() {
        update();
    }

    function mouseExit() {
        update();
    }

    function mouseDoubleClick(x, y, b) {
        valueFunc(::panelDefault.call(this));
        updateGroup();
        return true;
    }

    // As the horizontal slider's wheel.
    function mouseWheel(x, y, axis, distance) {
        if (axis == 1 && pressPoint == null) {
            pressPoint = [0, 0, valueFunc()];
            mouseMove(distance, 0);
            pressPoint = null;
            update();
        }
        return true;
    }
}


// EditBox2: a one-line text field. A click gives it the keyboard (and the host's modal
// state) and every mouse event until Enter or Escape, when their handlers agree, or a click
// outside it; that click also goes on to the widget under it. Callbacks: clickFunc on the
// focusing click, enterFunc and escapeFunc (true: give up the focus), changeFunc after every
// change of the text, exitFunc when the focus ends.
class EditBox2 extends Widget {
    static dummyImage = ::Image(::Image.RGB24, 640, 480); // the surface texts are measured on

    _text = "";            // read and written as the property `text`
    emptyText = "";        // hint shown while empty and not focused
    exitFunc = null;
    clickFunc = null;
    enterFunc = null;
    escapeFunc = null;
    changeFunc = null;
    disableChars = null;   // characters refused when typed
    enableChars = null;    // the only characters accepted when typed
    font = null;           // [face, style, size]
    colors = null;         // [background, text, selection, caret, border]; see paint
    textAlign = null;      // [x, y]: x places a text that fits (0 left .. 1 right)
    offsets = null;        // offsets[k]: width of the first k characters
    selection = null;      // [anchor, signed length]; the caret is anchor + length
    scroll = 0;            // horizontal scroll, never above 0
    centerText = false;    // centre the text whatever textAlign says
    xpad = 4;              // text inset from the left
    ypad = 2;              // baseline distance from the bottom
    blinkCounter = 0;
    dragFrom = null;       // while the button is held: the character position of the press

    constructor(par) {
        ::Widget.constructor(par);
        exitFunc = function(field) {};
        clickFunc = function(field) {};
        enterFunc = function(field) {
            return true;
        };
        escapeFunc = function(field) {
            return true;
        };
        changeFunc = function(field) {
            return true;
        };
        font = ["ZerkaFont", "", 10];
        colors = [null, 0, 0xDDDDFF, 0, null];
        textAlign = [0.0, 0.5];
        offsets = [0];
        selection = [0, 0];
        blocksMouse = true;
        setSize(200, 14);
    }

    // -- text and selection

    function text_changed() {
        updateOffsets();
        update();
        changeFunc(this);
    }

    function setText(str) {
        selection = [0, 0];
        text = str;
    }

    function selectAll() {
        selection = [0, _text.len()];
        update();
    }

    function selectNone() {
        selection = [selection[0], 0];
        update();
    }

    // [start, end, caret], each within the text.
    function sel() {
        var len = _text.len();
        var anchor = ::clamp(selection[0], 0, len);
        var caret = ::clamp(selection[0] + selection[1], 0, len);
        return anchor < caret ? [anchor, caret, caret] : [caret, anchor, caret];
    }

    function selectedText() {
        var s = sel();
        return _text.slice(s[0], s[1]);
    }

    function wipeSelection() {
        var s = sel();
        selection = [s[0], 0];
        text = _text.slice(0, s[0]) + _text.slice(s[1]);
    }

    // Replaces the selection with str and puts the caret after it.
    function insertText(str) {
        var s = sel();
        selection = [s[0] + str.len(), 0];
        text = _text.slice(0, s[0]) + str + _text.slice(s[1]);
    }

    function copy() {
        ::editClipboard = selectedText();
    }

    function cut() {
        copy();
        wipeSelection();
    }

    function paste() {
        if (::editClipboard != "")
            insertText(::editClipboard);
    }

    // Removes the one character at position i.
    function removeCharAt(i) {
        selection = [i, 0];
        text = _text.slice(0, i) + _text.slice(i + 1);
    }

    // -- geometry of the text

    function updateOffsets() {
        var mp = ::Painter(dummyImage);
        mp.setFont(font[0], font[1], font[2]);
        offsets = [0];
        for (var k = 1; k <= _text.len(); k++)
            offsets.push(mp.textSize(_text.slice(0, k))[0]);
        mp.destroy();
    }

    // How far a text that fits is moved right by its alignment.
    function alignPadding() {
        var room = w - 2 * xpad;
        var width = offsets.top();
        if (width >= room)
            return 0;
        return (room - width) * (centerText ? 0.5 : textAlign[0]);
    }

    // The character boundary before the character under x; past the end, the text's length.
    function findPos(x) {
        var left = xpad + alignPadding() + scroll;
        for (var k = 1; k < offsets.len(); k++) {
            if (x < offsets[k] + left)
                return k - 1;
        }
        return _text.len();
    }

    // -- focus

    function isFocused() {
        return ::keyboardGrabber == this;
    }

    function focus() {
        grabMouse();
        enablePoll();
        ::setModal(true);
        ::keyboardGrabber = this;
        blinkCounter = 0;
    }

    function endFocus() {
        ::keyboardGrabber = null;
        while (hasGrab > 0)
            releaseMouse();
        disablePoll();
        ::setModal(false);
        update();
        exitFunc(this);
    }

    // The caret blinks with a period of 64 ticks.
    function tick() {
        blinkCounter++;
        if ((blinkCounter & 31) == 0)
            update();
    }

    // -- mouse

    function mouseDown(x, y, b) {
        if (!contains(x, y)) {
            if (hasGrab > 0) {
                endFocus();
                ::mouseDown(x + globalX(), y + globalY(), b);
            }
            return false;
        }
        var pos = findPos(x);
        if (::modifiers & ::Key.MODIFIER_SHIFT)
            selection = [selection[0], pos - selection[0]];
        else
            selection = [pos, 0];
        if (hasGrab == 0) {
            focus();
            clickFunc(this);
        }
        dragFrom = findPos(x); // clickFunc may have changed the text
        update();
        return true;
    }

    // Dragging with the button held extends the selection, from the first movement onto
    // another character on, so that the small movements of a click keep what it selected.
    function mouseMove(x, y) {
        if (dragFrom == null || hasGrab == 0)
            return true;
        var pos = findPos(x);
        if (pos == dragFrom)
            return true;
        dragFrom = -1; // moved off: every position counts from now on
        selection = [selection[0], pos - selection[0]];
        update();
        return true;
    }

    function mouseUp(x, y, b) {
        dragFrom = null;
        return true;
    }

    // -- keys and typed text

    function keyDown(name) {
        blinkCounter = 0;
        var control = (::modifiers & ::Key.MODIFIER_CONTROL) != 0;
        var shift = (::modifiers & ::Key.MODIFIER_SHIFT) != 0;
        var s = sel();
        var len = _text.len();
        var anchor = ::clamp(selection[0], 0, len);
        switch (name) {
        case "A":
            if (!control)
                return false;
            selectAll();
            break;
        case "C":
            if (!control || s[0] == s[1])
                return false;
            copy();
            break;
        case "X":
            if (!control)
                return false;
            cut();
            break;
        case "V":
            if (!control)
                return false;
            paste();
            break;
        case "backspace":
            if (s[0] != s[1])
                wipeSelection();
            else if (anchor > 0)
                removeCharAt(anchor - 1);
            break;
        case "insert":
            if (control)
                copy();
            else if (shift)
                paste();
            else
                return false;
            break;
        case "delete":
            if (shift)
                cut();
            else if (s[0] != s[1])
                wipeSelection();
            else if (anchor < len)
                removeCharAt(anchor);
            break;
        case "return":
        case "enter":
            if (enterFunc(this))
                endFocus();
            break;
        case "escape":
            if (escapeFunc(this))
                endFocus();
            break;
        case "left":
        case "right":
            var caret = s[2] + (name == "left" ? -1 : 1);
            caret = ::clamp(caret, 0, len);
            if (shift)
                selection = [anchor, caret - anchor];
            else
                selection = [caret, 0];
            break;
        case "home":
        case "end":
            var target = name == "home" ? 0 : len;
            if (shift)
                selection = [anchor, target - anchor];
            else
                selection = [target, 0];
            break;
        default:
            return false;
        }
        update();
        return true;
    }

    // Typed text arrives one character at a time. Control characters are refused, and so
    // are the bytes of characters beyond ASCII (the VM's characters are signed bytes).
    function textInput(str) {
        if (str.len() == 0)
            return true;
        if (str.len() > 1) {
            var taken = false;
            foreach (c in str) {
                if (textInput(c.tochar()))
                    taken = true;
            }
            return taken;
        }
        if (str[0] < 32)
            return false;
        if (enableChars != null && enableChars.find(str) == null)
            return false;
        if (disableChars != null && disableChars.find(str) != null)
            return false;
        insertText(str);
        return true;
    }

    // -- drawing

    // colors[0], the background: null draws the screen under a cached field (nothing under
    // an uncached one), "bkg" the panel's background image, a colour fills the box (and
    // colors[4], when set, outlines it).
    function paint(p) {
        p.setFont(font[0], font[1], font[2]);
        var background = colors[0];
        if (background == null) {
            paintBackground(p);
        } else if (background == "bkg") {
            p.drawImageRect(::imgBackground, 0, 0, w, h, globalX(), globalY());
        } else {
            p.rect(0, 0, w, h);
            p.setColor(background);
            p.fill();
            if (colors[4] != null) {
                p.lineWidth = 1;
                p.recti(0, 0, w, h);
                p.setColor(colors[4]);
                p.stroke();
            }
        }

        // Scrolled so that the caret is in view and no room is left after the text's end.
        var s = sel();
        var right = w - xpad;
        var caretX = offsets[s[2]];
        var endX = offsets.top();
        if (caretX + xpad + scroll > right)
            scroll = right - (caretX + xpad);
        if (caretX + scroll < 0)
            scroll = -caretX;
        if (endX + xpad + scroll < right)
            scroll = right - (endX + xpad);
        if (scroll > 0)
            scroll = 0;

        var left = scroll + xpad + alignPadding();
        var focused = isFocused();
        if (focused && s[0] != s[1]) {
            p.rect(left + offsets[s[0]], 1, offsets[s[1]] - offsets[s[0]], h - 2);
            p.setColor(colors[2]);
            p.fill();
        }
        if (_text != "") {
            var baseline = h - ypad;
            p.setColor(0xFFFFFF, 96);
            p.drawText(left - 1, baseline - 1, _text);
            p.drawText(left + 1, baseline - 1, _text);
            p.drawText(left - 1, baseline + 1, _text);
            p.drawText(left + 1, baseline + 1, _text);
            p.setColor(colors[1]);
            p.drawText(left, baseline, _text);
        }
        if (focused && ((blinkCounter >> 5) & 1) == 0) {
            p.rect((left + caretX).tointeger(), 0, 1, h);
            p.setColor(colors[3]);
            p.fill();
        }
        if (_text == "" && emptyText != "" && !focused) {
            p.setColor(0xD1EDFF, 150);
            p.drawText(4, h - 3, emptyText);
        }
    }
}


// ParamEditBox: the text field of a slider: it shows the parameter's text (without its unit,
// where cutText says so) and, once clicked, its value for typing; Enter hands the typed text
// to the instrument, which parses it. The shown text follows the parameter every fourth tick.
class ParamEditBox extends EditBox2 {
    sliderWidget = null;
    tick2func = null;   // the polling function
    cutText = true;     // drop the unit from the shown text

    constructor(par, slider) {
        ::EditBox2.constructor(par);
        sliderWidget = slider;
        slider.editBox = this;
        textAlign = [0.5, 0.5];
        font = ["ZerkaFont", "", 9];
        ypad = 3;
        colors = ["bkg", ::COLOR_DARKBLUE, ::Color(::COLOR_DARKBLUE, 64), ::COLOR_DARKBLUE, null];
        disableChars = "*?\":<>|";
        setGeometry(slider.x - 5, slider.y - 17, 31, 14);
        clickFunc = function(field) {
            setText(::getParamToEdit(paramIndex()));
            selectAll();
        };
        enterFunc = function(field) {
            ::setParamFromEdit(paramIndex(), _text);
            sliderWidget.update();
            return true;
        };
        var self = this;
        tick2func = function():(self) {
            if ((::frameCounter & 3) == 2)
                self.refreshText();
        };
        ::enablePoll(tick2func);
    }

    // The polling function holds the field; dropping it and the link to the slider lets a
    // field that leaves the tree be freed at once.
    function destroy() {
        ::disablePoll(tick2func);
        tick2func = null;
        if (sliderWidget != null && sliderWidget.editBox == this)
            sliderWidget.editBox = null;
        sliderWidget = null;
        ::EditBox2.destroy();
    }

    function paramIndex() {
        return ::getParamIndexFromId(sliderWidget.paramName);
    }

    // Shows the parameter's current text unless the field is being typed into.
    function refreshText() {
        if (::keyboardGrabber == this)
            return;
        var shown = processText(::getParamString(paramIndex()));
        if (shown != _text)
            setText(shown);
    }

    function updateFromSlider() {
        refreshText();
        update();
    }

    // The parameter's text as shown: without its unit where cutText says so, except that the
    // curves keep their "%" and the drive its "dB".
    function processText(s) {
        if (s == null || s.len() < 3 || !cutText)
            return s;
        var n = s.len();
        var last = s[n - 1];
        if (last == '%') {
            if (sliderWidget == ::slDynamics || sliderWidget == ::slDrive)
                return s;
            return s.slice(0, n - 3);
        }
        if (last == 'B' && s[n - 2] == 'd')
            return sliderWidget == ::slDriveAmount ? s : s.slice(0, n - 2);
        if (last == 's' && s[n - 2] == 'm')
            return s.slice(0, n - 2);
        return s;
    }
}


// MenuBox: a menu button over the panel background, which carries its look; the button only
// shows a soft outline while hovered or open. A press opens a PopMenu of `list` below it, and
// the chosen row's index goes to valueFunc. With an empty list the press itself calls
// valueFunc(0), at the next tick. prePopupFunc runs first and may refuse the press.
class MenuBox extends Widget {
    menu = null;          // the open PopMenu
    list = null;          // item texts
    title = "";
    valueFunc = null;
    prePopupFunc = null;
    noShow = false;       // no hover look until the pointer leaves

    constructor(par, list) {
        ::Widget.constructor(par);
        this.list = list;
        var chosen = [0];
        valueFunc = function(...):(chosen) {
            if (vargc > 0)
                chosen[0] = vargv[0];
            return chosen[0];
        };
        prePopupFunc = function(box) {
            return true;
        };
        isOpaque = true;
        setSize(75, 18);
    }

    function paint(p) {
        paintBackground(p);
        if (noShow)
            return;
        if (isHovered || menu != null)
            ::paintSoftButton(p, "", "", menu != null, 0, 0, w, h, 0, 3);
    }

    function mouseEnter() {
        update();
    }

    function mouseExit() {
        noShow = false;
        update();
    }

    // The menu opens under the button and takes the mouse. The button steps aside for a tick
    // and then hands the same press (and the pointer's position) to the menu through the
    // root, so that a press held and dragged onto a row chooses it on release.
    function mouseDown(x, y, b) {
        noShow = false;
        if (!prePopupFunc(this))
            return false;
        var self = this;
        if (list.len() == 0) {
            ::executeLater(function():(self) {
                self.valueFunc(0);
            });
            return false;
        }
        var m = ::PopMenu(::mainWidget);
        m.itemH = 15;
        m.fontSize = 10;
        m.setSize(120, m.h);
        m.initList(list);
        m.oldItem = 0;
        m.oldItemTitle = title;
        var mx = globalX() + 1;
        var right = ::mainWidget.w - 2;
        if (mx + m.w > right)
            mx = right - m.w;
        m.moveTo(mx, globalY() + 2 * h - 19);
        m.onSelect = function(obj, index):(self) {
            self.valueFunc(index);
            self.closeMenu();
        };
        m.onCancel = function(obj):(self) {
            self.closeMenu();
        };
        menu = m;
        update();

        enabled = false;
        var sx = x + globalX();
        var sy = y + globalY();
        ::executeLater(function():(self, sx, sy, b) {
            self.enabled = true;
            ::mouseDown(sx, sy, b);
            ::mouseMove(sx, sy);
        });
        return false;
    }

    function mouseUp(x, y, b) {
        return list.len() == 0;
    }

    // The menu fades out; it leaves the tree at the next tick.
    function closeMenu() {
        if (menu == null)
            return;
        ::fadeoutRect(menu.x - 3, menu.y - 3, menu.w + 6, menu.h + 6, 0.5);
        menu.destroyLater();
        menu = null;
        update();
    }
}


// PopMenuBkg: the shadow and blue frame around a PopMenu, 3 pixels larger on every side.
class PopMenuBkg extends Widget {
    constructor(par) {
        ::Widget.constructor(par);
        enabled = false;
    }

    function paint(p) {
        p.lineWidth = 1;
        p.moveTo(w - 0.5, 4);
        p.lineTo(w - 0.5, h);
        p.moveTo(4, h - 0.5);
        p.lineTo(w, h - 0.5);
        p.setColor(0x002040, 32);
        p.stroke();
        p.moveTo(w - 1.5, 3);
        p.lineTo(w - 1.5, h - 1);
        p.moveTo(3, h - 1.5);
        p.lineTo(w - 1, h - 1.5);
        p.setColor(0x002040, 64);
        p.stroke();
        p.recti(2, 2, w - 4, h - 4);
        p.setColor(0x4298EA, 164);
        p.stroke();
    }
}


// PopMenu: a pop-up list of texts over a frosted copy of what lies beneath. It takes every
// mouse event while it is open. A row is chosen by releasing the button on it; the release of
// the press that opened the menu does not count unless the pointer has moved on (see
// clickGuard). A release or, after the first release, a press outside the list cancels.
// Items that begin with "!" are shown dimmed, without the "!", and cannot be chosen.
class PopMenu extends Widget {
    list = null;
    onSelect = null;      // (menu, index)
    onCancel = null;      // (menu)
    currentItem = -1;     // hovered row
    oldItem = -1;         // row of the current value
    itemH = 17;           // row height
    fontSize = 11;
    img = null;           // the screen under the menu at blurFactor scale
    img2 = null;          // that copy at full size: a blurred copy
    blurFactor = 0.5;
    maxWidth = 0;         // the widest row found by the last paint
    oldItemTitle = "";
    bkgWidget = null;
    allowClick = true;    // false: a release chooses at once
    frameCounter1 = 0;    // the tick of opening
    frameMousePos = null; // the pointer's position at opening
    clickEnabled = false; // set by the first release

    constructor(par) {
        ::Widget.constructor(par);
        frameCounter1 = ::frameCounter;
        frameMousePos = [::mousePosX, ::mousePosY];
        list = ["1/2", "3/4", "5/6", "7/8"];
        onSelect = function(menu, index) {};
        onCancel = function(menu) {};
        setSize(50, 100);
        isCached = false;
        bkgWidget = ::PopMenuBkg(par);
        bkgWidget._visible = false;
        grabMouse();
    }

    function initList(list) {
        this.list = list;
        setSize(w, list.len() * itemH + 2);
    }

    // Sizes the menu to its widest row.
    function autoWidth() {
        var scratch = ::Image(::Image.ARGB32, 10, 10);
        var sp = ::Painter(scratch);
        paint(sp);
        sp.destroy();
        setSize(maxWidth.tointeger(), h);
    }

    function destroy() {
        while (hasGrab > 0)
            releaseMouse();
        bkgWidget.destroy();
        ::Widget.destroy();
    }

    // For 30 ticks after opening, releases do not choose, so that the press that opened the
    // menu is not taken for a choice; moving the pointer more than 5 pixels ends that at once.
    function clickGuard() {
        return allowClick && ::frameCounter - frameCounter1 <= 30;
    }

    function rowAt(x, y) {
        return contains(x, y) ? y / itemH : -1;
    }

    function mouseMove(x, y) {
        if (::frameCounter - frameCounter1 < 30 &&
            ::abs(::mousePosX - frameMousePos[0]) + ::abs(::mousePosY - frameMousePos[1]) > 5)
            frameCounter1 -= 100;
        var row = rowAt(x, y);
        if (row != currentItem) {
            currentItem = row;
            update();
        }
        return true;
    }

    function mouseUp(x, y, b) {
        clickEnabled = true;
        var row = rowAt(x, y);
        if (row >= 0 && row < list.len()) {
            if (list[row][0] != '!' && !clickGuard())
                onSelect(this, row);
            return true;
        }
        if (!clickGuard()) {
            onCancel(this);
            destroy();
        }
        return row >= 0;
    }

    // A press outside the list after the first release closes the menu and goes on, at the
    // next tick, to the widget under the pointer.
    function mouseDown(x, y, b) {
        if (!clickEnabled || hasGrab == 0 || contains(x, y))
            return false;
        var self = this;
        var sx = x + globalX();
        var sy = y + globalY();
        ::executeLater(function():(self, sx, sy, b) {
            if (self.par == null)
                return; // a release outside has closed the menu already: the press is over
            self.onCancel(self);
            self.destroy();
            ::lastClickFrame = -1000;
            ::mouseDown(sx, sy, b);
        });
        return true;
    }

    // Frosted rows over a blurred copy of the screen beneath, with thin gradient edges; the
    // hovered row in blue. Also keeps the shadow frame in place around the menu.
    function paint(p) {
        var gx = globalX();
        var gy = globalY();
        if (bkgWidget.x != x - 3 || bkgWidget.y != y - 3 || bkgWidget.w != w + 6 ||
            bkgWidget.h != h + 6)
            bkgWidget.setGeometry(x - 3, y - 3, w + 6, h + 6);
        if (!bkgWidget._visible)
            bkgWidget.visible = true;

        var iw = (w * blurFactor + 1).tointeger();
        var ih = (h * blurFactor + 1).tointeger();
        if (img == null || img.width != iw || img.height != ih)
            img = ::Image(::Image.RGB24, iw, ih);
        var ip = ::Painter(img);
        ip.scale(blurFactor, blurFactor);
        ip.drawImage(::screen, -gx, -gy);
        ip.destroy();
        if (img2 == null || img2.width != w || img2.height != h)
            img2 = ::Image(::Image.RGB24, w, h);
        ip = ::Painter(img2);
        ip.scale(1.0 / blurFactor, 1.0 / blurFactor);
        ip.drawImage(img, 0, 0);
        ip.destroy();

        var grad1 = ::Pattern();
        grad1.createLinear(0, 0, w, 0);
        grad1.addColor(0.0, 0x6AD1EE, 90);
        grad1.addColor(0.25, 0xEEEEEE, 60);
        grad1.addColor(0.5, 0xFFFFFF, 40);
        grad1.addColor(0.75, 0xEEEEEE, 60);
        grad1.addColor(1.0, 0xEEC26A, 90);
        var grad2 = ::Pattern();
        grad2.createLinear(0, 0, w, 0);
        grad2.addColor(0.0, 0x1F75C6, 192);
        grad2.addColor(0.25, 0x1F75C6, 160);
        grad2.addColor(0.5, 0x1F75C6, 192);
        grad2.addColor(1.0, 0x1F75C6, 192);

        // Every row, the top and bottom edges included, shows the blurred copy under white.
        p.drawImage(img2, 0, 0);
        p.rect(0, 0, w, h);
        p.setColor(0xFFFFFF, 200);
        p.fill();
        p.rect(0, 0, w, 1);
        p.rect(0, h - 1, w, 1);
        p.setPattern(grad1);
        p.fill();

        p.setFont("ifont", "", fontSize);
        maxWidth = 0;
        for (var i = 0; i < list.len(); i++) {
            var rowY = 1 + i * itemH;
            var item = list[i];
            var dimmed = item.len() > 0 && item[0] == '!';
            if (dimmed)
                item = item.slice(1);
            item = ::printableText(item);
            if (i == currentItem) {
                p.rect(0, rowY, w, itemH);
                p.setPattern(grad2);
                p.fill();
            }
            p.setColor(i == currentItem ? 0xFFFFFF : 0x4298EA, dimmed ? 80 : 255);
            p.drawTextRectPos(item, 14, rowY, w - 24, itemH, 0, 0.5);
            var width = 24 + p.textSize(item)[0];
            if (width > maxWidth)
                maxWidth = width;
        }
        p.rect(0, 1, 1, h - 2);
        p.rect(w - 1, 1, 1, h - 2);
        p.setPattern(grad1);
        p.fill();
    }
}


// A text as it can be drawn: every byte that is not part of a well-formed UTF-8 character
// becomes "?". Preset names come from file names, which may be in another encoding, and a
// text that is not UTF-8 would stop the painter that draws it from drawing anything more.
function printableText(text) {
    var n = text.len();
    var i = 0;
    while (i < n && text[i] >= 0)
        i++;
    if (i == n)
        return text; // ASCII
    var out = text.slice(0, i);
    while (i < n) {
        var length = ::utf8CharLength(text, i);
        out += length > 0 ? text.slice(i, i + length) : "?";
        i += length > 0 ? length : 1;
    }
    return out;
}

// The length of the well-formed UTF-8 character at text[i], 0 when there is none: no stray
// or missing continuation bytes, overlong forms, surrogates or code points above U+10FFFF.
function utf8CharLength(text, i) {
    var c = text[i] & 0xFF;
    if (c < 0x80)
        return 1;
    var length = 0;
    if (c >= 0xC2 && c < 0xE0)
        length = 2;
    else if (c >= 0xE0 && c < 0xF0)
        length = 3;
    else if (c >= 0xF0 && c < 0xF5)
        length = 4;
    if (length == 0 || i + length > text.len())
        return 0;
    for (var k = 1; k < length; k++) {
        if ((text[i + k] & 0xC0) != 0x80)
            return 0;
    }
    var c1 = text[i + 1] & 0xFF;
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 >= 0x90))
        return 0;
    return length;
}


// ModalFadeout: the panel's own fade, in force in place of the toolkit's. A snapshot of the
// screen, taken when the fade is made, is drawn over everything and fades out every other
// tick, then the fade removes itself. fadeoutRect limits it to a rectangle: the snapshot is
// drawn at minus the fade's position, so only that part of it shows.
class ModalFadeout extends Widget {
    image = null;  // the snapshot
    fader = 1.0;   // its opacity
    factor = 0.7;  // the opacity's factor per tick

    constructor(factor = 0.7) {
        ::Widget.constructor(::mainWidget);
        this.factor = factor;
        image = ::Image(::Image.RGB24, ::screen.width, ::screen.height);
        var sp = ::Painter(image);
        sp.drawImage(::screen, 0, 0);
        sp.destroy();
        setGeometry(0, 0, ::mainWidget.w, ::mainWidget.h);
        enablePoll();
        enabled = false;
        isCached = false;
    }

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

function fadeoutRect(x, y, w, h, factor = 0.7) {
    var fade = ::ModalFadeout(factor);
    fade.setGeometry(x, y, w, h);
    return fade;
}


// Opens a context menu at (x, y) in par. Each action is a text, shown and doing nothing, or
// [text, function]: choosing it calls the function with par as `this` and the action, and a
// true answer closes the menu. The menu stays inside the screen.
function popupMenu(par, x, y, actions) {
    var menu = ::PopMenu(::mainWidget);
    menu.itemH = 15;
    menu.fontSize = 10;
    menu.setSize(120, menu.h);
    var texts = [];
    foreach (action in actions)
        texts.push(typeof action == "array" ? action[0] : action);
    menu.initList(texts);
    menu.autoWidth();
    var main = ::mainWidget;
    var mx = par.globalX() + x;
    var my = par.globalY() + y;
    if (mx + menu.w > main.w)
        mx = main.w - menu.w;
    if (my + menu.h > main.h)
        my = main.h - menu.h;
    menu.moveTo(mx, my);
    menu.onSelect = function(obj, index):(par, actions) {
        var action = actions[index];
        if (typeof action != "array" || action[1] == null)
            return false;
        if (!action[1].call(par, action))
            return false;
        ::fadeoutRect(obj.x - 3, obj.y - 3, obj.w + 6, obj.h + 6, 0.5);
        obj.destroy();
        return true;
    };
    return menu;
}


// The soft button of the menu buttons: a faint blue body (stronger when hovered) with a thin
// outline, a title on the left and a value on the right. arrowStyle 0 adds up and down
// arrows at the right end, 1 only the down arrow, anything else none. isPressed is not used.
function paintSoftButton(p, title, value, isPressed, x, y, width, height, isHovered,
                         arrowStyle = 0) {
    p.push();
    p.translate(x, y);
    var light = isHovered ? 100 : 25;
    var body = ::Pattern();
    body.createLinear(0, 0, width, 0);
    body.addColor(0.0, 0x46B4F9, light);
    body.addColor(0.5, 0xCCEFFF, light * 2);
    body.addColor(1.0, 0x46B4F9, light);
    p.roundRect(0, 1, width, height - 2, 2);
    p.setPattern(body);
    p.fill();
    p.roundRect(0.5, 1.5, width - 1, height - 3, 2);
    p.setColor(0x46B4F9, 128);
    p.lineWidth = 1;
    p.stroke();
    p.setFont("ZerkaFont", "", 10);
    p.setColor(0x3070A0);
    if (title != "")
        p.drawTextRectPos(title, 4, 0, width - 14, height - 1, 0, 0.5);
    if (value != "")
        p.drawTextRectPos(value, 4, 0, width - 14, height - 1, 1, 0.5);
    p.setColor(0x7090A0, 80);
    var ax = width - 5.5;
    if (arrowStyle == 0) {
        var ay = (height / 2).tointeger() - 0.5;
        ::fillTriangle(p, ax, ay - 3.5, ax - 2.7, ay, ax + 2.7, ay);
        ::fillTriangle(p, ax, ay + 4.5, ax - 2.7, ay + 1, ax + 2.7, ay + 1);
    } else if (arrowStyle == 1) {
        var ay = (height / 2).tointeger() - 1.5;
        ::fillTriangle(p, ax, ay + 4.5, ax - 2.7, ay + 1, ax + 2.7, ay + 1);
    }
    p.pop();
}


// FrontPresetFlash: a message in the middle of its parent (the name of a loaded preset) that
// stays for 20 ticks, then fades out and removes itself.
class FrontPresetFlash extends Widget {
    opacity = 1.0;
    text = null;
    frames = 20;   // ticks left before the fading starts

    constructor(par, text) {
        ::Widget.constructor(par);
        this.text = ::printableText(text);
        var width = (::textExtent(this.text, "ifont", 12)[0] + 60).tointeger();
        if (width < 240)
            width = 240;
        setGeometry(par.w / 2 - width / 2, par.h / 2 - 15, width, 30);
        enablePoll();
    }

    function paint(p) {
        p.roundRect(0, 0, w, h, 4);
        p.setColor(1.0, 1.0, 1.0, opacity);
        p.fill();
        var gloss = ::Pattern();
        gloss.createLinear(0, 0, 0, h);
        gloss.addColor(0.0, 1.0, 1.0, 1.0, 0.0);
        gloss.addColor(1.0, 1.0, 1.0, 1.0, 0.1 * opacity);
        p.roundRect(0, 0, w, h, 4);
        p.setPattern(gloss);
        p.fill();
        p.setColor(::COLOR_DARKBLUE, (opacity * 255).tointeger());
        p.setFont("ifont", "", 12);
        p.drawTextRect(text, 0, 0, w, h);
    }

    function tick() {
        if (frames > 0) {
            frames--;
            return;
        }
        opacity *= 0.8;
        update();
        if (opacity < 0.01)
            destroyLater();
    }
}
