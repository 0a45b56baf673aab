// A small panel of toolkit widgets for the toolkit tests, 240 x 160 pixels. The widgets are
// globals, so that the tests can look at them.

// The root: a flat background, drawn straight onto the screen.
class TestMain extends Widget {
    constructor() {
        Widget.constructor(null);
        isCached = false;
    }

    function paint(p) {
        p.setColor(0x203040);
        p.rect(0, 0, w, h);
        p.fill();
    }
}

// A plain knob image of the given size.
function makeKnob(w, h, colour) {
    var knob = Image(Image.ARGB32, w, h);
    var kp = Painter(knob);
    kp.setColor(colour);
    kp.roundRect(0, 0, w, h, 3);
    kp.fill();
    kp.destroy();
    return knob;
}

chosen <- "";        // the last text chosen in the menu
comboChanges <- 0;
menu <- null;

function init() {
    ::screen <- Image(Image.RGB24, 240, 160);
    ::p <- Painter(screen);
    p.setFont("ifont", "", 12);
    ::mainWidget <- TestMain();
    mainWidget.setGeometry(0, 0, 240, 160);

    // The slider moves 0.01 per pixel: 100 pixels of track for a 12-pixel knob.
    ::slider <- Slider(mainWidget, makeKnob(16, 12, 0xC0C0C0));
    slider.setGeometry(10, 10, 16, 112);
    slider.bindParam("ogain");

    ::tvslider <- TVSlider(mainWidget, makeKnob(40, 16, 0x406080));
    tvslider.setGeometry(34, 10, 40, 112);
    tvslider.bindParam("freq");

    ::label <- Label(mainWidget, "Label");
    label.color = 0xFFFFFF;
    label.setGeometry(84, 10, 60, 14);

    ::button <- Button(mainWidget);
    button.text = "Menu";
    button.setGeometry(84, 30, 60, 20);
    button.setTooltip("Opens a menu");
    button.onClick = function(obj) {
        ::menu = createMenu(::mainWidget, ["Keys/Rhodes", "Keys/Wurly", "Pads/Warm", "Init"], null);
        ::menu.moveTo(84, 52);
        ::menu.onSelect = function(text) {
            ::chosen = text;
        };
    };

    ::edit <- EditLabel(mainWidget, "abc");
    edit.setGeometry(150, 10, 80, 14);

    ::combo <- ComboBox(mainWidget);
    combo.setGeometry(150, 30, 80, 18);
    combo.addItem("One");
    combo.addItem("Two");
    combo.addItem("Three");
    combo.onChange = function(obj) {
        ::comboChanges++;
    };
}
