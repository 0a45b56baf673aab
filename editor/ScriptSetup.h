// Setting up an editor's script VM and loading scripts into it from memory.
#pragma once

#include <cstdint>

#include "script/include/squirrel.h"

namespace tinelo {

class AudioPluginEditor;

// A load's view of the bytes still to read.
struct ScriptBufferReader {
    const unsigned char* next;
    std::int32_t remaining;
};

// Builds the editor's VM from scratch: print function, standard libraries, graphics and host
// natives, PluginPresets, the instrument's own natives, error handlers; loads and runs the GUI
// script (the stored one or the editor's override), calls init, paints once, then runs the
// instrument's extra script if it offers one. Script failures are reported on standard error
// ("script error\n", "custom script error\n") and the set-up goes on.
void setupScript(AudioPluginEditor& editor);

// Loads one script held in memory (a compiled stream tagged FA FA, or source text) and leaves
// its main function on the stack. Errors are raised in the VM, not printed.
SQRESULT loadScriptBuffer(HSQUIRRELVM v, const void* data, std::int32_t size);

// The character reader for source text: the next byte (0 at the end or at a NUL byte).
SQInteger scriptLexRead(SQUserPointer reader);
// The byte reader for compiled streams: up to `size` bytes, -1 when nothing is left.
SQInteger scriptStreamRead(SQUserPointer reader, SQUserPointer destination, SQInteger size);
// The VM's print function: vprintf to standard output.
void scriptPrint(HSQUIRRELVM v, const SQChar* format, ...);

} // namespace tinelo
