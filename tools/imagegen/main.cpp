// tinelo-imagegen: draws the GUI script's four images.
//
//   tinelo-imagegen FONT_DIR OUTPUT_DIR
//
// The lettering uses the generated fonts (ifont.ttf, zerka.ttf, zerkacond.ttf from
// FONT_DIR), registered from memory in the font registry the way the script registers
// them, so the images show the same type as the editor.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "graphics/fonts/FontPatterns.h"
#include "graphics/fonts/FontRegistry.h"
#include "tools/imagegen/PanelImages.h"
#include "tools/imagegen/PngFile.h"

namespace {

using tinelo::imagegen::Canvas;

bool registerFont(const std::string& folder, const char* name) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof())
        return false;
    // Copied by the registry, which keeps it for the life of the process.
    return !bytes.empty() && FcConfigAppFontAddMemory(nullptr, name, bytes.data(),
                                                      static_cast<int>(bytes.size()), 1) == 1;
}

struct Output {
    const char* file;
    std::unique_ptr<Canvas> (*draw)();
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tinelo-imagegen FONT_DIR OUTPUT_DIR\n");
        return 2;
    }
    const std::string fonts = argv[1], out = argv[2];
    for (const char* name : {"ifont.ttf", "zerka.ttf", "zerkacond.ttf"}) {
        if (!registerFont(fonts, name)) {
            std::fprintf(stderr, "tinelo-imagegen: cannot register %s/%s\n", fonts.c_str(), name);
            return 1;
        }
    }
    const Output outputs[] = {
        {"background.png", tinelo::imagegen::drawBackground},
        {"handle_h.png", tinelo::imagegen::drawHorizontalKnob},
        {"handle_v.png", tinelo::imagegen::drawVerticalKnob},
        {"reverb.png", tinelo::imagegen::drawReverbPopup},
    };
    int status = 0;
    for (const Output& output : outputs) {
        std::unique_ptr<Canvas> canvas = output.draw();
        const std::string path = out + "/" + output.file;
        // Written beside the target and moved into place when complete.
        const std::string partial = path + ".part";
        if (cairo_status(canvas->cr()) != CAIRO_STATUS_SUCCESS ||
            !tinelo::imagegen::writeRgbaPng(canvas->surface(), partial) ||
            std::rename(partial.c_str(), path.c_str()) != 0) {
            std::remove(partial.c_str());
            std::fprintf(stderr, "tinelo-imagegen: cannot write %s\n", path.c_str());
            status = 1;
        }
    }
    // Leave nothing for the leak checker of a sanitizer build.
    cairo_debug_reset_static_data();
    tinelo::destroyFontRegistry();
    return status;
}
