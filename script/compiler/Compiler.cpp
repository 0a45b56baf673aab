// Entry points of the script compiler.
#include "script/compiler/Compiler.h"

#include "script/compiler/Parser.h"

namespace sqcompiler {

namespace {

struct TextCursor {
    const std::string* text;
    size_t position;
};

int readText(void* userPointer) {
    auto* cursor = static_cast<TextCursor*>(userPointer);
    if (cursor->position >= cursor->text->size())
        return 0;
    return static_cast<unsigned char>((*cursor->text)[cursor->position++]);
}

} // namespace

bool compile(CharReader read, void* userPointer, const char* sourceName, bool lineOps,
             ConstantTable& constants, FunctionPrototype& out, CompileError& error) {
    try {
        SQCompiler parser(read, userPointer, sourceName, lineOps, constants);
        return parser.run(out, error);
    } catch (const CompileFailure& failure) {
        // The lexer reads its first character while it is being constructed.
        error.message = failure.message;
        error.hasSourceName = sourceName != nullptr;
        error.sourceName = sourceName != nullptr ? sourceName : "unknown";
        error.line = 1;
        error.column = 1;
        return false;
    }
}

bool compileText(const std::string& text, const char* sourceName, bool lineOps,
                 ConstantTable& constants, FunctionPrototype& out, CompileError& error) {
    TextCursor cursor{&text, 0};
    return compile(readText, &cursor, sourceName, lineOps, constants, out, error);
}

} // namespace sqcompiler
