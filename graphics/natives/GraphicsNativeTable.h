// The graphics natives and cairo constants that registerGraphicsNatives installs: one table,
// the only place their names, type masks and functions are listed.
#pragma once

#include <cstdint>
#include <span>

#include <squirrel.h>

#include "graphics/natives/ArgSpec.h"

namespace tinelo {

struct NativeEntry {
    const char* name; // the root-table slot and the closure's own name
    SQFUNCTION function;
    const char* mask; // the receiver's '.' first; its length is the exact parameter count
    char result;      // 'U' pointer userdata, 'I', 'F', 'B', 'S', or 0 for none
    std::span<const ArgSpec> args; // the parameters after the receiver
};

struct ConstantEntry {
    const char* name;
    int32_t value;
};

// In registration order.
std::span<const NativeEntry> graphicsNatives();
std::span<const ConstantEntry> graphicsConstants();

} // namespace tinelo
