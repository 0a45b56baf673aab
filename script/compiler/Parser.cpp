// The parser's frame: the program, tokens and errors, nesting depth, and the code helpers that
// every group of parse functions shares.
#include "script/compiler/Parser.h"

#include <cstring>
#include <memory>

namespace sqcompiler {

namespace {

// Copies the float's bytes into an int32 with memcpy, which gives the same bit pattern without
// reading the float through a pointer of another type; emitLoadFloat stores these bits as the
// instruction's integer argument.
int32_t floatBits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

} // namespace

// The names the compiler itself needs are interned once here, so later checks against `this`,
// `constructor` and the others compare addresses; the lexer gets `this` as its client.
SQCompiler::SQCompiler(CharReader read, void* up, const char* sourceName, bool lineOps,
                       ConstantTable& constants)
    : lex_(read, up, this), lineOps_(lineOps), constants_(constants),
      thisName_(strings_.intern("this")), constructorName_(strings_.intern("constructor")),
      mainName_(strings_.intern("main")), indexName_(strings_.intern("@INDEX@")),
      iteratorName_(strings_.intern("@ITERATOR@")) {
    // A null source name leaves sourceName_ null, which run reports as "unknown" with
    // hasSourceName false.
    if (sourceName != nullptr)
        sourceName_ = strings_.intern(sourceName);
}

void SQCompiler::SetSourceName(const char* name) {
    sourceName_ = strings_.intern(name);
}

// Any parse function may end the compile by throwing CompileFailure, which is caught only here.
// builder_ must be set before compileMain, because the main function is delivered through it.
bool SQCompiler::run(PrototypeBuilder& builder, CompileError& error) {
    try {
        builder_ = &builder;
        compileMain();
        return true;
    } catch (const CompileFailure& failure) {
        error.message = failure.message;
        error.hasSourceName = sourceName_ != nullptr;
        error.sourceName = sourceName_ != nullptr ? std::string(sourceName_->view()) : "unknown";
        // The position is wherever the lexer stood when the failure was thrown, which can be past
        // the start of the faulty construct.
        error.line = lex_.currentLine;
        error.column = lex_.currentColumn;
        return false;
    }
}

// program := statement* EOF
void SQCompiler::compileMain() {
    // The lease is declared before `main`, so it is destroyed after it and the workspace outlives
    // the FunctionState that uses it.
    WorkspaceLease lease(*this);
    FunctionState main(nullptr, lease.workspace);
    fs_ = &main;
    main.setName(mainName_);
    main.addParameter(thisName_);
    main.setSourceName(sourceName_);
    // Recorded after `this` is added, so cleanStack at the end drops whatever the statements left
    // above the parameter.
    int stackSize = main.stackSize();
    // Primes token_ with the first token; TK_EOF is 0, so the loop stops at the end of the input.
    lex();
    while (token_ > 0) {
        statement();
        // A statement that ends with '}' (a block or a body) needs no separator; any other must be
        // followed by ';', a line break, EOF or '}'.
        if (lex_.previousToken != '}')
            optionalSemicolon();
    }
    cleanStack(stackSize);
    main.addLineInfo(lex_.currentLine, lineOps_, true);
    // A RETURN is emitted after the last statement, so running off the end of the script still
    // returns.
    main.emit(_OP_RETURN, SQ_NONE_ARG);
    main.setStackSize(0);
    main.build(*builder_);
    // `main` is a local about to be destroyed, so fs_ must not keep pointing at it.
    fs_ = nullptr;
}

// ---- tokens, errors, nesting ------------------------------------------------------------------

bool SQCompiler::isEndOfStatement() const {
    // Nothing is consumed here: a statement may end at a line break before the current token, at
    // EOF, or just before '}' or ';'.
    return lex_.previousToken == '\n' || token_ == TK_EOF || token_ == '}' || token_ == ';';
}

void SQCompiler::optionalSemicolon() {
    if (token_ == ';') {
        lex();
        return;
    }
    if (!isEndOfStatement())
        fail(CompileErrorId::EndOfStatementExpected);
}

// Checks the current token and moves past it; answers an identifier's or a string's text
// (null for other tokens).
const InternedString* SQCompiler::expect(int token) {
    // TK_CONSTRUCTOR is accepted where an identifier is expected, so `constructor` can stand as a
    // name. Codes above 255 are multi-character tokens reported by spelling; lower ones are single
    // characters reported by code.
    if (token_ != token && !(token_ == TK_CONSTRUCTOR && token == TK_IDENTIFIER)) {
        if (token > 255) {
            const char* spelling = tokenSpelling(token);
            fail(CompileErrorId::ExpectedToken, spelling != nullptr ? spelling : "(null)");
        }
        fail(CompileErrorId::ExpectedCharacter, token);
    }
    const InternedString* value = nullptr;
    // The text is interned before lex(), which replaces lex_.text with the next token's.
    if (token == TK_IDENTIFIER || token == TK_STRING_LITERAL)
        value = strings_.intern(lex_.text);
    lex();
    return value;
}

// The count is raised before it is checked, so the 201st nested guard is the first to fail; the
// destructor takes it back down.
SQCompiler::NestingGuard::NestingGuard(SQCompiler& p) : parser(p) {
    if (++parser.nesting_ > kMaxNesting)
        fail(CompileErrorId::NestedTooDeeply);
}

// Workspaces left by finished functions are reused; a new one is made only when all are lent.
// After main and one nested function, the size is 2 and workspacesLent_ drops back to 1, so the
// next nested function gets workspaces_[1]. Each workspace lives behind a unique_ptr, so growing
// the vector does not move it and the reference stays valid.
SQCompiler::WorkspaceLease::WorkspaceLease(SQCompiler& p)
    : parser(p), workspace([&p]() -> FunctionWorkspace& {
          if (p.workspacesLent_ == p.workspaces_.size())
              p.workspaces_.push_back(std::make_unique<FunctionWorkspace>());
          return *p.workspaces_[p.workspacesLent_++];
      }()) {}

// ---- code helpers -----------------------------------------------------------------------------

void SQCompiler::cleanStack(int size) {
    if (fs_->stackSize() != size)
        fs_->setStackSize(size);
}

void SQCompiler::emitLoadInteger(int32_t value, int target) {
    // A negative target (the default -1) asks for a new target; otherwise the value is loaded into
    // the given slot.
    if (target < 0)
        target = fs_->pushTarget();
    // Only values with the top bit clear (0 to 0x7FFFFFFF) go inline in LOADINT; a negative one
    // such as -1 (0xFFFFFFFF) is loaded from the function's literal table.
    if ((static_cast<uint32_t>(value) & ~0x7FFFFFFFu) == 0)
        fs_->emit(_OP_LOADINT, target, value);
    else
        fs_->emit(_OP_LOAD, target, fs_->integerLiteral(value));
}

void SQCompiler::emitLoadFloat(float value, int target) {
    if (target < 0)
        target = fs_->pushTarget();
    fs_->emit(_OP_LOADFLOAT, target, floatBits(value));
}

void SQCompiler::emitLoadString(const InternedString* text) {
    fs_->emit(_OP_LOAD, fs_->pushTarget(), fs_->stringLiteral(text));
}

// op target, STK(object), STK(key) with the two top targets as operands.
void SQCompiler::emitTwoArgs(int op, int arg3) {
    // The key is popped first because it was pushed last; the result takes a new target in place
    // of the two operands.
    int key = fs_->popTarget();
    int object = fs_->popTarget();
    fs_->emit(op, fs_->pushTarget(), object, key, arg3);
}

// op target, object, key, value with the three top targets.
void SQCompiler::emitDerefOp(int op) {
    // Popped in reverse order of pushing: value, then key, then object.
    int value = fs_->popTarget();
    int key = fs_->popTarget();
    int object = fs_->popTarget();
    fs_->emit(op, fs_->pushTarget(), object, key, value);
}

// When the top target is a local variable's slot, it is replaced by a fresh slot holding a copy,
// so whatever is next written to the top target lands in the copy instead of the variable.
void SQCompiler::moveIfCurrentTargetIsLocal() {
    int target = fs_->topTarget();
    if (fs_->isLocal(target)) {
        target = fs_->popTarget();
        fs_->emit(_OP_MOVE, fs_->pushTarget(), target);
    }
}

// A closure of the function just compiled, in a new target.
void SQCompiler::emitClosure() {
    // functionCount() - 1 is the function added most recently, so this must follow right after the
    // nested function is compiled.
    fs_->emit(_OP_CLOSURE, fs_->pushTarget(), fs_->functionCount() - 1, 0);
}

SQCompiler::BreakableBlock SQCompiler::beginBreakable() {
    // The current lengths of the pending jump lists mark where this block's jumps begin, so
    // endBreakable patches only jumps emitted inside it.
    BreakableBlock b{fs_->unresolvedBreaks.size(), fs_->unresolvedContinues.size()};
    fs_->breakTargets.push_back(0);
    fs_->continueTargets.push_back(0);
    return b;
}

// A `continue` lands on the instruction after `continueTarget`, a `break` after the loop.
void SQCompiler::endBreakable(const BreakableBlock& b, int continueTarget) {
    // Each pending continue's jump gets an offset relative to itself: a continue at 12 with
    // continueTarget 4 gets -8.
    while (fs_->unresolvedContinues.size() > b.continues) {
        int pos = fs_->unresolvedContinues.back();
        fs_->unresolvedContinues.pop_back();
        fs_->setArg(pos, 1, continueTarget - pos);
    }
    // Breaks are patched to the current position, so this must run once all of the block's code
    // has been emitted.
    resolveBreaks(b.breaks);
    fs_->breakTargets.pop_back();
    fs_->continueTargets.pop_back();
}

// Only jumps above `keep` are patched; those below belong to enclosing blocks. With keep 2 and 5
// pending, the last 3 are patched.
void SQCompiler::resolveBreaks(size_t keep) {
    while (fs_->unresolvedBreaks.size() > keep) {
        int pos = fs_->unresolvedBreaks.back();
        fs_->unresolvedBreaks.pop_back();
        fs_->setArg(pos, 1, fs_->currentPos() - pos);
    }
}

} // namespace sqcompiler
