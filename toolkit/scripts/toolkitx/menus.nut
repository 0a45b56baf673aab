// Menus: combo boxes with their drop-down lists, and cascading pop-up menus.

// The text of item i, "" when there is no such item.
function itemText(items, i) {
    return i >= 0 && i < items.len() ? items[i] : "";
}

// The menus' look: a dark translucent box with a black edge, and the hovered row in blue
// with a white shine fading downward.
function paintMenuBox(p, w, h) {
    p.rect(0, 0, w, h);
    p.setColor(::COLOR_COMBO_MENU_BACKGROUND);
    p.fill();
    p.lineWidth = 1;
    p.recti(0, 0, w, h);
    p.setColor(::COLOR_COMBO_MENU_EDGE);
    p.stroke();
}

function paintMenuHover(p, top, w, rowHeight) {
    p.rect(0, top, w, rowHeight);
    p.setColor(0.2, 0.4, 1.0);
    p.fill();
    var shine = ::Pattern();
    shine.createLinear(0, top, 0, top + rowHeight);
    shine.addColor(0, 1.0, 1.0, 1.0, 0.4);
    shine.addColor(1, 1.0, 1.0, 1.0, 0.0);
    p.rect(0, top, w, rowHeight);
    p.setPattern(shine);
    p.fill();
}


// ComboBoxMenu: the drop-down list of a ComboBox, one row of menuDistance pixels per item.
// A press that moves and is released on a row chooses it; a click that does not move leaves
// the list open until a second click, which chooses the row under it (or just closes).
class ComboBoxMenu extends Widget {
    pressed = false;
    pressX = -1;                    // where the press was, once the mouse moved after it
    pressY = -1;
    manhattanReached = false;       // the press moved more than 3 pixels
    button = null;                  // the combo box
    items = null;
    selectedIndex = -1;
    hoverIndex = -1;
    onHoverFolder = null;
    menuPadding = 10;
    menuDistance = 20;

    constructor(par, button) {
        ::Widget.constructor(par);
        onHoverFolder = function(obj) {};
        this.button = button;
        items = [];
        topLevel = true;
        enablePoll();
    }

    // The list is as wide as its widest text needs, at least 150 pixels and the combo box.
    function addItem(text) {
        items.push(text);
        var textWidth = ::textExtent(text, "Trebuchet MS", 10)[0];
        var width = 2 * menuPadding + textWidth > w ? 13 + 4 * menuPadding + textWidth : w;
        if (width < 150)
            width = 150;
        if (button != null && width < button.w)
            width = button.w;
        setSize(width.tointeger(), items.len() * menuDistance);
    }

    function clear() {
        items = [];
        hoverIndex = -1;
        setSize(w, 0);
    }

    function currentItem() {
        return selectedIndex;
    }

    function currentItemText() {
        return ::itemText(items, selectedIndex);
    }

    function hoverItemText() {
        return ::itemText(items, hoverIndex);
    }

    // The rows; the selected one has a tick mark.
    function paint(p) {
        if (items.len() == 0)
            return;
        ::paintMenuBox(p, w, h);
        p.setFont(::eurostileFontName, "", 9);
        for (var row = 0; row < items.len(); row++) {
            var top = row * menuDistance;
            if (row == hoverIndex)
                ::paintMenuHover(p, top, w, menuDistance);
            p.setColor(row == hoverIndex ? ::COLOR_COMBO_MENU_SELECTION_TEXT
                                         : ::COLOR_COMBO_MENU_TEXT);
            if (row == selectedIndex) {
                p.moveTo(5, top + 10);
                p.lineTo(8, top + 13);
                p.lineTo(13, top + 7);
                p.lineWidth = 0.8;
                p.stroke();
            }
            p.drawText(13 + menuPadding, 13 + top, items[row]);
        }
    }

    // The row under the pointer is hovered. A list taller than the main widget moves with the
    // pointer, so that every row can be reached.
    function mouseMove(x, y) {
        if (pressed) {
            if (pressX < 0) {
                pressX = x;
                pressY = y;
            } else if (::abs(x - pressX) > 3 || ::abs(y - pressY) > 3) {
                manhattanReached = true;
            }
        }
        var main = ::mainWidget;
        if (h > main.h) {
            var pointer = main.translateY(::mousePosY);
            pointer = pointer < 0 ? 0 : (pointer > main.h ? main.h : pointer);
            var top = (main.h - h) * pointer / main.h;
            y += this.y - top;
            moveTo(this.x, top);
        }
        var row = contains(x, y) ? (y / menuDistance).tointeger() : -1;
        if (row >= items.len())
            row = -1;
        if (row != hoverIndex) {
            hoverIndex = row;
            onHoverFolder(this);
        }
        if (manhattanReached)
            update();
        return true;
    }

    function mouseDown(x, y, b) {
        if (!pressed) {
            pressed = true;
            hoverIndex = -1;
            update();
            mouseMove(x, y);
            return true;
        }
        if (contains(x, y) && manhattanReached) {
            chooseRowAt(y);
            button.onChange(button);
        }
        close();
        return true;
    }

    function mouseUp(x, y, b) {
        if (items.len() == 0) {
            close();
            return true;
        }
        if (!pressed)
            return true;
        if (contains(x, y) && manhattanReached) {
            chooseRowAt(y);
            update();
            button.onChange(button);
            close();
        } else {
            pressX = -1;
            pressY = -1;
        }
        return true;
    }

    // Selects the row at y when a row is hovered (below the last row: the current one).
    function chooseRowAt(y) {
        if (hoverIndex < 0)
            return;
        var row = (y / menuDistance).tointeger();
        if (row >= items.len())
            row = selectedIndex;
        if (row < 0)
            row = 0;
        selectedIndex = row;
    }

    // Hides the list, gives up the mouse and releases the combo box.
    function close() {
        pressed = false;
        manhattanReached = false;
        pressX = -1;
        pressY = -1;
        hoverIndex = -1;
        visible = false;
        while (hasGrab > 0)
            releaseMouse();
        button.pressed = false;
        button.mouseUp(0, 0, 1);
    }
}


// Menu: a cascading pop-up menu of texts. A text with a "/" after its first character lies in
// a folder ("Folder/item"); the menu lists the folders first, and hovering a folder row opens
// its items in a child menu beside it. The top menu captures the mouse and takes every event
// for the whole cascade, handing each to the menu under the pointer; a press outside all of
// them closes the cascade. Choosing an item reports its full text through the top menu's
// onSelect.
class Menu extends Widget {
    level = 0;                      // depth in the cascade
    onSelect = null;                // receives the chosen text
    list = null;                    // the texts given
    items = null;                   // the rows: folders (ending in "/"), then the other texts
    pressed = false;
    pressX = -1;
    pressY = -1;
    manhattanReached = false;
    parentMenu = null;
    childMenu = null;
    selectedIndex = -1;
    hoverIndex = -1;
    oldHoverIndex = -1;
    dotMark = -1;                   // row marked with a dot
    onHoverFolder = null;
    menuPadding = 10;
    menuDistance = 20;

    constructor(par, list, parentMenu = null) {
        ::Widget.constructor(par);
        onSelect = function(text) {};
        onHoverFolder = function(obj) {};
        topLevel = true;
        this.parentMenu = parentMenu;
        level = parentMenu == null ? 0 : parentMenu.level + 1;
        this.list = clone list;
        items = [];
        var files = [];
        var lastFolder = null;
        foreach (text in this.list) {
            var slash = text.find("/");
            if (slash != null && slash > 0) {
                var folder = text.slice(0, slash + 1);
                if (folder != lastFolder)
                    addItem(folder);
                lastFolder = folder;
            } else {
                files.push(text);
                lastFolder = null;
            }
        }
        foreach (text in files)
            addItem(text);
        if (parentMenu == null)
            grabMouse();
    }

    function addItem(text) {
        items.push(text);
        var width = 13 + 4 * menuPadding + ::textExtent(text, ::eurostileFontName, 10)[0];
        if (width < w)
            width = w;
        if (width < 50)
            width = 50;
        setSize(width.tointeger(), items.len() * menuDistance);
    }

    function clear() {
        items = [];
        hoverIndex = -1;
        setSize(w, 0);
    }

    function currentItem() {
        return selectedIndex;
    }

    function currentItemText() {
        return ::itemText(items, selectedIndex);
    }

    function hoverItemText() {
        return ::itemText(items, hoverIndex);
    }

    function isFolder(text) {
        return text.len() > 0 && text[text.len() - 1] == '/';
    }

    // Keeps the menu on the main widget: one taller than it is placed by the scaled position
    // (y running over the main widget's height moves it from its top to its bottom row),
    // another is moved up to end at the main widget's bottom and down to start at its top.
    function setGeometry(x, y, w, h) {
        var mainH = ::mainWidget.h;
        if (h > mainH && mainH > 0) {
            y = y < 0 ? 0 : (y > mainH ? mainH : y);
            y = (mainH - h) * y / mainH;
        } else {
            if (y + h > mainH)
                y = mainH - h;
            if (y < 0)
                y = 0;
        }
        ::Widget.setGeometry(x, y, w, h);
    }

    // The rows: folders without their "/" and with an arrow, the dotMark row with a dot.
    function paint(p) {
        if (items.len() == 0)
            return;
        ::paintMenuBox(p, w, h);
        p.setFont(::eurostileFontName, "", 10);
        for (var row = 0; row < items.len(); row++) {
            var top = row * menuDistance;
            if (row == hoverIndex)
                ::paintMenuHover(p, top, w, menuDistance);
            p.setColor(row == hoverIndex ? ::COLOR_COMBO_MENU_SELECTION_TEXT
                                         : ::COLOR_COMBO_MENU_TEXT);
            var text = items[row];
            if (isFolder(text)) {
                text = text.slice(0, text.len() - 1);
                ::fillTriangle(p, w - 10, top + 6, w - 10, top + 14, w - 6, top + 10);
            }
            if (row == dotMark)
                p.drawText(1 + menuPadding, 13 + top, "●");
            p.drawText(13 + menuPadding, 13 + top, text);
        }
    }

    // The menu of the cascade (this one, its child, the child's child...) whose box holds a
    // screen point, the deepest first; null outside all of them.
    function menuAt(sx, sy) {
        var chain = [];
        for (var menu = this; menu != null; menu = menu.childMenu)
            chain.push(menu);
        for (var i = chain.len() - 1; i >= 0; i--) {
            var menu = chain[i];
            if (menu._visible && menu.contains(menu.translateX(sx), menu.translateY(sy)))
                return menu;
        }
        return null;
    }

    function deepestMenu() {
        var menu = this;
        while (menu.childMenu != null)
            menu = menu.childMenu;
        return menu;
    }

    function rowAt(localY) {
        var row = (localY / menuDistance).tointeger();
        return row >= 0 && row < items.len() ? row : -1;
    }

    // The pointer over the menu: a menu taller than the main widget follows it, and the row
    // under it is hovered.
    function hoverAt(sx, sy) {
        if (h > ::mainWidget.h)
            moveTo(x, ::mainWidget.translateY(sy));
        hoverRow(contains(translateX(sx), translateY(sy)) ? rowAt(translateY(sy)) : -1);
    }

    // Hovering a folder row opens its child menu (in place of an open one), hovering another
    // row closes the child menu.
    function hoverRow(row) {
        oldHoverIndex = hoverIndex;
        hoverIndex = row;
        if (row == oldHoverIndex)
            return;
        update();
        onHoverFolder(this);
        if (row < 0)
            return;
        if (isFolder(items[row]))
            openFolder(row);
        else
            dropChild();
    }

    function openFolder(row) {
        dropChild();
        childMenu = ::createMenu(::mainWidget, prepareChildList(items[row]), this);
        childMenu.moveTo(x + w - 1, y + row * menuDistance);
    }

    function dropChild() {
        if (childMenu == null)
            return;
        childMenu.destroyLater();
        childMenu = null;
    }

    // The texts of a folder, without the folder's name.
    function prepareChildList(folder) {
        var n = folder.len();
        var result = [];
        foreach (text in list) {
            if (text.len() > n && text.slice(0, n) == folder)
                result.push(text.slice(n));
        }
        return result;
    }

    // A chosen row: a folder opens, any other text is the choice.
    function chooseRow(row) {
        if (row < 0)
            return;
        if (!isFolder(items[row])) {
            internalChoice(items[row]);
        } else if (childMenu == null || hoverIndex != row) {
            hoverIndex = row;
            update();
            openFolder(row);
        }
    }

    // The choice travels up the cascade, each menu putting its hovered folder in front and
    // closing; the top menu reports the full text.
    function internalChoice(text) {
        if (parentMenu == null) {
            onSelect(text);
            destroy();
            return;
        }
        var owner = parentMenu;
        var folder = ::itemText(owner.items, owner.hoverIndex);
        destroy();
        owner.internalChoice(folder + text);
    }

    // -- events (they reach the top menu, which holds the mouse)

    function trackPress(x, y) {
        if (!pressed)
            return;
        if (pressX < 0) {
            pressX = x;
            pressY = y;
        } else if (::abs(x - pressX) > 3 || ::abs(y - pressY) > 3) {
            manhattanReached = true;
        }
    }

    function mouseMove(x, y) {
        trackPress(x, y);
        var sx = x + globalX();
        var sy = y + globalY();
        var menu = menuAt(sx, sy);
        if (menu != null)
            menu.hoverAt(sx, sy);
        else
            deepestMenu().hoverRow(-1);
        return false;
    }

    // The first press starts a gesture (a release after moving chooses); a second press
    // chooses the row under it.
    function mouseDown(x, y, b) {
        var sx = x + globalX();
        var sy = y + globalY();
        var menu = menuAt(sx, sy);
        if (menu == null) {
            destroy();
            return true;
        }
        if (!pressed) {
            pressed = true;
            hoverIndex = -1;
            update();
            mouseMove(x, y);
            return true;
        }
        menu.chooseRow(menu.rowAt(menu.translateY(sy)));
        return true;
    }

    function mouseUp(x, y, b) {
        if (!pressed)
            return true;
        var sx = x + globalX();
        var sy = y + globalY();
        var menu = menuAt(sx, sy);
        if (manhattanReached && menu != null) {
            menu.chooseRow(menu.rowAt(menu.translateY(sy)));
        } else {
            pressX = -1;
            pressY = -1;
        }
        return true;
    }

    // A menu closes its child menu first.
    function destroy() {
        if (childMenu != null) {
            childMenu.destroy();
            childMenu = null;
        }
        if (parentMenu != null && parentMenu.childMenu == this)
            parentMenu.childMenu = null;
        ::Widget.destroy();
    }
}

// Makes a menu (a later unit may make its own kind).
function createMenu(par, list, parentMenu) {
    return ::Menu(par, list, parentMenu);
}


// ComboBox: a button that shows the chosen item of its list and opens the list (a
// ComboBoxMenu on the main widget) below or above itself when pressed. onChange runs when
// the choice changes.
class ComboBox extends Button {
    static DIRECTION_DOWN = 0;
    static DIRECTION_UP = 1;
    dirty = true;
    cacheOn = null;
    cacheOff = null;
    direction = 0;                  // where the list opens
    menu = null;
    onChange = null;
    checked = false;                // the list is open

    constructor(par, direction = 0) {
        ::Button.constructor(par);
        onChange = function(obj) {};
        this.direction = direction;
        menu = ::ComboBoxMenu(::mainWidget, this);
        menu._visible = false;
        menu.selectedIndex = 0;
    }

    // Places the list at the box's left edge (kept on the main widget), below or above it.
    function resized() {
        var main = ::mainWidget;
        var gx = globalX() - main.globalX();
        var gy = globalY() - main.globalY();
        var top = direction == DIRECTION_UP ? gy - menu.h - 1 : gy + h + 1;
        var left = gx + menu.w > main.w ? main.w - menu.w : gx;
        menu.moveTo(left, top);
    }

    function addItem(text) {
        menu.addItem(text);
        resized();
    }

    function clear() {
        menu.clear();
        resized();
    }

    function currentItem() {
        return menu.currentItem();
    }

    function currentItemText() {
        return menu.currentItemText();
    }

    function hoverItemText() {
        return menu.hoverItemText();
    }

    // Chooses item i, kept within the list.
    function setCurrentItem(i) {
        var n = menu.items.len();
        if (n == 0)
            return;
        menu.selectedIndex = i < 0 ? 0 : (i >= n ? n - 1 : i);
        menu.update();
        update();
        onChange(this);
    }

    function nextItem() {
        setCurrentItem(menu.selectedIndex + 1);
    }

    function previousItem() {
        setCurrentItem(menu.selectedIndex - 1);
    }

    // Opens the list and hands it the press, so that the list follows this mouse gesture.
    function mouseDown(x, y, b) {
        if (menu.items.len() > 0) {
            resized();
            menu.visible = true;
            menu.raise();
            menu.mouseDown(globalX() - menu.globalX(), globalY() - menu.globalY(), b);
            menu.grabMouse();
        }
        pressed = true;
        checked = true;
        onClick(this);
        update();
        return false;
    }

    function mouseUp(x, y, b) {
        pressed = false;
        checked = false;
        update();
        return true;
    }

    function paint(p) {
        paintButton(p, pressed || checked, "");
        p.setColor(::COLOR_COMBO_TRIANGLE);
        ::fillTriangle(p, w - 10, h / 2.0 - 3, w - 12, h / 2.0, w - 8, h / 2.0);
        ::fillTriangle(p, w - 10, h / 2.0 + 5, w - 12, h / 2.0 + 2, w - 8, h / 2.0 + 2);
        var text = currentItemText();
        if (text == "")
            return;
        p.setColor(::COLOR_COMBO_TEXT);
        p.setFont("Trebuchet MS", "", 9);
        p.drawTextRect(text, 0, 0, w - 12, h);
    }
}


// PresetCombo: a combo box in the look of the preset buttons, showing its `text`.
class PresetCombo extends ComboBox {
    presets = null;
    onHoverChange = null;
    text = "PresetCombo";

    constructor(par, presets, direction = 0) {
        ::ComboBox.constructor(par, direction);
        this.presets = presets;
        clickOnce = false;
    }

    function paint(p) {
        p.rect(0, 0, w, h);
        p.clip();
        p.translate(0, -1);
        ::paintPresetFrame(p, w, h, pressed);
        var d = pressed ? 1 : 0;
        p.setColor(0xFFFFFF, 200);
        ::fillTriangle(p, w - 10 + d, h / 2.0 - 3, w - 12 + d, h / 2.0, w - 8 + d, h / 2.0);
        ::fillTriangle(p, w - 10 + d, h / 2.0 + 5, w - 12 + d, h / 2.0 + 2, w - 8 + d,
                       h / 2.0 + 2);
        if (currentItemText() == "")
            return;
        p.setColor(0xCCCCCC, 240);
        p.setFont("Trebuchet MS", "", 9);
        p.translate(6, 0);
        p.scale(1.2, 1);
        p.drawTextRectPos(text, 0, 0, (w - 18) / 1.2, h - 2, 0, 0.5);
    }
}
