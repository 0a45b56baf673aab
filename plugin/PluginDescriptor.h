// PluginDescriptor: the compiled-in list of "key^value" entries that describes
// an instrument (a block of NUL-terminated entries ended by an empty one).
#pragma once

#include <cstdint>

namespace tinelo {

// The value of the first entry of block whose key is key, or NULL.
// Entries are "key^value" (the value starts right after the caret) or
// "key: value" (blanks after the colon are skipped); blanks and tabs may stand
// between the key and the separator. A key that is only a prefix of an entry's
// key does not match.
const char* descriptorFind(const char* block, const char* key);

// A value read as a decimal integer: optional blanks, optional sign, digits;
// what follows is ignored. fallback when value is NULL or has no digits.
std::int32_t descriptorInteger(const char* value, std::int32_t fallback);

// True for values beginning with "true" or with '1', 'Y' or 'y'.
bool descriptorFlag(const char* value);

} // namespace tinelo
