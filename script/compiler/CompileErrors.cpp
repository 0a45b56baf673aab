// Raising compile errors: the one place that turns an error into its text.
#include "script/compiler/CompileErrors.h"

#include <cstdarg>

#include "script/compiler/NumberText.h"

namespace sqcompiler {

namespace {

const char* const kTexts[] = {
#define SQ_COMPILE_ERROR_TEXT(name, text, when) text,
    SQ_COMPILE_ERROR_LIST(SQ_COMPILE_ERROR_TEXT)
#undef SQ_COMPILE_ERROR_TEXT
};

} // namespace

void fail(CompileErrorId id, ...) {
    char buffer[512];
    va_list args;
    va_start(args, id);
    scvsprintf(buffer, sizeof buffer, kTexts[static_cast<int>(id)], args);
    va_end(args);
    throw CompileFailure{buffer};
}

} // namespace sqcompiler
