// Number text that ignores the process locale: script literals, tostring and format always use
// '.' as the decimal point, whatever locale the host application has set.
#pragma once

#include <cstdarg>
#include <cstddef>

// Reads a floating-point number like strtod, always with "C" conventions.
double scstrtod(const char* text, char** end);

// Formatted writes with "C" conventions. Unlike the plain C calls they take the destination's
// size and never write past it; the result is the count of characters written (without the
// terminator), or -1 on an encoding error. A text that does not fit is cut and terminated.
int scsprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int scvsprintf(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Writes to standard output with "C" conventions.
void scprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
