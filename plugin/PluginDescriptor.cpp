// Lookup and typed reading of descriptor entries.
#include "plugin/PluginDescriptor.h"

#include <cstring>
#include <limits>

namespace tinelo {

namespace {

// Only space and tab count here; descriptorInteger skips a wider set of whitespace.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value of entry for key, or NULL when the entry has another key.
const char* matchEntry(const char* entry, const char* key, std::size_t keyLength) {
    // This matches any entry that starts with key, and the separator checks below reject longer
    // keys: "rate" against "rates^2" stops at 's' and answers NULL.
    if (std::strncmp(entry, key, keyLength) != 0)
        return nullptr;
    const char* p = entry + keyLength;
    while (isBlank(*p))
        ++p;
    // Nothing after a caret is skipped, so "k^ x" answers " x".
    if (*p == '^')
        return p + 1;
    if (*p == ':') {
        ++p;
        while (isBlank(*p))
            ++p;
        return p;
    }
    return nullptr;
}

} // namespace

const char* descriptorFind(const char* block, const char* key) {
    if (!block || !key)
        return nullptr;
    const std::size_t keyLength = std::strlen(key);
    // Each step jumps past the entry's NUL, and an entry beginning with NUL ends the walk.
    for (const char* entry = block; *entry; entry += std::strlen(entry) + 1) {
        if (const char* value = matchEntry(entry, key, keyLength))
            return value;
    }
    return nullptr;
}

std::int32_t descriptorInteger(const char* value, std::int32_t fallback) {
    if (!value)
        return fallback;
    const char* p = value;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    if (*p < '0' || *p > '9')
        return fallback;
    // Saturate instead of overflowing on absurdly long numbers.
    std::int64_t number = 0;
    // The 2^31 limit lets "-2147483648" come out as INT32_MIN exactly, and clamping at each digit
    // keeps number * 10 well inside int64.
    const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + (*p - '0');
        if (number > limit)
            number = limit;
    }
    if (negative)
        number = -number;
    // Only the positive side can overflow int32: "2147483648" clamps to 2147483647, while
    // negatives cannot fall below INT32_MIN.
    if (number > std::numeric_limits<std::int32_t>::max())
        number = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(number);
}

bool descriptorFlag(const char* value) {
    if (!value)
        return false;
    // Only the leading bytes count: "trueish", "10" and "yes" are true, while "True" and "0" are
    // false.
    return std::strncmp(value, "true", 4) == 0 || value[0] == '1' || value[0] == 'Y' ||
           value[0] == 'y';
}

} // namespace tinelo
