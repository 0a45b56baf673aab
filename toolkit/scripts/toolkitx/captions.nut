// Captions: small shadowed labels sized to their text.

// TPLabel: a small caption with a drop shadow and a soft highlight, sized to its text.
class TPLabel extends Label {
    h = 10;

    constructor(par, text = "label") {
        ::Label.constructor(par, text);
        var size = ::textExtent(text, "Trebuchet MS", 8, 1.2, 1.05);
        setSize(size[0].tointeger() + 1, size[1].tointeger() + 1);
    }

    function paint(p) {
        p.setFont("Trebuchet MS", "", 8);
        p.scale(1.2, 1.05);
        paintLayers(p, w / 1.2, h / 1.05);
    }

    // The text three times: shadow, highlight, face; each centred in bw x bh.
    function paintLayers(p, bw, bh) {
        p.setColor(0x000000, 128);
        p.drawTextRect(_text, 1, 1, bw, bh);
        p.setColor(0xFFFFFF, 32);
        p.drawTextRect(_text, 1, 0, bw, bh);
        p.setColor(0xFFFFFF, 180);
        p.drawTextRect(_text, 0, 0, bw, bh);
    }
}


// TPLabel2: the caption placed at the widget's origin (a box of the text's own size).
class TPLabel2 extends TPLabel {
    h = 10;

    function paint(p) {
        p.setFont("Trebuchet MS", "", 8);
        p.scale(1.2, 1.05);
        var size = p.textSize(_text);
        paintLayers(p, size[0], size[1]);
    }
}
