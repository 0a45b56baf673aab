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
