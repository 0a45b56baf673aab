// The instrument's panel: one fixed 478 x 235 picture with the controls of the thirteen
// parameters, the preset menus and the reverb pop-up. init builds it once the script has
// loaded; from then on the host's event calls run the toolkit.

embedFont("ifont.ttf", embed "ifont.ttf");
embedFont("zerkacond.ttf", embed "zerkacond.ttf");
embedFont("zerka.ttf", embed "zerka.ttf");


// MainWidget: the root of the widget tree, covering the whole screen with the panel's
// background image (drawn only where the screen is repainted).
class MainWidget extends Widget {
    constructor(par) {
        ::Widget.constructor(par);
        isCached = false;
    }

    function paint(p) {
        p.drawImage(::imgBackground, 0, 0);
    }
}


// Places a slider or curve display of the panel and binds it to the parameter `paramName`.
function placeControl(control, x, y, paramName) {
    control.moveTo(x, y);
    control.paramName = paramName;
    return control;
}

// The text field of a horizontal slider: right-aligned to the slider's right end, in the
// larger font, at height y.
function addHorizontalField(slider, y) {
    var field = ::ParamEditBox(::mainWidget, slider);
    field.textAlign = [1.0, 0.5];
    field.font = ["ZerkaFont", "", 12];
    field.setGeometry(slider.x + slider.w - 64, y, 64, field.h);
    return field;
}

// The name of a preset menu's item `index`, or null for an item that names no preset (the
// dimmed "!" items, or any index of an empty list).
function presetNameAt(box, index) {
    if (index < 0 || index >= box.list.len() || box.list[index][0] == '!')
        return null;
    return box.list[index];
}

// Reads the user presets into a menu's list before it opens.
function listUserPresets(box) {
    box.list = ::pluginPresets.userPresets();
    if (box.list.len() == 0)
        box.list = ["!No user presets"];
    return true;
}

// A menu button of the panel with its list, at (x, y), width wide.
function addMenuButton(list, x, y, width) {
    var box = ::MenuBox(::mainWidget, list);
    box.setGeometry(x, y, width, 18);
    return box;
}

// Moves a vertical slider's field by dx and gives it its own width and text alignment, so
// that it sits over the label printed on the panel.
function adjustField(slider, dx, width, alignX) {
    var field = slider.editBox;
    field.setGeometry(field.x + dx, field.y, width, field.h);
    field.textAlign = [alignX, 0.5];
}


function init() {
    // Images, presets and the screen.
    ::imgBackground <- ::Image(embed "background.png");
    ::imgHandleH <- ::Image(embed "handle_h.png", "noprocess");
    ::imgHandleV <- ::Image(embed "handle_v.png", "noprocess");
    ::imgReverb <- ::Image(embed "reverb.png");
    ::presets_zip <- embed "presets.zip";
    ::pluginPresets <- ::PluginPresets("Quarve Tinel", ::userdata_ptr(::presets_zip),
                                       ::userdata_size(::presets_zip));
    ::screen <- ::Image(::Image.RGB24, 478, 235);
    ::p <- ::Painter(::screen);
    ::p.setFont("ifont", "", 12);

    ::mainWidget <- ::MainWidget(null);
    ::mainWidget.setGeometry(0, 0, 478, 235);

    // The sliders and curves, left to right across the panel's sections.
    ::slDecay <- ::placeControl(::TinySlider(::mainWidget), 258, 85, "rel1");
    ::slRelease <- ::placeControl(::TinySlider(::mainWidget), 283, 85, "rel2");
    ::slRelease.drawTrack = false;
    ::slCutoff <- ::placeControl(::TinySlider(::mainWidget), 318, 85, "freq");
    ::slQ <- ::placeControl(::TinySlider(::mainWidget), 343, 85, "q");
    ::slQ.drawTrack = false;
    ::slRoom <- ::placeControl(::TinySlider(::mainWidget), 379, 85, "room");
    ::slRoomSize <- ::placeControl(::TinySlider(::mainWidget), 404, 85, "roomsize");
    ::slRoomSize.drawTrack = false;
    ::slVolume <- ::placeControl(::TinySlider(::mainWidget), 448, 85, "ogain");
    ::slDynamics <- ::placeControl(::TinySliderH(::mainWidget), 84, 91, "vcurve");
    ::slDrive <- ::placeControl(::TinySliderH(::mainWidget), 84, 160, "dcurve");
    ::slDriveAmount <- ::placeControl(::TinySliderH(::mainWidget), 84, 182, "dgain");
    ::slDriveAmount.drawTrack = false;
    ::velocityCurve <- ::placeControl(::CurveDisplay(::mainWidget), 13, 75, "vcurve");
    ::driveCurve <- ::placeControl(::CurveDisplay(::mainWidget), 13, 145, "dcurve");

    // A curve and its slider show one parameter: each repaints the other.
    ::velocityCurve.updateAlso = [::slDynamics];
    ::slDynamics.updateAlso = [::velocityCurve];
    ::driveCurve.updateAlso = [::slDrive];
    ::slDrive.updateAlso = [::driveCurve];

    // The value fields: above the vertical sliders, then right-aligned over the horizontal
    // ones; the drive's field has no background of its own.
    foreach (slider in [::slDecay, ::slRelease, ::slCutoff, ::slQ, ::slRoom, ::slRoomSize,
                        ::slVolume])
        ::ParamEditBox(::mainWidget, slider);
    ::adjustField(::slRoomSize, 6, 37, 0.05);
    ::adjustField(::slQ, 6, 27, 0.1);
    ::adjustField(::slRelease, 4, 33, 0.0);
    ::adjustField(::slCutoff, 0, 33, 0.4);
    ::addHorizontalField(::slDynamics, ::slDynamics.y - 1 - 14);
    ::addHorizontalField(::slDrive, ::slDrive.y - 14);
    var driveField = ::addHorizontalField(::slDriveAmount, ::slDriveAmount.y + 22);
    driveField.colors = [null, ::COLOR_DARKBLUE, ::Color(::COLOR_DARKBLUE, 64), ::COLOR_DARKBLUE,
                         null];

    // The preset menus and the reverb button.
    ::factoryPresets <- ::addMenuButton(::pluginPresets.systemPresets(), 256, 34, 59);
    ::factoryPresets.valueFunc = function(index) {
        var name = ::presetNameAt(this, index);
        if (name == null)
            return;
        ::loadState(::pluginPresets.loadSystemPreset(name));
        ::FrontPresetFlash(::mainWidget, name);
    };

    ::userPresets <- ::addMenuButton([], 318, 34, 48);
    ::userPresets.prePopupFunc = ::listUserPresets;
    ::userPresets.valueFunc = function(index) {
        var name = ::presetNameAt(this, index);
        if (name == null)
            return;
        ::loadState(::pluginPresets.loadUserPreset(name));
        ::FrontPresetFlash(::mainWidget, name);
    };

    ::savePreset <- ::addMenuButton([], 366, 34, 48);
    ::savePreset.valueFunc = function(index) {
        ::SaveDialog(::mainWidget);
    };

    ::deletePreset <- ::addMenuButton(["Preset1", "Preset2", "Preset3", "Preset4"], 414, 34, 57);
    ::deletePreset.prePopupFunc = ::listUserPresets;
    ::deletePreset.valueFunc = function(index) {
        var name = ::presetNameAt(this, index);
        if (name == null)
            return;
        ::messageBox("Delete preset " + ::printableText(name) + "?", ["Delete", "Cancel"],
                     function(button):(name) {
                         if (button == 0)
                             ::pluginPresets.deletePreset(name);
                         return true;
                     });
    };

    ::reverbButton <- ::addMenuButton([], 106, 217, 70);
    ::reverbButton.valueFunc = function(index) {
        noShow = true;
        update();
        ::executeLater(function() {
            ::ReverbDialog();
        });
    };
}

// After a state change: the velocity curve at once; every other control follows by polling.
function updateParams() {
    ::velocityCurve.update();
}
