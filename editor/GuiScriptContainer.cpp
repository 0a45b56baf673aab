// Inflating the stored GUI script.
#include "editor/GuiScriptContainer.h"

#include <cstring>

#include <zlib.h>

namespace tinelo {

namespace {

constexpr std::size_t kPendingOffset = 4;

std::uint32_t readWord(const unsigned char* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

} // namespace

void inflateScriptContainer(unsigned char* container, std::uint32_t compressedSize,
                            unsigned char* buffer, std::uint32_t capacity) {
    if (readWord(container + kPendingOffset) == 0)
        return;
    uLongf produced = capacity;
    const int result = uncompress(buffer, &produced, container + GUI_SCRIPT_HEADER_SIZE,
                                  static_cast<uLong>(compressedSize));
    // A stream that stops short would leave the loader reading zeros as script.
    if (result != Z_OK || produced != capacity)
        throw "Error";
    std::memset(container + kPendingOffset, 0, 4);
}

void inflateGuiScript() {
    inflateScriptContainer(guiScriptContainer, guiScriptCompressedSize, guiScriptBuffer,
                           guiScriptInflatedSize);
}

std::uint32_t guiScriptSizeWord() {
    return readWord(guiScriptContainer);
}

namespace {

// Once per process, while the module loads. A failure here is not fatal: the flag stays set
// and the loader's own call before every load tries again and lets the exception reach open.
struct InflateAtLoad {
    InflateAtLoad() {
        try {
            inflateGuiScript();
        } catch (const char*) {
        }
    }
} inflateAtLoad;

} // namespace

} // namespace tinelo
