// ClosureStream.h: the compact closure stream, the stored form of a compiled script.
//
// Layout (little-endian, no padding): u16 marker 0xFAFA, then the main prototype:
//   source name object, name object, eight u32 counts (literals, parameters, outer values,
//   local records, line records, default parameters, instructions, nested functions),
//   the literals, the parameter names, the outer records (u32 kind, source, name), the local
//   records (name, u32 position, u32 first op, u32 last op), the line records (i32 line,
//   i32 op), the default parameters (i32), the instructions (8 bytes each), the nested
//   prototypes in full, u32 stack size, u32 flags (bit 1 generator, bit 0 var args).
// An object is its u32 type word plus a payload: null none, integer i32, float f32,
// string and userdata u32 length and the bytes.
#pragma once

#include "script/sqfuncproto.h"

namespace sqstream {

constexpr unsigned kMarker = 0xFAFA;

// Texts of the failures; the VM's last error carries them.
inline constexpr const char* kIoError = "io error";
inline constexpr const char* kInvalidStream = "invalid stream";
inline constexpr const char* kWriteFailure = "io error (write function failure)";
inline constexpr const char* kReadFailure =
    "io error, read function failure, the origin stream could be corrupted/trucated";
inline constexpr const char* kCorrupted = "invalid or corrupted closure stream";

} // namespace sqstream

// Writes one object; false (last error set) for a type without stored form.
bool WriteObject(HSQUIRRELVM v, SQUserPointer up, SQWRITEFUNC write, SQObjectPtr& o);
// Reads one object.
bool ReadObject(HSQUIRRELVM v, SQUserPointer up, SQREADFUNC read, SQObjectPtr& o);
