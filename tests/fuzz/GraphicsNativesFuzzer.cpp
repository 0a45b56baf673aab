// libFuzzer target for the graphics natives: the input chooses natives and their arguments,
// from which a script is generated and run in a VM set up as the editor sets one up. Calls
// may raise script errors; nothing may crash, leak or read or write out of bounds.
//
// Arguments come from the native table's description of each parameter: mostly a value of
// the kind the parameter takes (numbers from a set with the extremes, pointers from a pool
// of live objects and buffers made by the prologue), sometimes any other value. The pool
// respects the limits the natives leave to scripts and cannot check: objects are never
// destroyed behind the pool's back (destroy natives and autodelete run only on the calls'
// own results, which are all released) and the pixels in the pool belong to a surface outside
// it (finishing a surface frees its pixels). Addresses handed back as user data (of unknown
// kind: a context, a buffer) stand beside the pool's values, and so do null callbacks.
// Set TINELO_FUZZ_PRINT=1 to see each generated script.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <squirrel.h>

#include "graphics/natives/GraphicsNativeTable.h"
#include "graphics/natives/GraphicsNatives.h"
#include "graphics/natives/PointerUserdata.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using tinelo::ArgClass;
using tinelo::ArgSpec;
using tinelo::NativeEntry;
using tinelo::PointerKind;
using tinelo::fuzz::FuzzInput;

constexpr const char* kPrologue = R"(
img <- cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16); autodelete(img, "cairo_surface_t")
rgb <- cairo_image_surface_create(CAIRO_FORMAT_RGB24, 9, 7); autodelete(rgb, "cairo_surface_t")
a8 <- cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8); autodelete(a8, "cairo_surface_t")
rec <- cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nothing)
autodelete(rec, "cairo_surface_t")
tee <- cairo_tee_surface_create(rgb); autodelete(tee, "cairo_surface_t")
cr0 <- cairo_create(img); autodelete(cr0, "cairo_t")
cr1 <- cairo_create(rgb); autodelete(cr1, "cairo_t")
cr2 <- cairo_create(rec); autodelete(cr2, "cairo_t")
cr3 <- cairo_create(tee); autodelete(cr3, "cairo_t")
solid <- cairo_pattern_create_rgba(0.2, 0.4, 0.6, 0.8); autodelete(solid, "cairo_pattern_t")
linear <- cairo_pattern_create_linear(0, 0, 16, 16); autodelete(linear, "cairo_pattern_t")
cairo_pattern_add_color_stop_rgb(linear, 0, 1, 0, 0); cairo_pattern_add_color_stop_rgb(linear, 1, 0, 0, 1)
radial <- cairo_pattern_create_radial(8, 8, 1, 8, 8, 8); autodelete(radial, "cairo_pattern_t")
imgpat <- cairo_pattern_create_for_surface(a8); autodelete(imgpat, "cairo_pattern_t")
m0 <- cairo_matrixptr_create(); autodelete(m0, "cairo_matrixptr"); cairo_matrix_init_scale(m0, 12, 12)
m1 <- cairo_matrixptr_create(); autodelete(m1, "cairo_matrix_t"); cairo_matrix_init_identity(m1)
options <- cairo_font_options_create()
face <- cairo_font_face_reference(cairo_get_font_face(cr0))
scaled <- cairo_scaled_font_create(face, m0, m1, options)
cairo_rectangle(cr0, 1, 1, 5, 5); path <- cairo_copy_path(cr0); cairo_new_path(cr0)
rects <- cairo_copy_clip_rectangle_list(cr1)
b0 <- cairo_byteptr_create(0); autodelete(b0, "byteptr")
b8 <- cairo_byteptr_create(8); autodelete(b8, "byte*")
b64 <- cairo_byteptr_create(64); autodelete(b64, "charptr")
b4k <- cairo_byteptr_create(4096); autodelete(b4k, "char*")
d0 <- cairo_doubleptr_create(0); autodelete(d0, "doubleptr")
d1 <- cairo_doubleptr_create(1); autodelete(d1, "double*")
d6 <- cairo_doubleptr_create(6); autodelete(d6, "doubleptr")
d64 <- cairo_doubleptr_create(64); autodelete(d64, "doubleptr")
lit <- userdata_ptr(literal)
pximg <- cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2); autodelete(pximg, "cairo_surface_t")
px <- cairo_image_surface_get_data(pximg)
reg0 <- pixman_region32_t_create(); autodelete(reg0, "pixman_region32_t")
reg1 <- pixman_region32_t_create(); autodelete(reg1, "pixman_region32_t")
pixman_region32_add_rectangle(reg1, 2, 2, 5, 5)
ukey <- cairo_byteptr_create(1); autodelete(ukey, "byteptr")
cairo_set_user_data(cr0, ukey, b8, nothing); ud0 <- cairo_get_user_data(cr0, ukey)
cairo_surface_set_user_data(img, ukey, cr1, nothing); ud1 <- cairo_surface_get_user_data(img, ukey)
INF <- 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0
NAN <- INF - INF
)";

constexpr const char* kEpilogue = R"(
cairo_scaled_font_destroy(scaled); cairo_font_face_destroy(face); cairo_font_options_destroy(options)
cairo_path_destroy(path); cairo_rectangle_list_destroy(rects)
)";

// Pool members by what a parameter takes.
constexpr const char* kContexts[] = {"cr0", "cr1", "cr2", "cr3"};
constexpr const char* kSurfaces[] = {"img", "rgb", "a8", "rec", "tee"};
constexpr const char* kPatterns[] = {"solid", "linear", "radial", "imgpat"};
constexpr const char* kSizedBuffers[] = {"b0", "b8", "b64", "b4k", "d0", "d1", "d6", "d64"};
constexpr const char* kBuffers[] = {"b0", "b8",  "b64", "b4k", "d0",  "d1",
                                    "d6", "d64", "m0",  "m1",  "lit", "px"};
constexpr const char* kMatrices[] = {"m0", "m1"};
constexpr const char* kRegions[] = {"reg0", "reg1"};
constexpr const char* kAnyPointer[] = {"cr0",  "img",   "solid",   "face", "scaled", "options",
                                       "path", "rects", "b8",      "d6",   "m0",     "reg0",
                                       "lit",  "px",    "nothing", "ud0",  "ud1"};
constexpr const char* kForeign[] = {"null", "0",      "7",    "2.5",     "\"x\"",
                                    "{}",   "[1, 2]", "true", "literal", "nothing",
                                    "cr0",  "d6",     "reg1", "ud0",     "ud1"};
constexpr const char* kCallbacks[] = {"nothing", "ud0", "ud1", "b8"};
constexpr const char* kNumbers[] = {"0",   "1",   "-1",   "0.5",       "2",    "3.25",
                                    "7.9", "16",  "100",  "-100",      "1000", "0.001",
                                    "NAN", "INF", "-INF", "1000000.0", "-0.75"};
constexpr const char* kIntegers[] = {"0",    "1",     "-1",  "2",          "3",
                                     "7",    "8",     "16",  "100",        "-100",
                                     "4096", "65536", "2.9", "2147483647", "(-2147483647 - 1)"};
// Widths, heights and counts of what a native allocates: no block of gigabytes.
constexpr const char* kSizes[] = {
    "0", "1", "2", "3", "8", "17", "64", "257", "-1", "-5", "32768", "40000", "(-2147483647 - 1)"};
constexpr const char* kEnums[] = {"0",    "1",    "2",     "3",          "4",  "5",
                                  "6",    "12",   "13",    "28",         "29", "-1",
                                  "4096", "8192", "12288", "2147483647", "255"};
constexpr const char* kStrings[] = {
    "\"\"", "\"A\"", "\"Tinelo\"", "\"Ag\\xc3\\xa9\"", "\"\\xff\\xfe\"", "\"bitstream vera sans\""};
// File names that can neither be read nor written.
constexpr const char* kFileNames[] = {"\"\"", "\"/nonexistent-folder/x.png\"", "\"/dev/null\""};

// Natives that release what they are given: run only on the calls' own results.
constexpr std::string_view kReleasing[] = {
    "autodelete", "cairo_destroy", "cairo_surface_destroy", "cairo_pattern_destroy",
    "cairo_font_face_destroy", "cairo_scaled_font_destroy", "cairo_font_options_destroy",
    "cairo_path_destroy", "cairo_rectangle_list_destroy", "cairo_byteptr_destroy",
    "cairo_doubleptr_destroy", "cairo_matrixptr_destroy",
    // Writes files.
    "cairo_surface_write_to_png"};

struct Release {
    std::string_view native;
    const char* statement; // applied to the result r
};

// What the natives hand out that the caller owns, and how a script releases it.
constexpr Release kReleases[] = {
    {"cairo_create", "autodelete(r, \"cairo_t\")"},
    {"cairo_reference", "autodelete(r, \"cairo_t\")"},
    {"cairo_pop_group", "autodelete(r, \"cairo_pattern_t\")"},
    {"cairo_pattern_create_rgb", "autodelete(r, \"cairo_pattern_t\")"},
    {"cairo_pattern_create_rgba", "autodelete(r, \"cairo_pattern_t\")"},
    {"cairo_pattern_create_for_surface", "autodelete(r, \"cairo_pattern_t\")"},
    {"cairo_pattern_create_linear", "autodelete(r, \"cairo_pattern_t\")"},
    {"cairo_pattern_create_radial", "autodelete(r, \"cairo_pattern_t\")"},
    {"cairo_pattern_reference", "autodelete(r, \"cairo_pattern_t\")"},
    {"cairo_pattern_create_rgb_gamma1", "autodelete(r, \"cairo_pattern_t\")"},
    {"cairo_pattern_create_rgba_gamma1", "autodelete(r, \"cairo_pattern_t\")"},
    {"cairo_surface_create_similar", "autodelete(r, \"cairo_surface_t\")"},
    {"cairo_surface_reference", "autodelete(r, \"cairo_surface_t\")"},
    {"cairo_image_surface_create", "autodelete(r, \"cairo_surface_t\")"},
    {"cairo_image_surface_create_for_data", "autodelete(r, \"cairo_surface_t\")"},
    {"cairo_image_surface_create_from_png", "autodelete(r, \"cairo_surface_t\")"},
    {"cairo_image_surface_create_from_png_stream", "autodelete(r, \"cairo_surface_t\")"},
    {"cairo_image_surface_create_from_png_data", "autodelete(r, \"cairo_surface_t\")"},
    {"cairo_recording_surface_create", "autodelete(r, \"cairo_surface_t\")"},
    {"cairo_tee_surface_create", "autodelete(r, \"cairo_surface_t\")"},
    {"pixman_region32_t_create", "autodelete(r, \"pixman_region32_t\")"},
    {"cairo_byteptr_create", "autodelete(r, \"byteptr\")"},
    {"cairo_doubleptr_create", "autodelete(r, \"doubleptr\")"},
    {"cairo_matrixptr_create", "autodelete(r, \"cairo_matrixptr\")"},
    {"cairo_copy_path", "cairo_path_destroy(r)"},
    {"cairo_copy_path_flat", "cairo_path_destroy(r)"},
    {"cairo_copy_clip_rectangle_list", "cairo_rectangle_list_destroy(r)"},
    {"cairo_font_options_create", "cairo_font_options_destroy(r)"},
    {"cairo_font_options_copy", "cairo_font_options_destroy(r)"},
    {"cairo_font_face_reference", "cairo_font_face_destroy(r)"},
    {"cairo_scaled_font_create", "cairo_scaled_font_destroy(r)"},
    {"cairo_scaled_font_reference", "cairo_scaled_font_destroy(r)"},
};

bool isSizeArgument(std::string_view native, size_t index) {
    if (native == "cairo_byteptr_create" || native == "cairo_doubleptr_create")
        return true;
    if (native == "cairo_image_surface_create")
        return index >= 1;
    if (native == "cairo_surface_create_similar")
        return index >= 2;
    return false;
}

const char* objectOfKind(FuzzInput& in, PointerKind kind) {
    switch (kind) {
    case PointerKind::Context: return in.pick(kContexts);
    case PointerKind::Surface: return in.pick(kSurfaces);
    case PointerKind::Pattern: return in.pick(kPatterns);
    case PointerKind::FontFace: return "face";
    case PointerKind::ScaledFont: return "scaled";
    case PointerKind::FontOptions: return "options";
    case PointerKind::Path: return "path";
    case PointerKind::RectangleList: return "rects";
    default: return "nothing";
    }
}

const char* blockOfKind(FuzzInput& in, PointerKind kind) {
    switch (kind) {
    case PointerKind::SizedBuffer: return in.pick(kSizedBuffers);
    case PointerKind::Matrix: return in.pick(kMatrices);
    case PointerKind::Region: return in.pick(kRegions);
    default: return "nothing";
    }
}

// A value for the parameter: usually of the kind it takes, one time in eight anything.
std::string argument(FuzzInput& in, std::string_view native, size_t index, const ArgSpec& spec) {
    if (in.byte() % 8 == 0)
        return in.pick(kForeign);
    switch (spec.cls) {
    case ArgClass::Number: return in.pick(kNumbers);
    case ArgClass::Integer:
        return isSizeArgument(native, index) ? in.pick(kSizes) : in.pick(kIntegers);
    case ArgClass::Enum: return in.pick(kEnums);
    case ArgClass::String:
        return native == "cairo_image_surface_create_from_png" ? in.pick(kFileNames)
                                                               : in.pick(kStrings);
    case ArgClass::Object: return objectOfKind(in, spec.kind);
    case ArgClass::Buffer:
    case ArgClass::Array: return in.pick(kBuffers);
    case ArgClass::Block: return blockOfKind(in, spec.kind);
    case ArgClass::Opaque:
    case ArgClass::Userdata: return in.pick(kAnyPointer);
    case ArgClass::Callback: return in.pick(kCallbacks);
    }
    return "null";
}

bool isReleasing(std::string_view name) {
    for (std::string_view releasing : kReleasing) {
        if (name == releasing)
            return true;
    }
    return false;
}

const char* releaseOf(std::string_view name) {
    for (const Release& release : kReleases) {
        if (name == release.native)
            return release.statement;
    }
    return nullptr;
}

std::string generate(FuzzInput& in) {
    static const std::vector<const NativeEntry*> callable = [] {
        std::vector<const NativeEntry*> natives;
        for (const NativeEntry& entry : tinelo::graphicsNatives()) {
            if (!isReleasing(entry.name))
                natives.push_back(&entry);
        }
        return natives;
    }();
    std::string script = kPrologue;
    for (int calls = 0; calls < 64 && !in.empty(); ++calls) {
        const unsigned choice = in.byte() << 8 | in.byte();
        const NativeEntry& native = *callable[choice % callable.size()];
        script += "try { var r = ";
        script += native.name;
        script += "(";
        for (size_t i = 0; i < native.args.size(); ++i) {
            if (i > 0)
                script += ", ";
            script += argument(in, native.name, i, native.args[i]);
        }
        script += ")";
        if (const char* release = releaseOf(native.name)) {
            script += "; ";
            script += release;
        }
        script += " } catch (e) {}\n";
    }
    script += kEpilogue;
    return script;
}

void print(HSQUIRRELVM, const SQChar*, ...) {}

void setGlobal(HSQUIRRELVM v, const char* name, void (*push)(HSQUIRRELVM)) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    push(v);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const std::string script = generate(in);
    if (std::getenv("TINELO_FUZZ_PRINT"))
        std::fprintf(stderr, "%s\n", script.c_str());

    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, print);
    tinelo::registerGraphicsNatives(v);
    setGlobal(v, "nothing", [](HSQUIRRELVM vm) { tinelo::pushPointer(vm, nullptr); });
    // A userdata that is not ours, as an embed literal is.
    setGlobal(v, "literal", [](HSQUIRRELVM vm) { std::memset(sq_newuserdata(vm, 16), 0x41, 16); });
    if (SQ_SUCCEEDED(sq_compilebuffer(v, script.c_str(), static_cast<SQInteger>(script.size()),
                                      "fuzz", SQTrue))) {
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) {
            // The prologue and epilogue never fail; the calls catch their own errors.
            std::abort();
        }
    } else {
        std::abort(); // the generator writes only valid scripts
    }
    sq_close(v);
    return 0;
}
