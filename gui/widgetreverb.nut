// The reverb pop-up: three more sliders (length, damping, amount) that slide up out of the
// panel's reverb button. A click beside the pop-up, or on the button's row, closes it.


// Closes the pop-up at the next tick, outside the event that asks for it.
function closeReverbLater(dialog) {
    ::executeLater(function():(dialog) {
        dialog.destroy();
    });
}


// MiniDialogBackground: an invisible cover over the panel behind the pop-up. A press on it
// closes the pop-up and still reaches the control under the pointer.
class MiniDialogBackground extends Widget {
    dialog = null;

    constructor(dialog) {
        ::Widget.constructor(::mainWidget);
        this.dialog = dialog;
        setGeometry(0, 0, ::mainWidget.w, ::mainWidget.h);
        blocksMouse = true;
        autoGrabMouse = false;
        isCached = false;
    }

    function mouseDown(x, y, b) {
        enabled = false;
        ::closeReverbLater(dialog);
        ::mouseDown(x + globalX(), y + globalY(), b);
        return true;
    }
}


// ReverbButtonWidget: covers the reverb button while the pop-up is open and shows it opened
// (the lower rows of the pop-up's image). A press on it closes the pop-up and goes no further.
class ReverbButtonWidget extends Widget {
    dialog = null;

    constructor() {
        ::Widget.constructor(::mainWidget);
        setGeometry(100, 217, 185, 18);
        blocksMouse = true;
        isCached = false;
        ::fadeoutRect(100, 217, 185, 18, 0.5);
    }

    function paint(p) {
        p.drawImage(::imgReverb, 0, -115);
    }

    function mouseDown(x, y, b) {
        enabled = false;
        ::closeReverbLater(dialog);
        return true;
    }
}


// ReverbDialog: the pop-up. It opens from the reverb button's row, sliding upward over about
// eleven even ticks until it stands at (100, 102), 185 x 133; from then on its tick rests.
class ReverbDialog extends Widget {
    buttonCover = null;
    background = null;
    interpX = 217.0;       // the top edge while sliding
    slRevLength = null;
    slDamping = null;
    slRevAmount = null;

    constructor() {
        ::Widget.constructor(::mainWidget);
        setGeometry(100, 217, 185, 1);
        blocksMouse = true;
        isCached = false;
        enablePoll();

        background = ::MiniDialogBackground(this);
        raise();
        buttonCover = ::ReverbButtonWidget();
        buttonCover.dialog = this;

        slRevLength = addSlider(31, "revlength");
        slDamping = addSlider(63, "damping");
        slRevAmount = addSlider(95, "revamount");
    }

    function addSlider(y, paramName) {
        var slider = ::TinySliderH(this);
        slider.moveTo(18, y);
        slider.paramName = paramName;
        createEditBox(slider);
        return slider;
    }

    // The slider's value, with its unit, right-aligned above the slider's right end.
    function createEditBox(slider) {
        var field = ::ParamEditBox(this, slider);
        field.textAlign = [1.0, 0.5];
        field.font = ["ZerkaFont", "", 12];
        field.colors = [null, ::COLOR_DARKBLUE, ::Color(::COLOR_DARKBLUE, 64), ::COLOR_DARKBLUE,
                        null];
        field.isCached = false;
        field.cutText = false;
        field.setGeometry(slider.x + slider.w - 64, slider.y - field.h + 2, 64, field.h);
        return field;
    }

    function tick() {
        if ((::frameCounter & 1) || (y == 102 && h == 133))
            return;
        interpX += (102 - interpX) * 0.5;
        var top = interpX.tointeger();
        var height = top == 102 ? 133 : 217 - top;
        if (::fabs(interpX - 102) < 0.2) {
            top = 102;
            height = 133;
        }
        setGeometry(x, top, w, height);
        ::updateRegion(0, 0, ::mainWidget.w, ::mainWidget.h);
    }

    function paint(p) {
        p.drawImageRect(::imgReverb, 0, 0, w, h, 0, 0);
    }

    // The pop-up fades out where it stood. The background and the button cover refer to it;
    // forgetting them frees all three as soon as they leave the tree.
    function destroy() {
        if (background == null)
            return; // closed already
        ::fadeoutRect(x, y, w, h, 0.75);
        background.destroy();
        buttonCover.destroy();
        background = null;
        buttonCover = null;
        ::Widget.destroy();
    }
}
