// The menu buttons and their pop-up lists, the panel's own fade and the preset message.

// MenuBox: a menu button over the panel background, which carries its look; the button only
// shows a soft outline while hovered or open. A press opens a PopMenu of `list` below it, and
// the chosen row's index goes to valueFunc. With an empty list the press itself calls
// valueFunc(0), at the next tick. prePopupFunc runs first and may refuse the press.
class MenuBox extends Widget {
    menu = null;          // the open PopMenu
    list = null;          // item texts
    title = "";
    valueFunc = null;
    prePopupFunc = null;
    noShow = false;       // no hover look until the pointer leaves

    constructor(par, list) {
        ::Widget.constructor(par);
        this.list = list;
        var chosen = [0];
        valueFunc = function(...):(chosen) {
            if (vargc > 0)
                chosen[0] = vargv[0];
            return chosen[0];
        };
        prePopupFunc = function(box) {
            return true;
        };
        isOpaque = true;
        setSize(75, 18);
    }

    function paint(p) {
        paintBackground(p);
        if (noShow)
            return;
        if (isHovered || menu != null)
            ::paintSoftButton(p, "", "", menu != null, 0, 0, w, h, 0, 3);
    }

    function mouseEnter() {
        update();
    }

    function mouseExit() {
        noShow = false;
        update();
    }

    // The menu opens under the button and takes the mouse. The button steps aside for a tick
    // and then hands the same press (and the pointer's position) to the menu through the
    // root, so that a press held and dragged onto a row chooses it on release.
    function mouseDown(x, y, b) {
        noShow = false;
        if (!prePopupFunc(this))
            return false;
        var self = this;
        if (list.len() == 0) {
            ::executeLater(function():(self) {
                self.valueFunc(0);
            });
            return false;
        }
        var m = ::PopMenu(::mainWidget);
        m.itemH = 15;
        m.fontSize = 10;
        m.setSize(120, m.h);
        m.initList(list);
        m.oldItem = 0;
        m.oldItemTitle = title;
        var mx = globalX() + 1;
        var right = ::mainWidget.w - 2;
        if (mx + m.w > right)
            mx = right - m.w;
        m.moveTo(mx, globalY() + 2 * h - 19);
        m.onSelect = function(obj, index):(self) {
            self.valueFunc(index);
            self.closeMenu();
        };
        m.onCancel = function(obj):(self) {
            self.closeMenu();
        };
        menu = m;
        update();

        enabled = false;
        var sx = x + globalX();
        var sy = y + globalY();
        ::executeLater(function():(self, sx, sy, b) {
            self.enabled = true;
            ::mouseDown(sx, sy, b);
            ::mouseMove(sx, sy);
        });
        return false;
    }

    function mouseUp(x, y, b) {
        return list.len() == 0;
    }

    // The menu fades out; it leaves the tree at the next tick.
    function closeMenu() {
        if (menu == null)
            return;
        ::fadeoutRect(menu.x - 3, menu.y - 3, menu.w + 6, menu.h + 6, 0.5);
        menu.destroyLater();
        menu = null;
        update();
    }
}


// PopMenuBkg: the shadow and blue frame around a PopMenu, 3 pixels larger on every side.
class PopMenuBkg extends Widget {
    constructor(par) {
        ::Widget.constructor(par);
        enabled = false;
    }

    function paint(p) {
        p.lineWidth = 1;
        p.moveTo(w - 0.5, 4);
        p.lineTo(w - 0.5, h);
        p.moveTo(4, h - 0.5);
        p.lineTo(w, h - 0.5);
        p.setColor(0x002040, 32);
        p.stroke();
        p.moveTo(w - 1.5, 3);
        p.lineTo(w - 1.5, h - 1);
        p.moveTo(3, h - 1.5);
        p.lineTo(w - 1, h - 1.5);
        p.setColor(0x002040, 64);
        p.stroke();
        p.recti(2, 2, w - 4, h - 4);
        p.setColor(0x4298EA, 164);
        p.stroke();
    }
}


// PopMenu: a pop-up list of texts over a frosted copy of what lies beneath. It takes every
// mouse event while it is open. A row is chosen by releasing the button on it; the release of
// the press that opened the menu does not count unless the pointer has moved on (see
// clickGuard). A release or, after the first release, a press outside the list cancels.
// Items that begin with "!" are shown dimmed, without the "!", and cannot be chosen.
class PopMenu extends Widget {
    list = null;
    onSelect = null;      // (menu, index)
    onCancel = null;      // (menu)
    currentItem = -1;     // hovered row
    oldItem = -1;         // row of the current value
    itemH = 17;           // row height
    fontSize = 11;
    img = null;           // the screen under the menu at blurFactor scale
    img2 = null;          // that copy at full size: a blurred copy
    blurFactor = 0.5;
    maxWidth = 0;         // the widest row found by the last paint
    oldItemTitle = "";
    bkgWidget = null;
    allowClick = true;    // false: a release chooses at once
    frameCounter1 = 0;    // the tick of opening
    frameMousePos = null; // the pointer's position at opening
    clickEnabled = false; // set by the first release

    constructor(par) {
        ::Widget.constructor(par);
        frameCounter1 = ::frameCounter;
        frameMousePos = [::mousePosX, ::mousePosY];
        list = ["1/2", "3/4", "5/6", "7/8"];
        onSelect = function(menu, index) {};
        onCancel = function(menu) {};
        setSize(50, 100);
        isCached = false;
        bkgWidget = ::PopMenuBkg(par);
        bkgWidget._visible = false;
        grabMouse();
    }

    function initList(list) {
        this.list = list;
        setSize(w, list.len() * itemH + 2);
    }

    // Sizes the menu to its widest row.
    function autoWidth() {
        var scratch = ::Image(::Image.ARGB32, 10, 10);
        var sp = ::Painter(scratch);
        paint(sp);
        sp.destroy();
        setSize(maxWidth.tointeger(), h);
    }

    function destroy() {
        while (hasGrab > 0)
            releaseMouse();
        bkgWidget.destroy();
        ::Widget.destroy();
    }

    // For 30 ticks after opening, releases do not choose, so that the press that opened the
    // menu is not taken for a choice; moving the pointer more than 5 pixels ends that at once.
    function clickGuard() {
        return allowClick && ::frameCounter - frameCounter1 <= 30;
    }

    function rowAt(x, y) {
        return contains(x, y) ? y / itemH : -1;
    }

    function mouseMove(x, y) {
        if (::frameCounter - frameCounter1 < 30 &&
            ::abs(::mousePosX - frameMousePos[0]) + ::abs(::mousePosY - frameMousePos[1]) > 5)
            frameCounter1 -= 100;
        var row = rowAt(x, y);
        if (row != currentItem) {
            currentItem = row;
            update();
        }
        return true;
    }

    function mouseUp(x, y, b) {
        clickEnabled = true;
        var row = rowAt(x, y);
        if (row >= 0 && row < list.len()) {
            if (list[row][0] != '!' && !clickGuard())
                onSelect(this, row);
            return true;
        }
        if (!clickGuard()) {
            onCancel(this);
            destroy();
        }
        return row >= 0;
    }

    // A press outside the list after the first release closes the menu and goes on, at the
    // next tick, to the widget under the pointer.
    function mouseDown(x, y, b) {
        if (!clickEnabled || hasGrab == 0 || contains(x, y))
            return false;
        var self = this;
        var sx = x + globalX();
        var sy = y + globalY();
        ::executeLater(function():(self, sx, sy, b) {
            if (self.par == null)
                return; // a release outside has closed the menu already: the press is over
            self.onCancel(self);
            self.destroy();
            ::lastClickFrame = -1000;
            ::mouseDown(sx, sy, b);
        });
        return true;
    }

    // Frosted rows over a blurred copy of the screen beneath, with thin gradient edges; the
    // hovered row in blue. Also keeps the shadow frame in place around the menu.
    function paint(p) {
        var gx = globalX();
        var gy = globalY();
        if (bkgWidget.x != x - 3 || bkgWidget.y != y - 3 || bkgWidget.w != w + 6 ||
            bkgWidget.h != h + 6)
            bkgWidget.setGeometry(x - 3, y - 3, w + 6, h + 6);
        if (!bkgWidget._visible)
            bkgWidget.visible = true;

        var iw = (w * blurFactor + 1).tointeger();
        var ih = (h * blurFactor + 1).tointeger();
        if (img == null || img.width != iw || img.height != ih)
            img = ::Image(::Image.RGB24, iw, ih);
        var ip = ::Painter(img);
        ip.scale(blurFactor, blurFactor);
        ip.drawImage(::screen, -gx, -gy);
        ip.destroy();
        if (img2 == null || img2.width != w || img2.height != h)
            img2 = ::Image(::Image.RGB24, w, h);
        ip = ::Painter(img2);
        ip.scale(1.0 / blurFactor, 1.0 / blurFactor);
        ip.drawImage(img, 0, 0);
        ip.destroy();

        var grad1 = ::Pattern();
        grad1.createLinear(0, 0, w, 0);
        grad1.addColor(0.0, 0x6AD1EE, 90);
        grad1.addColor(0.25, 0xEEEEEE, 60);
        grad1.addColor(0.5, 0xFFFFFF, 40);
        grad1.addColor(0.75, 0xEEEEEE, 60);
        grad1.addColor(1.0, 0xEEC26A, 90);
        var grad2 = ::Pattern();
        grad2.createLinear(0, 0, w, 0);
        grad2.addColor(0.0, 0x1F75C6, 192);
        grad2.addColor(0.25, 0x1F75C6, 160);
        grad2.addColor(0.5, 0x1F75C6, 192);
        grad2.addColor(1.0, 0x1F75C6, 192);

        // Every row, the top and bottom edges included, shows the blurred copy under white.
        p.drawImage(img2, 0, 0);
        p.rect(0, 0, w, h);
        p.setColor(0xFFFFFF, 200);
        p.fill();
        p.rect(0, 0, w, 1);
        p.rect(0, h - 1, w, 1);
        p.setPattern(grad1);
        p.fill();

        p.setFont("ifont", "", fontSize);
        maxWidth = 0;
        for (var i = 0; i < list.len(); i++) {
            var rowY = 1 + i * itemH;
            var item = list[i];
            var dimmed = item.len() > 0 && item[0] == '!';
            if (dimmed)
                item = item.slice(1);
            item = ::printableText(item);
            if (i == currentItem) {
                p.rect(0, rowY, w, itemH);
                p.setPattern(grad2);
                p.fill();
            }
            p.setColor(i == currentItem ? 0xFFFFFF : 0x4298EA, dimmed ? 80 : 255);
            p.drawTextRectPos(item, 14, rowY, w - 24, itemH, 0, 0.5);
            var width = 24 + p.textSize(item)[0];
            if (width > maxWidth)
                maxWidth = width;
        }
        p.rect(0, 1, 1, h - 2);
        p.rect(w - 1, 1, 1, h - 2);
        p.setPattern(grad1);
        p.fill();
    }
}


// A text as it can be drawn: every byte that is not part of a well-formed UTF-8 character
// becomes "?". Preset names come from file names, which may be in another encoding, and a
// text that is not UTF-8 would stop the painter that draws it from drawing anything more.
function printableText(text) {
    var n = text.len();
    var i = 0;
    while (i < n && text[i] >= 0)
        i++;
    if (i == n)
        return text; // ASCII
    var out = text.slice(0, i);
    while (i < n) {
        var length = ::utf8CharLength(text, i);
        out += length > 0 ? text.slice(i, i + length) : "?";
        i += length > 0 ? length : 1;
    }
    return out;
}

// The length of the well-formed UTF-8 character at text[i], 0 when there is none: no stray
// or missing continuation bytes, overlong forms, surrogates or code points above U+10FFFF.
function utf8CharLength(text, i) {
    var c = text[i] & 0xFF;
    if (c < 0x80)
        return 1;
    var length = 0;
    if (c >= 0xC2 && c < 0xE0)
        length = 2;
    else if (c >= 0xE0 && c < 0xF0)
        length = 3;
    else if (c >= 0xF0 && c < 0xF5)
        length = 4;
    if (length == 0 || i + length > text.len())
        return 0;
    for (var k = 1; k < length; k++) {
        if ((text[i + k] & 0xC0) != 0x80)
            return 0;
    }
    var c1 = text[i + 1] & 0xFF;
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 >= 0x90))
        return 0;
    return length;
}


// ModalFadeout: the panel's own fade, in force in place of the toolkit's. A snapshot of the
// screen, taken when the fade is made, is drawn over everything and fades out every other
// tick, then the fade removes itself. fadeoutRect limits it to a rectangle: the snapshot is
// drawn at minus the fade's position, so only that part of it shows.
class ModalFadeout extends Widget {
    image = null;  // the snapshot
    fader = 1.0;   // its opacity
    factor = 0.7;  // the opacity's factor per tick

    constructor(factor = 0.7) {
        ::Widget.constructor(::mainWidget);
        this.factor = factor;
        image = ::Image(::Image.RGB24, ::screen.width, ::screen.height);
        var sp = ::Painter(image);
        sp.drawImage(::screen, 0, 0);
        sp.destroy();
        setGeometry(0, 0, ::mainWidget.w, ::mainWidget.h);
        enablePoll();
        enabled = false;
        isCached = false;
    }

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

function fadeoutRect(x, y, w, h, factor = 0.7) {
    var fade = ::ModalFadeout(factor);
    fade.setGeometry(x, y, w, h);
    return fade;
}


// Opens a context menu at (x, y) in par. Each action is a text, shown and doing nothing, or
// [text, function]: choosing it calls the function with par as `this` and the action, and a
// true answer closes the menu. The menu stays inside the screen.
function popupMenu(par, x, y, actions) {
    var menu = ::PopMenu(::mainWidget);
    menu.itemH = 15;
    menu.fontSize = 10;
    menu.setSize(120, menu.h);
    var texts = [];
    foreach (action in actions)
        texts.push(typeof action == "array" ? action[0] : action);
    menu.initList(texts);
    menu.autoWidth();
    var main = ::mainWidget;
    var mx = par.globalX() + x;
    var my = par.globalY() + y;
    if (mx + menu.w > main.w)
        mx = main.w - menu.w;
    if (my + menu.h > main.h)
        my = main.h - menu.h;
    menu.moveTo(mx, my);
    menu.onSelect = function(obj, index):(par, actions) {
        var action = actions[index];
        if (typeof action != "array" || action[1] == null)
            return false;
        if (!action[1].call(par, action))
            return false;
        ::fadeoutRect(obj.x - 3, obj.y - 3, obj.w + 6, obj.h + 6, 0.5);
        obj.destroy();
        return true;
    };
    return menu;
}


// The soft button of the menu buttons: a faint blue body (stronger when hovered) with a thin
// outline, a title on the left and a value on the right. arrowStyle 0 adds up and down
// arrows at the right end, 1 only the down arrow, anything else none. isPressed is not used.
function paintSoftButton(p, title, value, isPressed, x, y, width, height, isHovered,
                         arrowStyle = 0) {
    p.push();
    p.translate(x, y);
    var light = isHovered ? 100 : 25;
    var body = ::Pattern();
    body.createLinear(0, 0, width, 0);
    body.addColor(0.0, 0x46B4F9, light);
    body.addColor(0.5, 0xCCEFFF, light * 2);
    body.addColor(1.0, 0x46B4F9, light);
    p.roundRect(0, 1, width, height - 2, 2);
    p.setPattern(body);
    p.fill();
    p.roundRect(0.5, 1.5, width - 1, height - 3, 2);
    p.setColor(0x46B4F9, 128);
    p.lineWidth = 1;
    p.stroke();
    p.setFont("ZerkaFont", "", 10);
    p.setColor(0x3070A0);
    if (title != "")
        p.drawTextRectPos(title, 4, 0, width - 14, height - 1, 0, 0.5);
    if (value != "")
        p.drawTextRectPos(value, 4, 0, width - 14, height - 1, 1, 0.5);
    p.setColor(0x7090A0, 80);
    var ax = width - 5.5;
    if (arrowStyle == 0) {
        var ay = (height / 2).tointeger() - 0.5;
        ::fillTriangle(p, ax, ay - 3.5, ax - 2.7, ay, ax + 2.7, ay);
        ::fillTriangle(p, ax, ay + 4.5, ax - 2.7, ay + 1, ax + 2.7, ay + 1);
    } else if (arrowStyle == 1) {
        var ay = (height / 2).tointeger() - 1.5;
        ::fillTriangle(p, ax, ay + 4.5, ax - 2.7, ay + 1, ax + 2.7, ay + 1);
    }
    p.pop();
}


// FrontPresetFlash: a message in the middle of its parent (the name of a loaded preset) that
// stays for 20 ticks, then fades out and removes itself.
class FrontPresetFlash extends Widget {
    opacity = 1.0;
    text = null;
    frames = 20;   // ticks left before the fading starts

    constructor(par, text) {
        ::Widget.constructor(par);
        this.text = ::printableText(text);
        var width = (::textExtent(this.text, "ifont", 12)[0] + 60).tointeger();
        if (width < 240)
            width = 240;
        setGeometry(par.w / 2 - width / 2, par.h / 2 - 15, width, 30);
        enablePoll();
    }

    function paint(p) {
        p.roundRect(0, 0, w, h, 4);
        p.setColor(1.0, 1.0, 1.0, opacity);
        p.fill();
        var gloss = ::Pattern();
        gloss.createLinear(0, 0, 0, h);
        gloss.addColor(0.0, 1.0, 1.0, 1.0, 0.0);
        gloss.addColor(1.0, 1.0, 1.0, 1.0, 0.1 * opacity);
        p.roundRect(0, 0, w, h, 4);
        p.setPattern(gloss);
        p.fill();
        p.setColor(::COLOR_DARKBLUE, (opacity * 255).tointeger());
        p.setFont("ifont", "", 12);
        p.drawTextRect(text, 0, 0, w, h);
    }

    function tick() {
        if (frames > 0) {
            frames--;
            return;
        }
        opacity *= 0.8;
        update();
        if (opacity < 0.01)
            destroyLater();
    }
}
