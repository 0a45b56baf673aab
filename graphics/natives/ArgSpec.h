// What each parameter of a graphics native takes, as the native table describes it.
#pragma once

#include <cstdint>

#include "graphics/natives/PointerUserdata.h"

namespace tinelo {

enum class ArgClass : uint8_t {
    Number,   // 'n': read as a script float, widened to double; finite
    Integer,  // 'n': read as a script integer (a float truncates toward zero)
    Enum,     // 'i': a value of the cairo enumeration
    String,   // 's': the string's bytes, zero-terminated
    Object,   // 'u': a library object of `kind`
    Buffer,   // 'u': memory of a known length holding at least `bytes` bytes
    Array,    // 'u': memory holding as many elements as a count argument asks for
    Block,    // 'u': a block of `kind` made by these natives (a byteptr or doubleptr, a matrix,
              //      a region)
    Opaque,   // 'u': an address passed through and never read (user data, keys, closures)
    Callback, // 'u': the address of a function: null only, nothing a script holds is one
    Userdata, // 'u': any userdata (the object-model natives)
};

struct ArgSpec {
    ArgClass cls = ArgClass::Number;
    PointerKind kind = PointerKind::Unknown; // Object and Block
    uint32_t bytes = 0;                      // Buffer: bytes read or written; Array: element size
    bool nullable = false;                   // pointers: a null address is passed on
    bool writes = false;                     // Buffer and Array: the operation writes into it
};

constexpr char maskLetter(ArgClass cls) {
    switch (cls) {
    case ArgClass::Number:
    case ArgClass::Integer: return 'n';
    case ArgClass::Enum: return 'i';
    case ArgClass::String: return 's';
    default: return 'u';
    }
}

} // namespace tinelo
