// The script VM of an editor: its set-up in a fixed order, and loading from memory.
#include "editor/ScriptSetup.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/AudioPluginEditor.h"
#include "editor/GuiScriptContainer.h"
#include "editor/HostNatives.h"
#include "editor/presets/PresetNatives.h"
#include "graphics/natives/GraphicsNatives.h"
#include "plugin/PluginInterface.h"
#include "script/stdlib/include/sqstdaux.h"
#include "script/stdlib/include/sqstdblob.h"
#include "script/stdlib/include/sqstdio.h"
#include "script/stdlib/include/sqstdmath.h"
#include "script/stdlib/include/sqstdstring.h"
#include "script/stdlib/include/sqstdsystem.h"

namespace tinelo {

namespace {

constexpr SQInteger kInitialStack = 1024;
// Signatures of the instrument's optional methods, as the compiler spells the two
// member-function types.
constexpr const char* kRegisterSquirrelSignature = "M15PluginInterfaceFvPvE";
constexpr const char* kCustomGuiScriptSignature = "M15PluginInterfaceFSsvE";
constexpr std::int32_t kRegisterSquirrelFlags = EXT_READ | 0x40;

using RegisterSquirrelMethod = void (PluginInterface::*)(void*);
using CustomGuiScriptMethod = std::string (PluginInterface::*)();
// The instrument hands its methods out type-erased; these are the types they were made with.
static_assert(sizeof(RegisterSquirrelMethod) == sizeof(PluginMethod));
// std::bit_cast requires equal sizes; these asserts make a mismatch a compile error rather than a
// bad call.
static_assert(sizeof(CustomGuiScriptMethod) == sizeof(PluginMethod));

// Runs the main function on top of the stack with the root table as receiver, then removes
// it. False when it failed.
bool runMain(HSQUIRRELVM v) {
    // The root table is the single parameter, the receiver of main; the pop afterwards removes the
    // closure the load left, so the stack ends as it was before the load.
    sq_pushroottable(v);
    const bool ran = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
    sq_pop(v, 1);
    return ran;
}

void registerInstrumentNatives(AudioPluginEditor& editor, HSQUIRRELVM v) {
    PluginInterface* plugin = editor.getPlugin();
    if (!plugin || !plugin->hasMethods())
        return;
    // The typed method wins; the extension call is the fallback only when getMethod answers null,
    // and an instrument without methods registers nothing.
    if (PluginMethod method = plugin->getMethod("registerSquirrel", kRegisterSquirrelSignature)) {
        (plugin->*std::bit_cast<RegisterSquirrelMethod>(method))(v);
        return;
    }
    plugin->extension("registerSquirrel", v, 8, kRegisterSquirrelFlags);
}

void runCustomScript(AudioPluginEditor& editor, HSQUIRRELVM v) {
    PluginInterface* plugin = editor.getPlugin();
    if (!plugin || !plugin->hasMethods())
        return;
    PluginMethod method = plugin->getMethod("customGuiScript", kCustomGuiScriptSignature);
    if (!method)
        return;
    // The erased pointer is turned back into the type of the signature it was asked for, then
    // called on the instrument.
    const std::string script = (plugin->*std::bit_cast<CustomGuiScriptMethod>(method))();
    if (script.empty())
        return;
    // The size test keeps the int32 cast from wrapping: a script over 2^31 - 1 bytes counts as a
    // failed run, never as a negative size.
    const bool ran =
        script.size() <= 0x7FFFFFFF &&
        SQ_SUCCEEDED(loadScriptBuffer(v, script.data(), std::int32_t(script.size()))) && runMain(v);
    if (!ran)
        std::fputs("custom script error\n", stderr);
}

} // namespace

void setupScript(AudioPluginEditor& editor) {
    editor.requestUpdate();
    // The old VM is closed before a new one opens, so an editor never holds two.
    editor.closeScript();

    HSQUIRRELVM v = sq_open(kInitialStack);
    sq_setprintfunc(v, scriptPrint);
    // The root table stays the bottom entry of the stack for the VM's life.
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sqstd_register_systemlib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    registerGraphicsNatives(v);
    // Natives find the editor through this pointer, so it is set before the host and instrument
    // groups and before any script runs.
    sq_setforeignptr(v, &editor);
    registerHostNatives(v, HostNativeGroup::BeforeInstrument);
    // The instrument's natives sit between the two host groups; this order is fixed.
    registerInstrumentNatives(editor, v);
    registerHostNatives(v, HostNativeGroup::AfterInstrument);
    registerPresetClass(v);
    sqstd_seterrorhandlers(v);

    // Must precede the reads of guiScriptBuffer and guiScriptSizeWord below.
    inflateGuiScript();
    const std::string& override = editor.getScriptOverride();
    const bool loaded =
        override.empty()
            ? SQ_SUCCEEDED(loadScriptBuffer(v, guiScriptBuffer, std::int32_t(guiScriptSizeWord())))
            : override.size() <= 0x7FFFFFFF &&
                  SQ_SUCCEEDED(loadScriptBuffer(v, override.data(), std::int32_t(override.size())));
    // A failure is only printed; the set-up goes on with whatever the root table holds.
    if (!loaded || !runMain(v))
        std::fputs("script error\n", stderr);

    // The VM is handed over even after a failure, so runningEditor still passes events to the
    // script.
    editor.setVM(v);
    // init runs whenever the load succeeded, even if running main then failed.
    if (loaded)
        editor.callInit();
    editor.paint();
    // The instrument's extra script runs only after the first paint.
    runCustomScript(editor, v);
}

SQRESULT loadScriptBuffer(HSQUIRRELVM v, const void* data, std::int32_t size) {
    if (!data)
        return sq_throwerror(v, "invalid buffer passed");
    auto* bytes = static_cast<const unsigned char*>(data);
    // A negative size reads as zero bytes left.
    ScriptBufferReader reader{bytes, std::max<std::int32_t>(size, 0)};
    if (size > 1) {
        // The first byte is the low one: bytes FA FA give 0xFAFA and a compiled stream; bytes EF
        // BB give 0xBBEF and are refused. Buffers of 0 or 1 byte go straight to the compiler.
        const unsigned tag = bytes[0] | unsigned(bytes[1]) << 8;
        if (tag == 0xFAFA)
            return sq_readclosure(v, scriptStreamRead, &reader);
        if (tag == 0xBBEF)
            return sq_throwerror(v, "Unrecognized encoding");
    }
    return sq_compile(v, scriptLexRead, &reader, "buffer", SQTrue);
}

SQInteger scriptLexRead(SQUserPointer p) {
    auto* reader = static_cast<ScriptBufferReader*>(p);
    if (reader->remaining <= 0)
        return 0;
    // Read as unsigned, so bytes from 0x80 up come back positive; a NUL byte answers 0, the same
    // as the end.
    const unsigned char c = *reader->next++;
    reader->remaining--;
    return c;
}

SQInteger scriptStreamRead(SQUserPointer p, SQUserPointer destination, SQInteger size) {
    auto* reader = static_cast<ScriptBufferReader*>(p);
    if (reader->remaining <= 0)
        return -1;
    // Never more than is left: 10 bytes left and a request of 64 copy 10; a request of 0 or less
    // answers 0.
    const std::int32_t count = std::int32_t(std::min<SQInteger>(size, reader->remaining));
    if (count <= 0)
        return 0;
    std::memcpy(destination, reader->next, std::size_t(count));
    reader->next += count;
    reader->remaining -= count;
    return count;
}

// The VM argument is unused; the text goes through the format to standard output.
void scriptPrint(HSQUIRRELVM, const SQChar* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

} // namespace tinelo
