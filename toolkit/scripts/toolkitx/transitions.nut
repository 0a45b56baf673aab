// Transitions: snapshots of the screen that fade, zoom, wipe or fly away over the widgets.

// ModalFadeout: a transition over the whole main widget: a snapshot of the screen taken when it
// was made fades out over the widgets beneath, then the effect removes itself. The snapshot is
// drawn at minus its global position, so a smaller effect shows only its part. Dead in the
// shipped script, like fadeoutRect: the panel's widgets unit defines both again.
class ModalFadeout extends Widget {
    image = null;  // RGB24 snapshot of the screen
    fader = 1.0;   // 1 when made, falling toward 0
    factor = 0.7;  // fader multiplier per frame

    constructor(factor = 0.7) {
        ::Widget.constructor(::mainWidget);
        this.factor = factor;
        image = ::Image(::Image.RGB24, ::screen.width, ::screen.height);
        var snapshot = ::Painter(image);
        snapshot.drawImage(::screen, 0, 0);
        snapshot.destroy();
        setGeometry(0, 0, ::mainWidget.w, ::mainWidget.h);
        enablePoll();
        enabled = false;
        isCached = false;
    }

    // Every other frame: stay on top and repaint; gone once faded out.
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

// ModalZoomout: the snapshot fades out while it grows from the middle of the top edge.
// Dead in the shipped script, like ModalWipe and ModalFlyin: the panel makes none of them.
class ModalZoomout extends ModalFadeout {
    function paint(p) {
        var s = 1 / (0.1 * fader + 0.9);
        p.translate(w * (1 - s) / 2, 0);
        p.scale(s, s);
        p.drawImageWithAlpha(image, -globalX(), -globalY(), fader);
    }
}

// ModalWipe: the snapshot is wiped away from the top down, one step every frame.
// Dead in the shipped script, like ModalZoomout and ModalFlyin.
class ModalWipe extends ModalFadeout {
    function tick() {
        raise();
        update();
        fader *= factor;
        if (fader <= 0.01)
            destroyLater();
    }

    function paint(p) {
        var d = (h * (1 - fader)).tointeger();
        p.rect(0, d, w, h - d);
        p.clip();
        p.drawImage(image, -globalX(), -globalY());
    }
}

// ModalFlyin: the snapshot drawn shifted left by its (growing) width.
// Dead in the shipped script, like ModalZoomout and ModalWipe.
class ModalFlyin extends ModalFadeout {
    function paint(p) {
        var s = 1 / (0.1 * fader + 0.9);
        p.translate(-(w * s), 0);
        p.drawImage(image, -globalX(), -globalY());
    }
}

// The transitions over a rectangle of the main widget, or over all of it. Dead in the shipped
// script: the panel's widgets unit defines fadeoutRect again, and nothing calls the others.
function fadeoutRect(x, y, w, h, factor = 0.7) {
    var effect = ::ModalFadeout(factor);
    effect.setGeometry(x, y, w, h);
    return effect;
}

function zoomoutRect(x, y, w, h, factor = 0.8) {
    var effect = ::ModalZoomout(factor);
    effect.setGeometry(x, y, w, h);
    return effect;
}

function flyinRect(x, y, w, h, factor = 0.7) {
    var effect = ::ModalFlyin(factor);
    effect.setGeometry(x, y, w, h);
    return effect;
}

function wipeRect(x, y, w, h, factor = 0.7) {
    var effect = ::ModalWipe(factor);
    effect.setGeometry(x, y, w, h);
    return effect;
}

function fadeoutScreen(factor = 0.7) {
    return ::ModalFadeout(factor);
}

function wipeScreen(factor = 0.7) {
    return ::ModalWipe(factor);
}
