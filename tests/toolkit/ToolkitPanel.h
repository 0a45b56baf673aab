// The toolkit test panel open in a headless editor, with helpers that run script code in the
// editor's VM and read back values and images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/driver/EditorDriver.h"

namespace tinelo::test {

// The drawing classes, the toolkit and the test panel joined with line markers.
std::string toolkitPanelScript();

class ToolkitPanel {
public:
    ToolkitPanel();

    EditorDriver driver;

    // Runs script statements at the top level of a chunk; answers "" or the error (runIn).
    std::string run(const std::string& statements);
    // The value of an expression as text; "ERROR: ..." when it raises an error.
    std::string eval(const std::string& expression);

    // Paints and copies the screen's pixels (RGB only).
    std::vector<std::uint32_t> image();
    std::int32_t width() const { return 240; }
    std::int32_t height() const { return 160; }

    std::int32_t parameterIndex(const char* id);
    float parameter(const char* id);
};

struct Box {
    std::int32_t x, y, w, h;
    bool contains(std::int32_t px, std::int32_t py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

// The pixels where two images differ by more than `tolerance` in a channel.
std::vector<Box> differingPixels(const std::vector<std::uint32_t>& a,
                                 const std::vector<std::uint32_t>& b, std::int32_t width,
                                 std::int32_t tolerance = 0);

} // namespace tinelo::test
