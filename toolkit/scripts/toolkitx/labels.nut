// Labels: a line of text, the in-place editor that stands in for a control, an image.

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
