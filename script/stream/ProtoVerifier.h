// ProtoVerifier.h: checks that a prototype read from a stream is safe to run.
//
// The VM trusts its instructions: a slot, literal, outer value, nested function or jump
// taken from an instruction indexes an array without a check. A stream is outside data, so
// every loaded tree is verified before a closure over it can exist.
#pragma once

#include "script/sqfuncproto.h"

namespace sqstream {

// Verifies `main` as the function sq_readclosure will wrap in a closure with no outer values
// and no default parameters, and every nested prototype against its enclosing one.
// Returns nullptr when the tree is safe, otherwise a short reason (for tests and tools).
const char* VerifyMainProto(const SQFunctionProto& main);

} // namespace sqstream
