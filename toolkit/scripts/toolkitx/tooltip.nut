// The tooltip widget.

// TooltipWidget: the one tooltip of the editor. It is placed when the pointer enters a widget
// with a tooltip text and appears 30 ticks later unless it was hidden meanwhile.
class TooltipWidget extends Widget {
    text = "";
    padding = 5;
    counter = 0;        // ticks since it was placed
    shouldShow = false;

    constructor(par) {
        ::Widget.constructor(par);
        _visible = false;
        topLevel = true;
    }

    // Sets the text and sizes the tooltip to it (measured in its font on the global painter).
    function setText(str) {
        if (str == text)
            return;
        text = str;
        var size = ::textExtent(text, "ZerkaFont", 11);
        setSize((size[0] + 2 * padding + 4).tointeger(), (size[1] + 2 * padding + 4).tointeger());
    }

    // Places the tooltip; it appears after its delay. It is ticked from here on, also when it
    // was never hidden before (hiding is what would otherwise first register it).
    function showAt(x, y) {
        shouldShow = true;
        moveTo(x, y);
        counter = 0;
        enablePoll();
    }

    // Hiding a visible tooltip fades its area out.
    function show(flag) {
        shouldShow = flag;
        if (!flag && _visible) {
            ::fadeoutRect(globalX(), globalY(), w, h);
            visible = false;
        } else {
            counter = 0;
        }
        enablePoll();
    }

    function tick() {
        if (shouldShow && counter == 30)
            showDelayed();
        else
            counter++;
    }

    // Only a change is written, so a shown tooltip costs no repaint per tick.
    function showDelayed() {
        var show = shouldShow && ::enableTooltips;
        if (show != _visible)
            visible = show;
    }

    // A rounded box with a soft shadow over the screen beneath.
    function paint(p) {
        paintBackground(p);
        p.translate(0.5, 0.5);
        p.setColor(0x000000, 32);
        foreach (offset in [3, 2, 1]) {
            p.roundRect(offset, offset, w - 4, h - 4, 2);
            p.fill();
        }
        p.roundRect(0, 0, w - 4, h - 4, 2);
        p.setColor(0xFFFFE1);
        p.fillPreserve();
        p.setColor(0x000000);
        p.lineWidth = 1;
        p.stroke();
        p.setFont("ZerkaFont", "", 11);
        p.drawTextRect(text, 0, 0, w - 4, h - 4);
    }
}
