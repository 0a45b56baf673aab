// Drawing helpers that several controls share.

// -- drawing helpers of the controls

function fillTriangle(p, x1, y1, x2, y2, x3, y3) {
    p.moveTo(x1, y1);
    p.lineTo(x2, y2);
    p.lineTo(x3, y3);
    p.closePath();
    p.fill();
}

// The text without its last n characters (a parameter text without its unit).
function withoutLast(text, n) {
    return text.len() > n ? text.slice(0, text.len() - n) : "";
}

// The frame of the preset buttons: a thin outline, a light band at the top and a dark one at
// the bottom, turned over while pressed.
function paintPresetFrame(p, w, h, pressed) {
    p.lineWidth = 1;
    p.setColor(pressed ? 0xFFFFFF : 0x000000, 60);
    p.recti(0, 0, w, h);
    p.stroke();
    p.setColor(pressed ? ::Color(0x000000, 100) : ::Color(0xFFFFFF, 20));
    p.rect(0, 0, w, 5);
    p.fill();
    p.rect(0, 0, w, 3);
    p.fill();
    p.setColor(pressed ? 0xFFFFFF : 0x000000, 100);
    p.rect(0, h - 3, w, 3);
    p.fill();
}
