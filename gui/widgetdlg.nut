// The panel's modal dialogs: a message with buttons and the dialog that asks for a preset's
// name. A dialog fades in over a blurred copy of the panel and takes every click until one of
// its buttons closes it.
//
// As in the toolkit, globals, natives and root functions are named through the root table
// (::name): a plain name would first be offered to the widgets' property hooks.

modalBackgroundCounter <- 0; // open modal backgrounds; only the first one blurs the panel
COLOR_DARKBLUE <- 0x457DD0;


// ModalBackground: covers the panel behind a dialog and swallows the clicks beside it. The
// first one shows the panel softly blurred and tinted; every one draws a shadow around its
// dialog.
class ModalBackground extends Widget {
    img = null;       // the screen at half size
    blurFactor = 0.5; // scale of that copy
    dialog = null;
    mbindex = 0;      // how many backgrounds were open when this one was made

    constructor(par) {
        ::Widget.constructor(par);
        isCached = false;
        blocksMouse = true;
        mbindex = ::modalBackgroundCounter;
        ::modalBackgroundCounter++;
    }

    function destroy() {
        ::modalBackgroundCounter--;
        ::Widget.destroy();
    }

    function paint(p) {
        if (mbindex == 0) {
            paintBlurredScreen(p);
            var tint = ::Pattern();
            tint.createLinear(w, 0, 0, h);
            tint.addColor(0.0, 0x88BBFF, 64);
            tint.addColor(0.25, 0x88BBFF, 64);
            tint.addColor(0.3, 0x4499FF, 64);
            tint.addColor(0.5, 0x4499FF, 80);
            tint.addColor(0.71, 0x4499FF, 64);
            tint.addColor(0.75, 0x4499FF, 80);
            tint.addColor(1.0, 0xFFFFFF, 64);
            p.rect(0, 0, w, h);
            p.setPattern(tint);
            p.fill();
        }
        if (dialog != null) {
            p.roundRect(dialog.x - x - 2, dialog.y - y - 2, dialog.w + 4, dialog.h + 4, 6);
            p.setColor(0x000088, 32);
            p.fill();
        }
    }

    // The screen under the background, shrunk to half size and drawn back at full size.
    function paintBlurredScreen(p) {
        var iw = (w * blurFactor).tointeger();
        var ih = (h * blurFactor).tointeger();
        if (iw <= 0 || ih <= 0)
            return;
        if (img == null || img.width != iw || img.height != ih)
            img = ::Image(::Image.RGB24, iw, ih);
        var ip = ::Painter(img);
        ip.scale(blurFactor, blurFactor);
        ip.drawImage(::screen, -globalX(), -globalY());
        ip.destroy();
        p.push();
        p.scale(1.0 / blurFactor, 1.0 / blurFactor);
        p.drawImageWithAlpha(img, 0, 0, 0.8);
        p.pop();
    }
}


// ModalDialog: the body of a dialog, centred on its parent, over a ModalBackground. It fades
// in: a snapshot of the screen as it was fades out above it.
class ModalDialog extends Widget {
    background = null;

    constructor(par) {
        ::Widget.constructor(par);
        var fade = ::ModalFadeout();
        background = ::ModalBackground(par);
        background.setGeometry(0, 0, par.w, par.h);
        background.dialog = this;
        blocksMouse = true;
        setSize(400, 100);
        centerOn(par);
        raise();
        fade.raise();
    }

    // The background goes with the dialog. Forgetting it breaks the link between the two, so
    // that both are freed as soon as they leave the tree.
    function destroy() {
        if (background != null) {
            background.destroy();
            background = null;
        }
        ::Widget.destroy();
    }

    function paint(p) {
        var body = ::Pattern();
        body.createLinear(0, 0, w, h);
        body.addColor(0.0, 0xFFFFFF, 200);
        body.addColor(0.5, 0xFFFFFF, 255);
        body.addColor(1.0, 0xFFFFFF, 200);
        p.roundRect(0, 0, w, h, 5);
        p.setPattern(body);
        p.fill();
    }

    // Fades the dialog out and removes it (with its background) at the next tick.
    function close() {
        ::ModalFadeout();
        destroyLater();
    }
}


// The width of a dialog that shows `text` in `font` ([face, style, size]): the text and 20
// pixels on either side, at least 400.
function dialogWidthForText(text, font) {
    var scratch = ::Image(::Image.RGB24, 320, 240);
    var sp = ::Painter(scratch);
    sp.setFont(font[0], font[1], font[2]);
    var width = (sp.textSize(text)[0] + 40).tointeger();
    sp.destroy();
    scratch.destroy();
    return width < 400 ? 400 : width;
}

// A row of buttons of buttonWidth x 22, buttonSpacing apart, centred in the dialog at height y.
function addDialogButtons(dialog, y) {
    var n = dialog.buttons.len();
    var row = n * dialog.buttonWidth + (n - 1) * dialog.buttonSpacing;
    var left = ((dialog.w - row) / 2).tointeger();
    for (var i = 0; i < n; i++) {
        var button = ::MessageDialogButton(dialog, i);
        button.setGeometry(left + i * (dialog.buttonWidth + dialog.buttonSpacing), y,
                           dialog.buttonWidth, 22);
    }
}


// MessageDialogButton: one of a dialog's buttons; a click on it passes its index to the
// dialog's buttonPressed.
class MessageDialogButton extends Widget {
    dialog = null;
    index = 0;

    constructor(dialog, index) {
        ::Widget.constructor(dialog);
        this.dialog = dialog;
        this.index = index;
        blocksMouse = true;
        setSize(68, 22);
    }

    // Pressed while the click that began on it lasts.
    function paint(p) {
        ::paintDialogButton(p, 0, 0, w, h, dialog.buttons[index], 14, hasClickGrab > 0);
    }

    function mouseDown(x, y, b) {
        update();
        return true;
    }

    function mouseUp(x, y, b) {
        if (contains(x, y))
            dialog.buttonPressed(index);
        update();
        return true;
    }
}


// MessageDialog: a text and a row of buttons. closeFunc(index) hears which button was
// pressed; a true answer closes the dialog.
class MessageDialog extends ModalDialog {
    static textFont = ["ifont", "", 14];

    text = "";
    buttons = null;
    closeFunc = null;
    buttonWidth = 72;
    buttonSpacing = 5;

    constructor(par, text, buttons) {
        ::ModalDialog.constructor(par);
        this.text = text;
        this.buttons = buttons;
        closeFunc = function(index) {
            return true;
        };
        setSize(::dialogWidthForText(text, textFont), 100);
        centerOn(par);
        ::addDialogButtons(this, h - 40);
    }

    function buttonPressed(index) {
        if (closeFunc(index))
            close();
    }

    function paint(p) {
        ::ModalDialog.paint(p);
        p.setColor(0x0066AA);
        p.setFont(textFont[0], textFont[1], textFont[2]);
        p.drawTextRect(text, 0, 0, w, h - 40);
    }
}


// SaveDialog: asks for the name under which the instrument's current state is saved as a
// user preset. The name field has the keyboard from the start, with its text selected; Enter
// saves and Escape cancels. A preset that cannot be written keeps the dialog open behind a
// message.
class SaveDialog extends ModalDialog {
    static textFont = ["ifont", "", 14];

    text = "Save current preset as:";
    buttons = null;
    closeFunc = null;
    buttonWidth = 72;
    buttonSpacing = 5;
    editBox = null;

    constructor(par) {
        ::ModalDialog.constructor(par);
        buttons = ["Save", "Cancel"];
        closeFunc = function(index) {
            if (index != 0)
                return true;
            if (::pluginPresets.savePreset(editBox.text, ::saveState()))
                return true;
            ::messageBox("Error saving preset");
            return false;
        };
        setSize(::dialogWidthForText(text, textFont), 100);
        centerOn(par);
        ::addDialogButtons(this, h - 37);

        editBox = ::EditBox2(this);
        editBox.font = ["ifont", "", 12];
        editBox.setGeometry((w - 200) / 2, h - 60, 200, 16);
        editBox.ypad = 4;
        editBox.colors = [null, ::COLOR_DARKBLUE, ::Color(::COLOR_DARKBLUE, 64), ::COLOR_DARKBLUE,
                          null];
        editBox.isCached = false;
        editBox.text = "New Preset";
        var self = this;
        editBox.enterFunc = function(field):(self) {
            ::executeLater(function():(self) {
                self.buttonPressed(0);
            });
            return true;
        };
        editBox.escapeFunc = function(field):(self) {
            ::executeLater(function():(self) {
                self.buttonPressed(1);
            });
            return true;
        };

        // The field takes the keyboard through an ordinary click on it. The click is released
        // at once: a press left held would make the next pointer movement drag a selection.
        ::executeLater(function():(self) {
            var field = self.editBox;
            var fx = field.globalX();
            var fy = field.globalY();
            ::mouseDown(fx, fy, 1);
            ::mouseUp(fx, fy, 1);
            field.selectAll();
        });
    }

    // The field's callbacks refer to the dialog; forgetting the field frees both at once.
    function destroy() {
        ::ModalDialog.destroy();
        editBox = null;
    }

    function buttonPressed(index) {
        if (closeFunc(index))
            close();
    }

    function paint(p) {
        ::ModalDialog.paint(p);
        p.setColor(0x0066AA);
        p.setFont(textFont[0], textFont[1], textFont[2]);
        p.drawTextRect(text, 0, 0, w, h - 50);
        p.setColor(::COLOR_DARKBLUE, 64);
        p.lineWidth = 1;
        p.recti(editBox.x - 1, editBox.y - 1, editBox.w + 2, editBox.h + 2);
        p.stroke();
    }
}


// Opens a MessageDialog with `text` and `buttons` (one "Ok" by default). func(index) hears
// the pressed button's index; a true answer closes the dialog (the default always closes).
function messageBox(text, buttons = null, func = null) {
    var dialog = ::MessageDialog(::mainWidget, text, buttons == null ? ["Ok"] : buttons);
    if (func != null)
        dialog.closeFunc = func;
    return dialog;
}


// The dialog buttons: a rounded body in `body` (`pressedBody` while pressed) with a gloss at
// its top and the text in white; a hovered button glows. The text is centred in the body
// less textInset pixels at the bottom.
function paintDialogButtonIn(p, x, y, w, h, text, fontSize, pressed, hovered, body, pressedBody,
                             textInset) {
    var shift = pressed ? 1 : 0;
    p.push();
    p.translate(x, y);
    p.roundRect(1, 1, w - 2, h - 2, 2);
    p.setColor(pressed ? pressedBody : body);
    p.fill();
    var gloss = ::Pattern();
    gloss.createLinear(0, 2 + shift, 0, 5 + shift);
    gloss.addColor(0.0, 0xFFFFFF, 128);
    gloss.addColor(1.0, 0xFFFFFF, 64);
    p.roundRect(2, 2 + shift, w - 4, 5, 2);
    p.setPattern(gloss);
    p.fill();
    p.setColor(0xFFFFFF);
    p.setFont("ifont", "", fontSize);
    p.drawTextRect(text, 0, shift, w, h - textInset);
    if (hovered) {
        p.push();
        p.operator = ::Painter.ADD;
        p.roundRect(1, 1, w - 2, h - 2, 2);
        p.setColor(0xFFFFFF, 16);
        p.fill();
        p.pop();
        var glow = ::Pattern();
        glow.createRadial(w / 2.0, h, 0, w / 2.0, h, 0.3 * w);
        glow.addColor(0.0, 0xFFFFFF, 64);
        glow.addColor(1.0, 0xFFFFFF, 0);
        p.roundRect(1, 1, w - 2, h - 2, 2);
        p.setPattern(glow);
        p.fill();
    }
    p.pop();
}

// The blue button of the message dialogs.
function paintDialogButton(p, x, y, w, h, text, fontSize, pressed, hovered = false) {
    ::paintDialogButtonIn(p, x, y, w, h, text, fontSize, pressed, hovered, ::COLOR_DARKBLUE,
                          0x02325E, 2);
}

// The same button in purple, for a button that is switched on.
function paintDialogButtonOn(p, x, y, w, h, text, fontSize, pressed, hovered = false) {
    ::paintDialogButtonIn(p, x, y, w, h, text, fontSize, pressed, hovered, 0xA2729E, 0x82527E, 0);
}

// A light button with a blue outline and blue text, darkened while pressed and washed with
// the soft buttons' blue while hovered.
function paintWhiteButton(p, x, y, w, h, text, pressed, hovered) {
    var body = ::Pattern();
    body.createLinear(0, y, 0, y + h);
    body.addColor(0.0, 0xFAFAFA);
    body.addColor(0.15, 0xF8F8F8);
    body.addColor(0.34, 0xF4F4F4);
    body.addColor(0.54, 0xF3F3F3);
    body.addColor(0.82, 0xF2F2F2);
    body.addColor(1.0, 0xECEDEF);
    p.roundRect(x, y, w, h, 3);
    p.setPattern(body);
    p.fill();
    if (hovered) {
        p.roundRect(x, y, w, h, 3);
        p.setColor(0x46B4F9, 40);
        p.fill();
    }
    p.roundRect(x + 0.5, y + 0.5, w - 1, h - 1, 3);
    p.setColor(::COLOR_DARKBLUE, 64);
    p.lineWidth = 1;
    p.stroke();
    if (pressed) {
        p.roundRect(x, y, w, h, 3);
        p.setColor(::COLOR_DARKBLUE, 80);
        p.fill();
    }
    p.push();
    p.setColor(::COLOR_DARKBLUE);
    p.setFont("ifont", "", 13);
    p.setFontHinting(1, 2);
    var lift = (text == "save" || text == "new") ? 1 : 0;
    p.drawTextRect(text, x, y - lift, w, h);
    p.pop();
}
