// PluginGuiInterface: the editor contract that every host view drives, and the Framebuffer
// it hands back.
//
// The operations stand in a fixed order (views built against one order must keep working); new
// ones go at the end.
// Coordinates are framebuffer pixels with row 0 at the top; button codes, virtual-key codes
// and modifier bits are those of editor/OSInterface.h and editor/KeyCodes.h.
#pragma once

#include <cstdint>

namespace tinelo {

class PluginInterface;
class OSInterface;

// The editor image: the script image's own memory, 32-bit words in native byte order, row 0 at
// the top, stride 4 * width bytes. Views read the words as premultiplied alpha-first pixels.
// Valid until the next paint; the size is fixed by the first paint.
struct Framebuffer {
    std::uint32_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
};

class PluginGuiInterface {
protected:
    // release() is the way out; nobody deletes through the interface.
    virtual ~PluginGuiInterface() {}

public:
    // Closes the editor and deletes this object.
    virtual void release() = 0;
    virtual void setHostContext(void* context) = 0;
    virtual void* getHostContext() = 0;
    // Makes the editor (replacing one that exists) on this instrument and window services and
    // runs its script. Answers 1 whatever the script achieved.
    virtual std::int32_t open(PluginInterface* plugin, OSInterface* os) = 0;
    // Writes the framebuffer into the pointers that are not null (painting first when no image
    // exists yet and pixels is asked for). False while no editor runs.
    virtual bool getImage(std::uint32_t** pixels, std::int32_t* width, std::int32_t* height,
                          std::int32_t* stride) = 0;
    virtual void paint() = 0;
    virtual bool mouseDown(std::int32_t x, std::int32_t y, std::int32_t buttons) = 0;
    virtual bool mouseUp(std::int32_t x, std::int32_t y, std::int32_t buttons) = 0;
    virtual bool mouseMove(std::int32_t x, std::int32_t y) = 0;
    virtual bool mouseWheel(std::int32_t x, std::int32_t y, float deltaX, float deltaY) = 0;
    virtual bool keyDown(std::int32_t virtualKey) = 0;
    virtual bool keyUp(std::int32_t virtualKey) = 0;
    // UTF-8, NUL-terminated; false for a null text.
    virtual bool textInput(const char* text) = 0;
    virtual bool setModifiers(std::int32_t mask) = 0;
    virtual void tick() = 0;
    virtual void updateParams() = 0;
    virtual void updateSingleParam(std::int32_t index) = 0;
    // The parameter under a point, -1 for none.
    virtual std::int32_t paramAt(std::int32_t x, std::int32_t y) = 0;
    // Ends every edit gesture the editor holds toward the host: its view has gone out of sight,
    // where no release can come and no tick runs to end a wheel burst.
    virtual void endEditGestures() = 0;
};

// A new, closed GUI object. The caller owns it and ends it with release().
PluginGuiInterface* createPluginGui();

} // namespace tinelo
