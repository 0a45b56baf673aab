// The panel's text fields: the one-line editor and the text field of a slider.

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
    measured = null;       // [text, font] that offsets were measured for
    maxLength = 255;       // typed and pasted text beyond this is refused (a preset's name fits)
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

    // How many characters may replace the selection before the text is full.
    function room() {
        var s = sel();
        return maxLength - (_text.len() - (s[1] - s[0]));
    }

    // Replaces the selection with str, or with as much of it as fits, and puts the caret after
    // it.
    function insertText(str) {
        var fits = room();
        if (str.len() > fits)
            str = fits > 0 ? str.slice(0, fits) : "";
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

    // Measures the prefixes from the first character that changed since the last measuring
    // (all of them after a change of font): a character typed at the end costs one measuring,
    // not one for every character before it.
    function updateOffsets() {
        var fontKey = font[0] + "|" + font[1] + "|" + font[2];
        var same = 0;
        if (measured != null && measured[1] == fontKey) {
            var old = measured[0];
            var limit = old.len() < _text.len() ? old.len() : _text.len();
            while (same < limit && old[same] == _text[same])
                same++;
        }
        offsets.resize(same + 1);
        offsets[0] = 0;
        if (same < _text.len()) {
            var mp = ::Painter(dummyImage);
            mp.setFont(font[0], font[1], font[2]);
            for (var k = same + 1; k <= _text.len(); k++)
                offsets.push(mp.textSize(_text.slice(0, k))[0]);
            mp.destroy();
        }
        measured = [_text, fontKey];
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
    // are the bytes of characters beyond ASCII (the VM's characters are signed bytes) and
    // every character once the text is full.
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
        if (str[0] < 32 || room() <= 0)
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
