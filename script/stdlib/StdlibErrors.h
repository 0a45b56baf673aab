// StdlibErrors.h: the error texts the standard libraries raise from more than one place,
// written once. They are the words of 2.2.4's libraries, which scripts match, so they stay as
// they are. A text raised in one place stays there, next to the condition that raises it.
#pragma once

namespace sqstderror {

inline constexpr char kIoError[] = "io error";                // a stream read or write fell short
inline constexpr char kInvalidTypeTag[] = "invalid type tag"; // `this` of another class
inline constexpr char kInvalidFormat[] = "invalid format";    // unknown format letter
inline constexpr char kCannotCreateBlob[] = "cannot create blob";
inline constexpr char kIndexOutOfRange[] = "index out of range";
inline constexpr char kCannotOpenFile[] = "cannot open the file";

} // namespace sqstderror
