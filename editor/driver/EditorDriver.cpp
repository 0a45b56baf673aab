// The headless editor.
#include "editor/driver/EditorDriver.h"

#include <cairo.h>
#include <fstream>
#include <iterator>

#include "editor/PluginGui.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

std::int32_t RecordingOSInterface::setModal(bool modal) {
    modalCalls.push_back(modal);
    // Every call is recorded; the answer is whatever the test put in modalAnswer, 1 by default.
    return modalAnswer;
}

void RecordingOSInterface::windowUpdate() {
    ++windowUpdates;
}

void RecordingOSInterface::setCursor(std::int32_t code) {
    cursors.push_back(code);
}

void RecordingOSInterface::setCursorImage(const std::uint32_t* pixels, std::int32_t width,
                                          std::int32_t height, std::int32_t hotX,
                                          std::int32_t hotY) {
    CursorImage image{width, height, hotX, hotY, {}};
    // The product is formed in size_t so it cannot overflow int; a null image or a size of 0 or
    // less is still recorded, with its numbers and no pixels.
    if (pixels && width > 0 && height > 0)
        image.pixels.assign(pixels, pixels + std::size_t(width) * std::size_t(height));
    cursorImages.push_back(std::move(image));
}

EditorDriver::EditorDriver(EditorDriverOptions options) {
    // The recorder must exist before open() receives its pointer; without it open() gets a null
    // OSInterface.
    if (options.recordWindowServices)
        recorder = std::make_unique<RecordingOSInterface>();
    instrument = options.plugin;
    if (!instrument) {
        instrument = createPlugin();
        ownsInstrument = true;
        instrument->setSampleRate(48000.0f);
    }
    // The cast holds because createPluginGui returns a PluginGui.
    guiObject = static_cast<PluginGui*>(createPluginGui());
    // The script has to be given before open(), which copies it into the editor.
    guiObject->useScript(std::move(options.script));
    guiObject->open(instrument, recorder.get());
}

EditorDriver::~EditorDriver() {
    // The GUI goes first, since its editor holds a pointer to the instrument.
    guiObject->release();
    if (ownsInstrument)
        instrument->release();
}

std::optional<std::string> EditorDriver::readScriptFile(const std::string& path) {
    // Binary mode keeps compiled streams byte for byte.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // bad() tells a read error from the ordinary end of the file.
    if (file.bad())
        return std::nullopt;
    return bytes;
}

void EditorDriver::mouseDown(std::int32_t x, std::int32_t y, std::int32_t buttons) {
    guiObject->mouseDown(x, y, buttons);
}

void EditorDriver::mouseUp(std::int32_t x, std::int32_t y, std::int32_t buttons) {
    guiObject->mouseUp(x, y, buttons);
}

void EditorDriver::mouseMove(std::int32_t x, std::int32_t y) {
    guiObject->mouseMove(x, y);
}

void EditorDriver::click(std::int32_t x, std::int32_t y, std::int32_t buttons) {
    // A move first, so the script sees the pointer arrive before the press.
    mouseMove(x, y);
    mouseDown(x, y, buttons);
    mouseUp(x, y, buttons);
}

void EditorDriver::drag(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY,
                        std::int32_t steps) {
    mouseMove(fromX, fromY);
    mouseDown(fromX, fromY);
    // Steps land on whole pixels by truncating division: from 0 to 10 in 3 steps gives 3, 6 and
    // exactly 10. Steps of 0 or less make no moves in between.
    for (std::int32_t i = 1; i <= steps; ++i)
        mouseMove(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    mouseUp(toX, toY);
}

bool EditorDriver::mouseWheel(std::int32_t x, std::int32_t y, float deltaX, float deltaY) {
    return guiObject->mouseWheel(x, y, deltaX, deltaY);
}

bool EditorDriver::keyDown(std::int32_t virtualKey) {
    return guiObject->keyDown(virtualKey);
}

bool EditorDriver::keyUp(std::int32_t virtualKey) {
    return guiObject->keyUp(virtualKey);
}

bool EditorDriver::textInput(const char* text) {
    return guiObject->textInput(text);
}

bool EditorDriver::setModifiers(std::int32_t mask) {
    return guiObject->setModifiers(mask);
}

void EditorDriver::tick(std::int32_t count) {
    // A count of 0 or less sends no tick.
    for (std::int32_t i = 0; i < count; ++i)
        guiObject->tick();
}

void EditorDriver::updateParams() {
    guiObject->updateParams();
}

Framebuffer EditorDriver::framebuffer() {
    Framebuffer image;
    if (!guiObject->getImage(&image.pixels, &image.width, &image.height, &image.stride))
        image = Framebuffer();
    return image;
}

bool EditorDriver::writePng(const std::string& path, bool withAlpha) {
    // Painting first makes the file show the current state.
    guiObject->paint();
    const Framebuffer image = framebuffer();
    if (!image.pixels || image.width <= 0 || image.height <= 0)
        return false;
    // A surface over the editor's own memory: nothing is copied and nothing drawn.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.pixels),
                                            withAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                            image.width, image.height, image.stride);
    // RGB24 ignores the top byte of each word, which is what makes the file opaque.
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

} // namespace tinelo
