// Entry points of the script compiler, and the builder of the plain prototype tree.
#include "script/compiler/Compiler.h"

#include <memory>
#include <vector>

#include "script/compiler/Parser.h"

namespace sqcompiler {

namespace {

// Builds FunctionPrototype trees: each finished function becomes a prototype that its enclosing
// function adopts when it is finished in turn.
class TreeBuilder : public PrototypeBuilder {
public:
    // Turns one finished function into an owned prototype and stores it in finished_. The returned
    // index is what the enclosing function lists in its `functions`, so every child must be
    // finished before its parent. Example: two nested functions finish as 0 and 1, then the main
    // function finishes as 2 and moves entries 0 and 1 into its own list.
    int finishFunction(const FunctionCode& code) override {
        auto p = std::make_unique<FunctionPrototype>();
        // A null pointer leaves the matching has-flag false, so an unnamed function or source
        // stays distinguishable from one with an empty name.
        if (code.sourceName != nullptr) {
            p->hasSourceName = true;
            p->sourceName = code.sourceName->view();
        }
        if (code.name != nullptr) {
            p->hasName = true;
            p->name = code.name->view();
        }
        p->literals.reserve(code.literals.size());
        for (const CodeLiteral& l : code.literals) {
            Literal literal;
            literal.kind = l.kind;
            literal.integer = l.integer;
            literal.real = l.real;
            // String literals copy the interned text. Userdata literals carry no bytes themselves,
            // only a position in code.userdata, where their payload is fetched.
            if (l.kind == Literal::Kind::String)
                literal.bytes = l.string->view();
            else if (l.kind == Literal::Kind::Userdata)
                literal.bytes = std::move(code.userdata[l.userdata]);
            p->literals.push_back(std::move(literal));
        }
        for (const InternedString* parameter : code.parameters)
            p->parameters.emplace_back(parameter->view());
        for (const CodeOuterValue& o : code.outerValues) {
            OuterValue outer;
            outer.kind = o.kind;
            outer.sourceIndex = o.sourceIndex;
            if (o.sourceName != nullptr)
                outer.sourceName = o.sourceName->view();
            outer.name = o.name->view();
            p->outerValues.push_back(std::move(outer));
        }
        for (const CodeLocalVar& v : code.localVarInfos)
            p->localVarInfos.push_back(LocalVarInfo{std::string(v.name->view()), v.position,
                                                    v.firstInstruction, v.lastInstruction});
        p->lineInfos.assign(code.lineInfos.begin(), code.lineInfos.end());
        p->defaultParams.assign(code.defaultParams.begin(), code.defaultParams.end());
        p->instructions.assign(code.instructions.begin(), code.instructions.end());
        // Each child number is an earlier position in finished_. Moving the pointer out leaves
        // null behind, so a second parent naming the same number would get nothing.
        for (int f : code.functions)
            p->functions.push_back(std::move(finished_[static_cast<size_t>(f)]));
        p->stackSize = code.stackSize;
        p->isGenerator = code.isGenerator;
        p->hasVarParams = code.hasVarParams;
        finished_.push_back(std::move(p));
        // The number is the position just filled: a size of 3 after the push gives 2.
        return static_cast<int>(finished_.size()) - 1;
    }

    // The main function is finished last and so sits at the back. Its children come along through
    // its own functions vector.
    FunctionPrototype takeMain() { return std::move(*finished_.back()); }

private:
    std::vector<std::unique_ptr<FunctionPrototype>> finished_;
};

// The read position of compileText over a string it does not own; the string must outlive the
// compile.
struct TextCursor {
    const std::string* text;
    size_t position;
};

// CharReader callback that answers the next byte as 0..255 and advances, or 0 at the end. The cast
// through unsigned char keeps bytes above 127 from turning negative; a zero byte inside the text
// also answers 0 and so ends the input there.
int readText(void* userPointer) {
    auto* cursor = static_cast<TextCursor*>(userPointer);
    if (cursor->position >= cursor->text->size())
        return 0;
    return static_cast<unsigned char>((*cursor->text)[cursor->position++]);
}

} // namespace

// Failures inside run reach the caller through its return value and `error`; the catch covers a
// CompileFailure that escapes.
bool compile(CharReader read, void* userPointer, const char* sourceName, bool lineOps,
             ConstantTable& constants, PrototypeBuilder& builder, CompileError& error) {
    try {
        SQCompiler parser(read, userPointer, sourceName, lineOps, constants);
        return parser.run(builder, error);
    } catch (const CompileFailure& failure) {
        // The lexer reads its first character while it is being constructed.
        error.message = failure.message;
        error.hasSourceName = sourceName != nullptr;
        error.sourceName = sourceName != nullptr ? sourceName : "unknown";
        // No lexer position exists on this path, so the error is placed at the start of the input.
        error.line = 1;
        error.column = 1;
        return false;
    }
}

bool compile(CharReader read, void* userPointer, const char* sourceName, bool lineOps,
             ConstantTable& constants, FunctionPrototype& out, CompileError& error) {
    // The builder lives only for this call. On failure the prototypes it already holds are dropped
    // and `out` is left as it was.
    TreeBuilder builder;
    if (!compile(read, userPointer, sourceName, lineOps, constants, builder, error))
        return false;
    out = builder.takeMain();
    return true;
}

bool compileText(const std::string& text, const char* sourceName, bool lineOps,
                 ConstantTable& constants, FunctionPrototype& out, CompileError& error) {
    // The cursor lives on this call's stack, and readText reaches it through userPointer.
    TextCursor cursor{&text, 0};
    return compile(readText, &cursor, sourceName, lineOps, constants, out, error);
}

} // namespace sqcompiler
