// Sliders and value boxes, and the in-place editing of their values.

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
