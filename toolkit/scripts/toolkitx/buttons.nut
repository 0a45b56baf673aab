// Buttons: push, toggle, preset and image-drawn buttons.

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
