// sqerrors.h: the run-time error texts that the VM, its C API and the base library raise from
// more than one place, written once. They are the words of 2.2.4, which scripts match, so they
// stay as they are (a % takes a printf argument). A text raised in one place stays there, next
// to the condition that raises it.
#pragma once

namespace sqerror {

// Memory and limits.
inline constexpr char kNotEnoughMemory[] = "not enough memory"; // allocation refused or limit
inline constexpr char kStackOverflow[] = "stack overflow";      // stack at its limit
inline constexpr char kNativeStackOverflow[] = "Native stack overflow"; // 100 nested re-entries

// Calls.
inline constexpr char kWrongParamCount[] = "wrong number of parameters";
inline constexpr char kNotCallable[] = "attempt to call '%s'"; // the value's type name
inline constexpr char kResumingActive[] = "resuming active generator";

// Containers, indexes and keys.
inline constexpr char kNegativeSize[] = "negative size";
inline constexpr char kIndexOutOfRange[] = "index out of range";
inline constexpr char kSliceOutOfRange[] = "slice out of range";
inline constexpr char kWrongIndexes[] = "wrong indexes"; // slice end before its start
inline constexpr char kWrongIndex[] = "wrong index";     // C API: no such stack index
inline constexpr char kEmptyArray[] = "empty array";
inline constexpr char kNullKey[] = "null is not a valid key";
inline constexpr char kNoSuchIndex[] = "the index doesn't exist"; // C API lookups
inline constexpr char kIndexingWith[] = "indexing %s with %s";    // container and key types
inline constexpr char kNextiFailed[] = "_nexti failed";
inline constexpr char kClassLocked[] =
    "trying to modify a class that has already been instantiated";

// Types and conversions.
inline constexpr char kWrongType[] = "wrong type";
inline constexpr char kWrongParameter[] = "wrong parameter";
inline constexpr char kInvalidObjectType[] = "invalid object type";
inline constexpr char kNotAClosure[] = "the object is not a closure";
inline constexpr char kNotAnInstance[] = "the object is not a class instance";
inline constexpr char kInvalidFreeVar[] = "invalid free var index";
inline constexpr char kCannotConvert[] = "cannot convert the string";

} // namespace sqerror
