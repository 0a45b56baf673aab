// EditorDriver: the editor without a window, for tests and tools. It opens a GUI object on a
// real instrument (its own or one it is given) with no window services or with recording ones,
// sends it the events a view would send, and reads back the framebuffer or writes it as PNG.
// It can load a given script (source text or a compiled stream) in place of the stored GUI
// script.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/OSInterface.h"
#include "editor/PluginGuiInterface.h"

namespace tinelo {

class PluginGui;
class PluginInterface;

// Window services that only remember what the editor asked of them.
class RecordingOSInterface final : public OSInterface {
public:
    struct CursorImage {
        std::int32_t width, height, hotX, hotY;
        std::vector<std::uint32_t> pixels;
    };

    std::int32_t setModal(bool modal) override;
    void windowUpdate() override;
    void setCursor(std::int32_t code) override;
    void setCursorImage(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t hotX, std::int32_t hotY) override;

    std::vector<bool> modalCalls;
    std::int32_t windowUpdates = 0;
    std::vector<std::int32_t> cursors;
    std::vector<CursorImage> cursorImages;
    std::int32_t modalAnswer = 1;
};

struct EditorDriverOptions {
    // The instrument; null makes a new one (48 kHz) that the driver owns.
    PluginInterface* plugin = nullptr;
    // False: the editor gets no window services at all.
    bool recordWindowServices = true;
    // Empty: the stored GUI script. Otherwise source text or a compiled stream (FA FA).
    std::string script;
};

class EditorDriver {
public:
    explicit EditorDriver(EditorDriverOptions options = EditorDriverOptions());
    ~EditorDriver();
    EditorDriver(const EditorDriver&) = delete;
    EditorDriver& operator=(const EditorDriver&) = delete;

    // The bytes of a script file, or nothing when it cannot be read.
    static std::optional<std::string> readScriptFile(const std::string& path);

    PluginGui& gui() { return *guiObject; }
    PluginInterface& plugin() { return *instrument; }
    // Null when the options asked for no window services.
    RecordingOSInterface* windowServices() { return recorder.get(); }

    // Events as a view sends them (the view rebuilds the modifier mask before each).
    void mouseDown(std::int32_t x, std::int32_t y, std::int32_t buttons = MOUSE_BUTTON_PRIMARY);
    void mouseUp(std::int32_t x, std::int32_t y, std::int32_t buttons = MOUSE_BUTTON_PRIMARY);
    void mouseMove(std::int32_t x, std::int32_t y);
    void click(std::int32_t x, std::int32_t y, std::int32_t buttons = MOUSE_BUTTON_PRIMARY);
    void drag(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY,
              std::int32_t steps = 8);
    bool mouseWheel(std::int32_t x, std::int32_t y, float deltaX, float deltaY);
    bool keyDown(std::int32_t virtualKey);
    bool keyUp(std::int32_t virtualKey);
    bool textInput(const char* text);
    bool setModifiers(std::int32_t mask);
    void tick(std::int32_t count = 1);
    void updateParams();

    // The current image (painting first when there is none); pixels null when none exists.
    Framebuffer framebuffer();
    // Paints and writes the image as a PNG (opaque unless the script's image has alpha that
    // should show). False when there is no image or the file cannot be written.
    bool writePng(const std::string& path, bool withAlpha = false);

private:
    std::unique_ptr<RecordingOSInterface> recorder;
    PluginInterface* instrument = nullptr;
    bool ownsInstrument = false;
    PluginGui* guiObject = nullptr;
};

} // namespace tinelo
