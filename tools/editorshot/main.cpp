// tinelo-editorshot: opens the editor without a window and writes its image as a PNG.
//   tinelo-editorshot [--script FILE | --module FILE] [--ticks N] OUTPUT.png
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/driver/EditorDriver.h"
#include "tools/editorshot/ToolkitModuleShot.h"

namespace {

// Exit status 2 marks a bad command line; the failures further down return 1.
int usage() {
    std::fputs("usage: tinelo-editorshot [--script FILE | --module FILE] [--ticks N] OUTPUT.png\n"
               "  --script FILE  load this script (source or compiled) instead of the stored one\n"
               "  --module FILE  open the editor through a plug-in module's toolkit entries\n"
               "  --ticks N      run N ticks (16 ms each) before the picture is taken\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    tinelo::EditorDriverOptions options;
    int ticks = 0;
    std::string output;
    std::string module;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option that takes a value first checks i + 1 < argc, so an option given last
        // without its value starts with '-' and falls through to the final branch, ending in
        // usage.
        if (arg == "--script" && i + 1 < argc) {
            auto script = tinelo::EditorDriver::readScriptFile(argv[++i]);
            // An empty script is refused here because an empty options.script is what the check
            // after the loop takes to mean that no script was given.
            if (!script || script->empty()) {
                std::fprintf(stderr, "tinelo-editorshot: cannot read %s\n", argv[i]);
                return 1;
            }
            options.script = std::move(*script);
        } else if (arg == "--module" && i + 1 < argc) {
            module = argv[++i];
        } else if (arg == "--ticks" && i + 1 < argc) {
            char* end = nullptr;
            // end must land on the terminator, so "12x" is refused; only 0 to 100000 ticks are
            // accepted.
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 0 || n > 100000)
                return usage();
            ticks = int(n);
        } else if (output.empty() && !arg.empty() && arg[0] != '-') {
            output = arg;
        } else {
            return usage();
        }
    }
    // --script and --module together are refused, since the module path never uses options.script.
    if (output.empty() || (!module.empty() && !options.script.empty()))
        return usage();

    if (!module.empty()) {
        std::string error;
        if (!tinelo::writeToolkitModuleShot(module, ticks, output, error)) {
            std::fprintf(stderr, "tinelo-editorshot: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s: written through %s\n", output.c_str(), module.c_str());
        return 0;
    }

    // Without a module the driver runs either the script from --script or, when options.script is
    // empty, the stored one.
    tinelo::EditorDriver editor(std::move(options));
    editor.tick(ticks);
    if (!editor.writePng(output)) {
        std::fprintf(stderr, "tinelo-editorshot: no image written to %s\n", output.c_str());
        return 1;
    }
    // The size is read back from the driver after the write, so the line reports the picture
    // actually taken.
    const tinelo::Framebuffer image = editor.framebuffer();
    std::printf("%s: %d x %d\n", output.c_str(), image.width, image.height);
    return 0;
}
