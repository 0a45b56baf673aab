// Passing effects: the preset message that fades out and the drifting pane of glass.

// PresetFlash: a short message in the middle of its parent that stays 20 ticks, then fades
// out and removes itself.
class PresetFlash extends Widget {
    opacity = 1.0;
    text = null;
    frames = 20;                    // ticks left before the fading starts

    constructor(par, text) {
        ::Widget.constructor(par);
        this.text = text;
        var width = (::textExtent(text, ::eurostileFontName, 11)[0] + 60).tointeger();
        if (width < 240)
            width = 240;
        setGeometry((par.w - width) / 2, par.h / 2 - 15, width, 30);
        enablePoll();
    }

    function paint(p) {
        var alpha = (opacity * 255).tointeger();
        var body = ::Color(::COLOR_BUTTON_INACTIVE);
        body.a *= opacity;
        p.lineWidth = 1.2;
        p.roundRecti(0, 0, w, h, 4);
        p.setColor(body);
        p.fill();
        var gloss = ::Pattern();
        gloss.createLinear(0, 0, 0, h);
        gloss.addColor(0, 1.0, 1.0, 1.0, 0.0);
        gloss.addColor(1, 1.0, 1.0, 1.0, 0.1 * opacity);
        p.roundRecti(0, 0, w, h, 4);
        p.setPattern(gloss);
        p.fill();
        var border = ::Pattern();
        border.createLinear(0, 0, w, h);
        border.addColor(0, 0x82A3B4, alpha);
        border.addColor(1, 0x2B4A5E, alpha);
        p.roundRecti(0, 0, w, h, 4);
        p.setPattern(border);
        p.stroke();
        p.setColor(0xFFFFFF, alpha);
        p.setFont(::eurostileFontName, "", 11);
        p.drawTextRect(text, 0, 0, w, h);
    }

    function tick() {
        if (frames > 0) {
            frames--;
            return;
        }
        opacity *= 0.8;
        if (opacity < 0.01) {
            destroy();
            return;
        }
        update();
    }
}


// GlassPane: a bevelled pane of glass that drifts over the screen and bounces off its edges,
// showing what lies beneath refracted.
class GlassPane extends Widget {
    BEVEL = 5;
    velx = 1;
    vely = 1;

    constructor(par) {
        ::Widget.constructor(par);
        isCached = false;
        enablePoll();
    }

    function tick() {
        var gx = globalX();
        var gy = globalY();
        if (gx + velx < 0 || gx + velx + w > ::screen.width)
            velx = -velx;
        if (gy + vely < 0 || gy + vely + h > ::screen.height)
            vely = -vely;
        moveTo(x + velx, y + vely);
    }

    // Composed in an image of the pane's size from the screen beneath: the inner face shifted
    // by BEVEL with a faint enlarged copy added, four bevel faces showing the screen displaced
    // outward with a highlight, and a shade from dark at the top to light at the bottom.
    function paint(p) {
        var gx = globalX();
        var gy = globalY();
        var b = BEVEL;
        var pane = ::Image(::Image.ARGB32, w, h);
        var g = ::Painter(pane);
        g.drawImage(::screen, b - gx, b - gy);
        g.push();
        g.operator = ::Painter.ADD;
        g.translate(w / 2.0, h / 2.0);
        g.scale(1.05, 1.05);
        g.translate(-w / 2.0, -h / 2.0);
        g.drawImageWithAlpha(::screen, -gx, -gy, 0.3);
        g.pop();
        // Each face: its corners (outer edge, then inner edge), the outward direction.
        var faces = [[0, 0, w, 0, w - b, b, b, b, 0, -1],
                     [w, 0, w, h, w - b, h - b, w - b, b, 1, 0],
                     [w, h, 0, h, b, h - b, w - b, h - b, 0, 1],
                     [0, h, 0, 0, b, b, b, h - b, -1, 0]];
        foreach (f in faces) {
            g.push();
            g.moveTo(f[0], f[1]);
            g.lineTo(f[2], f[3]);
            g.lineTo(f[4], f[5]);
            g.lineTo(f[6], f[7]);
            g.closePath();
            g.clip();
            g.drawImage(::screen, -gx - 3 * b * f[8], -gy - 3 * b * f[9]);
            var light = ::Pattern();
            light.createLinear(f[0], f[1], f[0] - b * f[8], f[1] - b * f[9]);
            light.addColor(0, 1.0, 1.0, 1.0, 0.3);
            light.addColor(1, 1.0, 1.0, 1.0, 0.0);
            g.operator = ::Painter.ADD;
            g.setPattern(light);
            g.paint();
            g.pop();
        }
        var shade = ::Pattern();
        shade.createLinear(0, b, 0, h - b);
        shade.addColor(0, 0x000000, 32);
        shade.addColor(1, 0xFFFFFF, 32);
        g.rect(b, b, w - 2 * b, h - 2 * b);
        g.setPattern(shade);
        g.fill();
        g.destroy();
        p.drawImage(pane, 0, 0);
    }
}
