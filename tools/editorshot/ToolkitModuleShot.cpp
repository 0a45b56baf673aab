/*
 * Loads a plug-in module with dlopen, looks up its two toolkit entry points by name and has them
 * make an instrument and a GUI object. The GUI is opened on the instrument with a recording
 * window-services object, ticked the requested number of times, painted, and its pixel buffer
 * written as a PNG through cairo. Every failing step leaves a message in error and makes the call
 * return false; whatever was made is released either way.
 */
#include "tools/editorshot/ToolkitModuleShot.h"

#include <cairo.h>
#include <dlfcn.h>

#include "adapters/toolkit/ToolkitEntries.h"
#include "editor/PluginGuiInterface.h"
#include "editor/driver/EditorDriver.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

namespace {

bool writeImage(PluginGuiInterface& gui, const std::string& output, std::string& error) {
    gui.paint();
    std::uint32_t* pixels = nullptr;
    std::int32_t width = 0, height = 0, stride = 0;
    // A failed getImage, a null buffer or a non-positive size all count as no picture, so cairo is
    // never handed such a buffer.
    if (!gui.getImage(&pixels, &width, &height, &stride) || !pixels || width <= 0 || height <= 0) {
        error = "the module's editor shows no image";
        return false;
    }
    // The surface wraps the GUI's own pixels without copying them and reads them as 32-bit RGB
    // with the top byte ignored, so the buffer must stay valid until the surface is destroyed
    // below.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_RGB24, width, height, stride);
    const bool written =
        cairo_surface_write_to_png(surface, output.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written)
        error = "cannot write " + output;
    return written;
}

} // namespace

bool writeToolkitModuleShot(const std::string& module, int ticks, const std::string& output,
                            std::string& error) {
    // The module stays loaded to the end of the process: it is built not to be unloaded.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = std::string("cannot load the module: ") + dlerror();
        return false;
    }
    // The entries are looked up by their unmangled names and cast to the function types declared
    // in ToolkitEntries.h.
    auto makePlugin =
        reinterpret_cast<decltype(&createToolkitPlugin)>(dlsym(handle, "createToolkitPlugin"));
    auto makeGui = reinterpret_cast<decltype(&createToolkitPluginGui)>(
        dlsym(handle, "createToolkitPluginGui"));
    if (!makePlugin || !makeGui) {
        error = module + " has no toolkit entries";
        return false;
    }
    RecordingOSInterface windowServices; // outlives the GUI object, which may call it
    PluginInterface* plugin = makePlugin();
    PluginGuiInterface* gui = makeGui();
    bool written = false;
    if (!plugin || !gui) {
        error = "the module made no instrument or no editor";
    } else {
        gui->open(plugin, &windowServices);
        for (int i = 0; i < ticks; ++i)
            gui->tick();
        written = writeImage(*gui, output, error);
    }
    // Each object is released only if it was made, so a module that makes just one of the two
    // still gets it back; the GUI goes before the instrument it was opened on.
    if (gui)
        gui->release();
    if (plugin)
        releasePlugin(plugin);
    return written;
}

} // namespace tinelo
