// The script parser: a recursive-descent compiler that emits code while it parses, one
// FunctionState per function being compiled. Each expression leaves its value in a stack slot
// (its "target"); a name or field that may still be assigned to is left unfetched and described
// by the expression state, so that `a.b = c` becomes one SET instead of a GET and a SET.
#include "script/compiler/Compiler.h"

#include <cstdarg>
#include <cstring>
#include <memory>

#include "script/compiler/FunctionState.h"
#include "script/compiler/NumberText.h"

namespace sqcompiler {

namespace {

// What the last primary expression left behind.
constexpr int kNoDeref = -1;    // a plain value in the top target
constexpr int kFieldDeref = -2; // object and key in the two top targets, not yet fetched
// (a value >= 0 is the stack slot of a local, or of the copy of a free variable or constant)

// Deep nesting would exhaust the native stack; no real script comes close to this.
constexpr int kMaxNesting = 200;

struct ExpState {
    int deref = kNoDeref;
    bool freeVar = false;       // the slot holds a copy that must not be assigned
    bool classOrDelete = false; // leave the last field unfetched for class/delete/++/--
};

int32_t floatBits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

class SQCompiler final : public LexerClient {
public:
    SQCompiler(CharReader read, void* up, const char* sourceName, bool lineOps,
               ConstantTable& constants)
        : lex_(read, up, this), lineOps_(lineOps), constants_(constants) {
        if (sourceName != nullptr) {
            hasSourceName_ = true;
            sourceName_ = sourceName;
        }
    }

    void SetSourceName(const char* name) override {
        hasSourceName_ = true;
        sourceName_ = name;
    }

    bool run(FunctionPrototype& out, CompileError& error) {
        try {
            compileMain(out);
            return true;
        } catch (const CompileFailure& failure) {
            error.message = failure.message;
            error.hasSourceName = hasSourceName_;
            error.sourceName = hasSourceName_ ? sourceName_ : std::string("unknown");
            error.line = lex_.currentLine;
            error.column = lex_.currentColumn;
            return false;
        }
    }

private:
    // ---- helpers ---------------------------------------------------------------------------

    [[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buffer[512];
        va_list args;
        va_start(args, format);
        scvsprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        throw CompileFailure{buffer};
    }

    void lex() { token_ = lex_.lex(); }

    bool isEndOfStatement() const {
        return lex_.previousToken == '\n' || token_ == TK_EOF || token_ == '}' || token_ == ';';
    }

    void optionalSemicolon() {
        if (token_ == ';') {
            lex();
            return;
        }
        if (!isEndOfStatement())
            fail("end of statement expected (; or lf)");
    }

    // Checks the current token and moves past it; an identifier's text is returned.
    std::string expect(int token) {
        if (token_ != token && !(token_ == TK_CONSTRUCTOR && token == TK_IDENTIFIER)) {
            if (token > 255) {
                const char* spelling = tokenSpelling(token);
                fail("expected '%s'", spelling != nullptr ? spelling : "(null)");
            }
            fail("expected '%c'", token);
        }
        std::string value;
        if (token == TK_IDENTIFIER || token == TK_STRING_LITERAL)
            value = lex_.text;
        lex();
        return value;
    }

    struct NestingGuard {
        explicit NestingGuard(SQCompiler& p) : parser(p) {
            if (++parser.nesting_ > kMaxNesting)
                parser.fail("script nested too deeply");
        }
        ~NestingGuard() { parser.nesting_--; }
        SQCompiler& parser;
    };

    void cleanStack(int size) {
        if (fs_->stackSize() != size)
            fs_->setStackSize(size);
    }

    void emitLoadInteger(int32_t value, int target = -1) {
        if (target < 0)
            target = fs_->pushTarget();
        if ((static_cast<uint32_t>(value) & ~0x7FFFFFFFu) == 0)
            fs_->emit(_OP_LOADINT, target, value);
        else
            fs_->emit(_OP_LOAD, target, fs_->literal(Literal::makeInteger(value)));
    }

    void emitLoadFloat(float value, int target = -1) {
        if (target < 0)
            target = fs_->pushTarget();
        fs_->emit(_OP_LOADFLOAT, target, floatBits(value));
    }

    void emitLoadString(const std::string& text) {
        fs_->emit(_OP_LOAD, fs_->pushTarget(), fs_->literal(Literal::makeString(text)));
    }

    // op target, STK(object), STK(key) with the two top targets as operands.
    void emitTwoArgs(int op, int arg3 = 0) {
        int key = fs_->popTarget();
        int object = fs_->popTarget();
        fs_->emit(op, fs_->pushTarget(), object, key, arg3);
    }

    // op target, object, key, value with the three top targets.
    void emitDerefOp(int op) {
        int value = fs_->popTarget();
        int key = fs_->popTarget();
        int object = fs_->popTarget();
        fs_->emit(op, fs_->pushTarget(), object, key, value);
    }

    void moveIfCurrentTargetIsLocal() {
        int target = fs_->topTarget();
        if (fs_->isLocal(target)) {
            target = fs_->popTarget();
            fs_->emit(_OP_MOVE, fs_->pushTarget(), target);
        }
    }

    // ---- loops and jumps -------------------------------------------------------------------

    struct BreakableBlock {
        size_t breaks;
        size_t continues;
    };

    BreakableBlock beginBreakable() {
        BreakableBlock b{fs_->unresolvedBreaks.size(), fs_->unresolvedContinues.size()};
        fs_->breakTargets.push_back(0);
        fs_->continueTargets.push_back(0);
        return b;
    }

    // A `continue` lands on the instruction after `continueTarget`, a `break` after the loop.
    void endBreakable(const BreakableBlock& b, int continueTarget) {
        while (fs_->unresolvedContinues.size() > b.continues) {
            int pos = fs_->unresolvedContinues.back();
            fs_->unresolvedContinues.pop_back();
            fs_->setArg(pos, 1, continueTarget - pos);
        }
        resolveBreaks(b.breaks);
        fs_->breakTargets.pop_back();
        fs_->continueTargets.pop_back();
    }

    void resolveBreaks(size_t keep) {
        while (fs_->unresolvedBreaks.size() > keep) {
            int pos = fs_->unresolvedBreaks.back();
            fs_->unresolvedBreaks.pop_back();
            fs_->setArg(pos, 1, fs_->currentPos() - pos);
        }
    }

    // ---- program and statements ------------------------------------------------------------

    void compileMain(FunctionPrototype& out) {
        FunctionState main(nullptr);
        fs_ = &main;
        main.setName("main");
        main.addParameter("this");
        main.setSourceName(hasSourceName_, sourceName_);
        int stackSize = main.stackSize();
        lex();
        while (token_ > 0) {
            statement();
            if (lex_.previousToken != '}')
                optionalSemicolon();
        }
        cleanStack(stackSize);
        main.addLineInfo(lex_.currentLine, lineOps_, true);
        main.emit(_OP_RETURN, SQ_NONE_ARG);
        main.setStackSize(0);
        out = std::move(*main.build());
        fs_ = nullptr;
    }

    void statements() {
        while (token_ != '}' && token_ != TK_DEFAULT && token_ != TK_CASE) {
            statement();
            if (lex_.previousToken != '}' && lex_.previousToken != ';')
                optionalSemicolon();
        }
    }

    void statement() {
        NestingGuard guard(*this);
        fs_->addLineInfo(lex_.currentLine, lineOps_);
        switch (token_) {
        case ';': lex(); break;
        case TK_IF: ifStatement(); break;
        case TK_WHILE: whileStatement(); break;
        case TK_DO: doWhileStatement(); break;
        case TK_FOR: forStatement(); break;
        case TK_FOREACH: foreachStatement(); break;
        case TK_SWITCH: switchStatement(); break;
        case TK_VAR: localDeclaration(); break;
        case TK_RETURN:
        case TK_YIELD: returnOrYield(); break;
        case TK_BREAK:
            if (fs_->breakTargets.empty())
                fail("'break' has to be in a loop block");
            if (fs_->breakTargets.back() > 0)
                fs_->emit(_OP_POPTRAP, fs_->breakTargets.back(), 0);
            fs_->emit(_OP_JMP, 0, -1234);
            fs_->unresolvedBreaks.push_back(fs_->currentPos());
            lex();
            break;
        case TK_CONTINUE:
            if (fs_->continueTargets.empty())
                fail("'continue' has to be in a loop block");
            if (fs_->continueTargets.back() > 0)
                fs_->emit(_OP_POPTRAP, fs_->continueTargets.back(), 0);
            fs_->emit(_OP_JMP, 0, -1234);
            fs_->unresolvedContinues.push_back(fs_->currentPos());
            lex();
            break;
        case TK_FUNCTION: functionStatement(); break;
        case TK_CLASS: classStatement(); break;
        case TK_ENUM: enumStatement(); break;
        case '{': {
            int stackSize = fs_->stackSize();
            lex();
            statements();
            expect('}');
            fs_->setStackSize(stackSize);
            break;
        }
        case TK_TRY: tryCatchStatement(); break;
        case TK_THROW:
            lex();
            commaExpr();
            fs_->emit(_OP_THROW, fs_->popTarget());
            break;
        case TK_CONST: constStatement(); break;
        default:
            commaExpr();
            fs_->popTarget();
            break;
        }
        fs_->snoozeOpt();
    }

    void returnOrYield() {
        int op = _OP_RETURN;
        if (token_ == TK_YIELD) {
            op = _OP_YIELD;
            fs_->markGenerator();
        }
        lex();
        if (!isEndOfStatement()) {
            int expressionStart = fs_->currentPos() + 1;
            commaExpr();
            if (op == _OP_RETURN && fs_->traps > 0)
                fs_->emit(_OP_POPTRAP, fs_->traps, 0);
            fs_->returnExpression = expressionStart;
            fs_->emit(op, 1, fs_->popTarget());
        } else {
            if (op == _OP_RETURN && fs_->traps > 0)
                fs_->emit(_OP_POPTRAP, fs_->traps, 0);
            fs_->returnExpression = -1;
            fs_->emit(op, SQ_NONE_ARG);
        }
    }

    void ifStatement() {
        lex();
        expect('(');
        commaExpr();
        expect(')');
        fs_->emit(_OP_JZ, fs_->popTarget());
        int jzPos = fs_->currentPos();
        int stackSize = fs_->stackSize();
        statement();
        if (token_ != '}' && token_ != TK_ELSE)
            optionalSemicolon();
        cleanStack(stackSize);
        int endOfIf = fs_->currentPos();
        bool hasElse = false;
        if (token_ == TK_ELSE) {
            hasElse = true;
            stackSize = fs_->stackSize();
            fs_->emit(_OP_JMP);
            int jmpPos = fs_->currentPos();
            lex();
            statement();
            optionalSemicolon();
            cleanStack(stackSize);
            fs_->setArg(jmpPos, 1, fs_->currentPos() - jmpPos);
        }
        fs_->setArg(jzPos, 1, endOfIf - jzPos + (hasElse ? 1 : 0));
    }

    void whileStatement() {
        int loopStart = fs_->currentPos();
        lex();
        expect('(');
        commaExpr();
        expect(')');
        BreakableBlock block = beginBreakable();
        fs_->emit(_OP_JZ, fs_->popTarget());
        int jzPos = fs_->currentPos();
        int stackSize = fs_->stackSize();
        statement();
        cleanStack(stackSize);
        fs_->emit(_OP_JMP, 0, loopStart - fs_->currentPos() - 1);
        fs_->setArg(jzPos, 1, fs_->currentPos() - jzPos);
        endBreakable(block, loopStart);
    }

    void doWhileStatement() {
        lex();
        int loopStart = fs_->currentPos();
        int stackSize = fs_->stackSize();
        BreakableBlock block = beginBreakable();
        statement();
        cleanStack(stackSize);
        expect(TK_WHILE);
        int continueTarget = fs_->currentPos();
        expect('(');
        commaExpr();
        expect(')');
        fs_->emit(_OP_JNZ, fs_->popTarget(), loopStart - fs_->currentPos() - 1);
        endBreakable(block, continueTarget);
    }

    void forStatement() {
        lex();
        int stackSize = fs_->stackSize();
        expect('(');
        if (token_ == TK_VAR) {
            localDeclaration();
        } else if (token_ != ';') {
            commaExpr();
            fs_->popTarget();
        }
        expect(';');
        fs_->snoozeOpt();
        int loopStart = fs_->currentPos();
        int jzPos = -1;
        if (token_ != ';') {
            commaExpr();
            fs_->emit(_OP_JZ, fs_->popTarget());
            jzPos = fs_->currentPos();
        }
        expect(';');
        fs_->snoozeOpt();
        // The step expression is compiled here but belongs after the body: cut it out and put it
        // back there unchanged (its internal jumps are relative, so they stay valid).
        int stepStart = fs_->currentPos() + 1;
        if (token_ != ')') {
            commaExpr();
            fs_->popTarget();
        }
        expect(')');
        fs_->snoozeOpt();
        int stepSize = fs_->currentPos() - stepStart + 1;
        std::vector<SQInstruction> step;
        for (int i = 0; i < stepSize; i++)
            step.push_back(fs_->instruction(stepStart + i));
        fs_->popInstructions(stepSize);
        BreakableBlock block = beginBreakable();
        statement();
        int continueTarget = fs_->currentPos();
        for (const SQInstruction& i : step)
            fs_->emitUnoptimized(i);
        fs_->emit(_OP_JMP, 0, loopStart - fs_->currentPos() - 1, 0);
        if (jzPos >= 0)
            fs_->setArg(jzPos, 1, fs_->currentPos() - jzPos);
        cleanStack(stackSize);
        endBreakable(block, continueTarget);
    }

    void foreachStatement() {
        lex();
        expect('(');
        std::string valueName = expect(TK_IDENTIFIER);
        std::string indexName = "@INDEX@";
        if (token_ == ',') {
            indexName = valueName;
            lex();
            valueName = expect(TK_IDENTIFIER);
        }
        expect(TK_IN);
        int stackSize = fs_->stackSize();
        expression();
        expect(')');
        int container = fs_->topTarget();
        int indexPos = fs_->pushLocalVariable(indexName);
        fs_->emit(_OP_LOADNULLS, indexPos, 1);
        int valuePos = fs_->pushLocalVariable(valueName);
        fs_->emit(_OP_LOADNULLS, valuePos, 1);
        int iteratorPos = fs_->pushLocalVariable("@ITERATOR@");
        fs_->emit(_OP_LOADNULLS, iteratorPos, 1);
        int loopStart = fs_->currentPos();
        fs_->emit(_OP_FOREACH, container, 0, indexPos);
        int foreachPos = fs_->currentPos();
        fs_->emit(_OP_POSTFOREACH, container, 0, indexPos);
        BreakableBlock block = beginBreakable();
        statement();
        fs_->emit(_OP_JMP, 0, loopStart - fs_->currentPos() - 1);
        fs_->setArg(foreachPos, 1, fs_->currentPos() - foreachPos);
        fs_->setArg(foreachPos + 1, 1, fs_->currentPos() - foreachPos);
        endBreakable(block, foreachPos - 1);
        cleanStack(stackSize);
        fs_->popTarget();
    }

    void switchStatement() {
        lex();
        expect('(');
        commaExpr();
        expect(')');
        expect('{');
        int subject = fs_->topTarget();
        bool first = true;
        int toNextCondition = -1;
        int skipCondition = -1;
        size_t breaks = fs_->unresolvedBreaks.size();
        fs_->breakTargets.push_back(0);
        while (token_ == TK_CASE) {
            if (!first) {
                // The previous case falls through into this one's body, past its test.
                fs_->emit(_OP_JMP, 0, 0);
                skipCondition = fs_->currentPos();
                fs_->setArg(toNextCondition, 1, fs_->currentPos() - toNextCondition);
            }
            lex();
            expression();
            expect(':');
            int caseValue = fs_->popTarget();
            // The test result must not overwrite a local used as the case value.
            int result = caseValue;
            if (fs_->isLocal(caseValue)) {
                result = fs_->pushTarget();
                fs_->popTarget();
            }
            fs_->emit(_OP_EQ, result, caseValue, subject);
            fs_->emit(_OP_JZ, result, 0);
            if (skipCondition != -1)
                fs_->setArg(skipCondition, 1, fs_->currentPos() - skipCondition);
            toNextCondition = fs_->currentPos();
            int stackSize = fs_->stackSize();
            statements();
            fs_->setStackSize(stackSize);
            first = false;
        }
        if (toNextCondition != -1)
            fs_->setArg(toNextCondition, 1, fs_->currentPos() - toNextCondition);
        if (token_ == TK_DEFAULT) {
            lex();
            expect(':');
            int stackSize = fs_->stackSize();
            statements();
            fs_->setStackSize(stackSize);
        }
        expect('}');
        fs_->popTarget();
        resolveBreaks(breaks);
        fs_->breakTargets.pop_back();
    }

    void localDeclaration() {
        do {
            lex();
            if (token_ == TK_FUNCTION) {
                lex();
                std::string name = expect(TK_IDENTIFIER);
                expect('(');
                createFunction(true, name);
                fs_->emit(_OP_CLOSURE, fs_->pushTarget(), fs_->functionCount() - 1, 0);
                fs_->popTarget();
                fs_->pushLocalVariable(name);
                return;
            }
            std::string name = expect(TK_IDENTIFIER);
            if (token_ == '=') {
                lex();
                expression();
                int source = fs_->popTarget();
                int destination = fs_->pushTarget();
                if (destination != source)
                    fs_->emit(_OP_MOVE, destination, source);
            } else {
                fs_->emit(_OP_LOADNULLS, fs_->pushTarget(), 1);
            }
            fs_->popTarget();
            fs_->pushLocalVariable(name);
        } while (token_ == ',');
    }

    void functionStatement() {
        lex();
        std::string name = expect(TK_IDENTIFIER);
        fs_->pushTarget(0);
        emitLoadString(name);
        if (token_ == TK_DOUBLE_COLON)
            emitTwoArgs(_OP_GET);
        while (token_ == TK_DOUBLE_COLON) {
            lex();
            name = expect(TK_IDENTIFIER);
            emitLoadString(name);
            if (token_ == TK_DOUBLE_COLON)
                emitTwoArgs(_OP_GET);
        }
        expect('(');
        createFunction(true, name);
        fs_->emit(_OP_CLOSURE, fs_->pushTarget(), fs_->functionCount() - 1, 0);
        emitDerefOp(_OP_NEWSLOT);
        fs_->popTarget();
    }

    void classStatement() {
        lex();
        ExpState saved = es_;
        es_ = ExpState{};
        es_.classOrDelete = true;
        prefixedExpr();
        ExpState result = es_;
        es_ = saved;
        if (result.deref == kNoDeref)
            fail("invalid class name");
        if (result.deref != kFieldDeref)
            fail("cannot create a class in a local with the syntax(class <local>)");
        classExpression();
        emitDerefOp(_OP_NEWSLOT);
        fs_->popTarget();
    }

    ConstValue expectScalar() {
        ConstValue value;
        switch (token_) {
        case TK_INTEGER:
            value.kind = ConstValue::Kind::Integer;
            value.integer = lex_.integer;
            break;
        case TK_FLOAT:
            value.kind = ConstValue::Kind::Float;
            value.real = lex_.real;
            break;
        case TK_STRING_LITERAL:
            value.kind = ConstValue::Kind::String;
            value.text = lex_.text;
            break;
        case '-':
            lex();
            switch (token_) {
            case TK_INTEGER:
                value.kind = ConstValue::Kind::Integer;
                value.integer = static_cast<int32_t>(0u - static_cast<uint32_t>(lex_.integer));
                break;
            case TK_FLOAT:
                value.kind = ConstValue::Kind::Float;
                value.real = -lex_.real;
                break;
            default: fail("scalar expected : integer,float");
            }
            break;
        default: fail("scalar expected : integer,float or string");
        }
        lex();
        return value;
    }

    void constStatement() {
        lex();
        std::string name = expect(TK_IDENTIFIER);
        expect('=');
        ConstValue value = expectScalar();
        optionalSemicolon();
        constants_.define(name, value);
    }

    void enumStatement() {
        lex();
        std::string name = expect(TK_IDENTIFIER);
        expect('{');
        ConstValue table;
        table.kind = ConstValue::Kind::Enum;
        int32_t counter = 0;
        while (token_ != '}') {
            std::string key = expect(TK_IDENTIFIER);
            ConstValue value;
            if (token_ == '=') {
                lex();
                value = expectScalar();
            } else {
                value.kind = ConstValue::Kind::Integer;
                value.integer = counter;
                counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
            }
            table.members.emplace_back(key, value);
            if (token_ == ',')
                lex();
        }
        constants_.define(name, table);
        lex();
    }

    void tryCatchStatement() {
        lex();
        fs_->emit(_OP_PUSHTRAP, 0, 0);
        fs_->traps++;
        if (!fs_->breakTargets.empty())
            fs_->breakTargets.back()++;
        if (!fs_->continueTargets.empty())
            fs_->continueTargets.back()++;
        int trapPos = fs_->currentPos();
        statement();
        fs_->traps--;
        fs_->emit(_OP_POPTRAP, 1, 0);
        if (!fs_->breakTargets.empty())
            fs_->breakTargets.back()--;
        if (!fs_->continueTargets.empty())
            fs_->continueTargets.back()--;
        fs_->emit(_OP_JMP, 0, 0);
        int jmpPos = fs_->currentPos();
        fs_->setArg(trapPos, 1, fs_->currentPos() - trapPos);
        expect(TK_CATCH);
        expect('(');
        std::string name = expect(TK_IDENTIFIER);
        expect(')');
        int stackSize = fs_->stackSize();
        int exceptionSlot = fs_->pushLocalVariable(name);
        fs_->setArg(trapPos, 0, exceptionSlot);
        statement();
        fs_->setArg(jmpPos, 0, 0);
        fs_->setArg(jmpPos, 1, fs_->currentPos() - jmpPos);
        cleanStack(stackSize);
    }

    // ---- functions and classes -------------------------------------------------------------

    // Parses a parameter list (after its '('), free variables and body; the new prototype is
    // added to the current function's nested functions.
    void createFunction(bool named, const std::string& name) {
        FunctionState function(fs_);
        if (named)
            function.setName(name);
        function.addParameter("this");
        function.setSourceName(hasSourceName_, sourceName_);
        int defaults = 0;
        while (token_ != ')') {
            if (token_ == TK_VARPARAMS) {
                if (defaults > 0)
                    fail("function with default parameters cannot have variable number of "
                         "parameters");
                function.markVarParams();
                lex();
                if (token_ != ')')
                    fail("expected ')'");
                break;
            }
            std::string parameter = expect(TK_IDENTIFIER);
            function.addParameter(parameter);
            if (token_ == '=') {
                lex();
                expression(); // evaluated in the enclosing function when the closure is made
                function.addDefaultParam(fs_->topTarget());
                defaults++;
            } else if (defaults > 0) {
                fail("expected '='");
            }
            if (token_ == ',')
                lex();
            else if (token_ != ')')
                fail("expected ')' or ','");
        }
        expect(')');
        for (int n = 0; n < defaults; n++)
            fs_->popTarget();
        if (token_ == ':') {
            lex();
            expect('(');
            while (token_ != ')') {
                std::string outer = expect(TK_IDENTIFIER);
                function.addOuterValue(outer);
                if (token_ == ',')
                    lex();
                else if (token_ != ')')
                    fail("expected ')' or ','");
            }
            lex();
        }
        FunctionState* enclosing = fs_;
        fs_ = &function;
        statement();
        function.addLineInfo(lex_.previousToken == '\n' ? lex_.lastTokenLine : lex_.currentLine,
                             lineOps_, true);
        function.emit(_OP_RETURN, SQ_NONE_ARG);
        function.setStackSize(0);
        fs_ = enclosing;
        fs_->addFunction(function.build());
    }

    void functionExpression() {
        lex();
        expect('(');
        createFunction(false, std::string());
        fs_->emit(_OP_CLOSURE, fs_->pushTarget(), fs_->functionCount() - 1, 0);
    }

    void classExpression() {
        int base = -1;
        int attributes = -1;
        if (token_ == TK_EXTENDS) {
            lex();
            expression();
            base = fs_->topTarget();
        }
        if (token_ == TK_ATTR_OPEN) {
            lex();
            fs_->emit(_OP_NEWTABLE, fs_->pushTarget());
            parseTableOrClass(',', TK_ATTR_CLOSE);
            attributes = fs_->topTarget();
        }
        expect('{');
        if (attributes != -1)
            fs_->popTarget();
        if (base != -1)
            fs_->popTarget();
        fs_->emit(_OP_CLASS, fs_->pushTarget(), base, attributes);
        parseTableOrClass(';', '}');
    }

    // Members of a table constructor (separator ',') or a class body (separator ';'); the
    // table or class is the top target.
    void parseTableOrClass(int separator, int terminator) {
        int tablePos = fs_->currentPos();
        int keys = 0;
        while (token_ != terminator) {
            bool hasAttributes = false;
            bool isStatic = false;
            if (separator == ';') {
                if (token_ == TK_ATTR_OPEN) {
                    fs_->emit(_OP_NEWTABLE, fs_->pushTarget());
                    lex();
                    parseTableOrClass(',', TK_ATTR_CLOSE);
                    hasAttributes = true;
                }
                if (token_ == TK_STATIC) {
                    isStatic = true;
                    lex();
                }
            }
            switch (token_) {
            case TK_FUNCTION:
            case TK_CONSTRUCTOR: {
                int kind = token_;
                lex();
                std::string name =
                    kind == TK_FUNCTION ? expect(TK_IDENTIFIER) : std::string("constructor");
                expect('(');
                emitLoadString(name);
                createFunction(true, name);
                fs_->emit(_OP_CLOSURE, fs_->pushTarget(), fs_->functionCount() - 1, 0);
                break;
            }
            case '[':
                lex();
                commaExpr();
                expect(']');
                expect('=');
                expression();
                break;
            default:
                emitLoadString(expect(TK_IDENTIFIER));
                expect('=');
                expression();
                break;
            }
            if (token_ == separator)
                lex();
            keys++;
            int value = fs_->popTarget();
            int key = fs_->popTarget();
            if (hasAttributes)
                fs_->popTarget();
            int flags = (hasAttributes ? NEW_SLOT_ATTRIBUTES_FLAG : 0) |
                        (isStatic ? NEW_SLOT_STATIC_FLAG : 0);
            int table = fs_->topTarget();
            fs_->emit(_OP_NEWSLOTA, flags, table, key, value);
        }
        if (separator == ',')
            fs_->setArg(tablePos, 1, keys); // the constructor's size hint
        lex();
    }

    // ---- expressions -----------------------------------------------------------------------

    void commaExpr() {
        for (expression(); token_ == ',';) {
            fs_->popTarget();
            lex();
            commaExpr();
        }
    }

    void expression() {
        ExpState saved = es_;
        es_ = ExpState{};
        logicalOrExpr();
        switch (token_) {
        case '=':
        case TK_NEWSLOT:
        case TK_MINUSEQ:
        case TK_PLUSEQ:
        case TK_MULEQ:
        case TK_DIVEQ:
        case TK_MODEQ: {
            int op = token_;
            int deref = es_.deref;
            bool freeVar = es_.freeVar;
            if (deref == kNoDeref)
                fail("can't assign expression");
            lex();
            expression();
            switch (op) {
            case TK_NEWSLOT:
                if (freeVar)
                    fail("free variables cannot be modified");
                if (deref != kFieldDeref)
                    fail("can't 'create' a local slot");
                emitDerefOp(_OP_NEWSLOT);
                break;
            case '=':
                if (freeVar)
                    fail("free variables cannot be modified");
                if (deref == kFieldDeref) {
                    emitDerefOp(_OP_SET);
                } else {
                    int source = fs_->popTarget();
                    int destination = fs_->topTarget();
                    fs_->emit(_OP_MOVE, destination, source);
                }
                break;
            default: emitCompoundArith(op, deref == kFieldDeref); break;
            }
            break;
        }
        case '?': {
            lex();
            fs_->emit(_OP_JZ, fs_->popTarget());
            int jzPos = fs_->currentPos();
            int target = fs_->pushTarget();
            expression();
            int first = fs_->popTarget();
            if (target != first)
                fs_->emit(_OP_MOVE, target, first);
            int endOfFirst = fs_->currentPos();
            fs_->emit(_OP_JMP, 0, 0);
            expect(':');
            int jmpPos = fs_->currentPos();
            expression();
            int second = fs_->popTarget();
            if (target != second)
                fs_->emit(_OP_MOVE, target, second);
            fs_->setArg(jmpPos, 1, fs_->currentPos() - jmpPos);
            fs_->setArg(jzPos, 1, endOfFirst - jzPos + 1);
            fs_->snoozeOpt();
            break;
        }
        default: break;
        }
        es_ = saved;
    }

    void emitCompoundArith(int token, bool field) {
        int op = 0;
        switch (token) {
        case TK_MINUSEQ: op = '-'; break;
        case TK_PLUSEQ: op = '+'; break;
        case TK_MULEQ: op = '*'; break;
        case TK_DIVEQ: op = '/'; break;
        case TK_MODEQ: op = '%'; break;
        default: break;
        }
        if (field) {
            int value = fs_->popTarget();
            int key = fs_->popTarget();
            int object = fs_->popTarget();
            // The object and value slots share arg1: object in the high half.
            fs_->emit(_OP_COMPARITH, fs_->pushTarget(), (object << 16) | value, key, op);
        } else {
            int value = fs_->popTarget();
            int local = fs_->topTarget();
            fs_->emit(_OP_COMPARITHL, local, local, value, op);
        }
    }

    using SubExpr = void (SQCompiler::*)();

    void binaryOp(int op, SubExpr operand, int arg3 = 0) {
        lex();
        (this->*operand)();
        int right = fs_->popTarget();
        int left = fs_->popTarget();
        fs_->emit(op, fs_->pushTarget(), right, left, arg3);
    }

    // a && b, a || b: the jump skips the right operand once the left one decides.
    void shortCircuit(int op, SubExpr operand) {
        int first = fs_->popTarget();
        int target = fs_->pushTarget();
        fs_->emit(op, target, 0, first, 0);
        int jumpPos = fs_->currentPos();
        if (target != first)
            fs_->emit(_OP_MOVE, target, first);
        lex();
        (this->*operand)();
        fs_->snoozeOpt();
        int second = fs_->popTarget();
        if (target != second)
            fs_->emit(_OP_MOVE, target, second);
        fs_->snoozeOpt();
        fs_->setArg(jumpPos, 1, fs_->currentPos() - jumpPos);
    }

    void logicalOrExpr() {
        logicalAndExpr();
        if (token_ != TK_OR)
            return;
        shortCircuit(_OP_OR, &SQCompiler::logicalOrExpr);
    }

    void logicalAndExpr() {
        bitwiseOrExpr();
        for (;;) {
            switch (token_) {
            case TK_AND: shortCircuit(_OP_AND, &SQCompiler::logicalAndExpr); break;
            case TK_IN: binaryOp(_OP_EXISTS, &SQCompiler::bitwiseOrExpr); break;
            case TK_INSTANCEOF: binaryOp(_OP_INSTANCEOF, &SQCompiler::bitwiseOrExpr); break;
            default: return;
            }
        }
    }

    void bitwiseOrExpr() {
        bitwiseXorExpr();
        while (token_ == '|')
            binaryOp(_OP_BITW, &SQCompiler::bitwiseXorExpr, BW_OR);
    }

    void bitwiseXorExpr() {
        bitwiseAndExpr();
        while (token_ == '^')
            binaryOp(_OP_BITW, &SQCompiler::bitwiseAndExpr, BW_XOR);
    }

    void bitwiseAndExpr() {
        compareExpr();
        while (token_ == '&')
            binaryOp(_OP_BITW, &SQCompiler::compareExpr, BW_AND);
    }

    void compareExpr() {
        shiftExpr();
        for (;;) {
            switch (token_) {
            case TK_EQ: binaryOp(_OP_EQ, &SQCompiler::shiftExpr); break;
            case '>': binaryOp(_OP_CMP, &SQCompiler::shiftExpr, CMP_G); break;
            case '<': binaryOp(_OP_CMP, &SQCompiler::shiftExpr, CMP_L); break;
            case TK_GE: binaryOp(_OP_CMP, &SQCompiler::shiftExpr, CMP_GE); break;
            case TK_LE: binaryOp(_OP_CMP, &SQCompiler::shiftExpr, CMP_LE); break;
            case TK_NE: binaryOp(_OP_NE, &SQCompiler::shiftExpr); break;
            default: return;
            }
        }
    }

    void shiftExpr() {
        plusExpr();
        for (;;) {
            switch (token_) {
            case TK_USHIFTR: binaryOp(_OP_BITW, &SQCompiler::plusExpr, BW_USHIFTR); break;
            case TK_SHIFTL: binaryOp(_OP_BITW, &SQCompiler::plusExpr, BW_SHIFTL); break;
            case TK_SHIFTR: binaryOp(_OP_BITW, &SQCompiler::plusExpr, BW_SHIFTR); break;
            default: return;
            }
        }
    }

    void plusExpr() {
        multiplyExpr();
        while (token_ == '+' || token_ == '-')
            binaryOp(_OP_ARITH, &SQCompiler::multiplyExpr, token_);
    }

    void multiplyExpr() {
        prefixedExpr();
        while (token_ == '*' || token_ == '/' || token_ == '%')
            binaryOp(_OP_ARITH, &SQCompiler::prefixedExpr, token_);
    }

    // Whether a field just parsed must be fetched now, or stays object+key for what follows.
    bool needGet() const {
        switch (token_) {
        case '=':
        case '(':
        case TK_NEWSLOT:
        case TK_PLUSPLUS:
        case TK_MINUSMINUS:
        case TK_PLUSEQ:
        case TK_MINUSEQ:
        case TK_MULEQ:
        case TK_DIVEQ:
        case TK_MODEQ: return false;
        default: break;
        }
        return !es_.classOrDelete || token_ == '.' || token_ == '[';
    }

    void prefixedExpr() {
        int pos = factor();
        for (;;) {
            switch (token_) {
            case '.':
                pos = -1;
                lex();
                if (token_ == TK_PARENT) {
                    lex();
                    if (!needGet())
                        fail("parent cannot be set");
                    int source = fs_->popTarget();
                    fs_->emit(_OP_GETPARENT, fs_->pushTarget(), source);
                } else {
                    emitLoadString(expect(TK_IDENTIFIER));
                    if (needGet())
                        emitTwoArgs(_OP_GET);
                }
                es_.deref = kFieldDeref;
                es_.freeVar = false;
                break;
            case '[':
                if (lex_.previousToken == '\n')
                    fail("cannot brake deref/or comma needed after [exp]=exp slot declaration");
                lex();
                expression();
                expect(']');
                pos = -1;
                if (needGet())
                    emitTwoArgs(_OP_GET);
                es_.deref = kFieldDeref;
                es_.freeVar = false;
                break;
            case TK_MINUSMINUS:
            case TK_PLUSPLUS:
                if (es_.deref != kNoDeref && !isEndOfStatement()) {
                    int step = token_ == TK_MINUSMINUS ? -1 : 1;
                    lex();
                    if (pos < 0) {
                        emitTwoArgs(_OP_PINC, step);
                    } else {
                        int source = fs_->popTarget();
                        fs_->emit(_OP_PINCL, fs_->pushTarget(), source, 0, step);
                    }
                    // The old value is a plain value: `a.b++` can't be assigned to or deleted.
                    es_.deref = kNoDeref;
                    es_.freeVar = false;
                }
                return;
            case '(':
                if (es_.deref != kNoDeref && pos < 0) {
                    int key = fs_->popTarget();
                    int object = fs_->popTarget();
                    int closure = fs_->pushTarget();
                    int thisTarget = fs_->pushTarget();
                    fs_->emit(_OP_PREPCALL, closure, key, object, thisTarget);
                } else {
                    // A local, a value or a free variable: called with the caller's `this`.
                    fs_->emit(_OP_MOVE, fs_->pushTarget(), 0);
                }
                es_.deref = kNoDeref;
                lex();
                functionCallArgs();
                break;
            default: return;
            }
        }
    }

    void functionCallArgs() {
        int arguments = 1; // this
        while (token_ != ')') {
            expression();
            moveIfCurrentTargetIsLocal();
            arguments++;
            if (token_ == ',') {
                lex();
                if (token_ == ')')
                    fail("expression expected, found ')'");
            }
        }
        lex();
        for (int i = 0; i < arguments - 1; i++)
            fs_->popTarget();
        int stackBase = fs_->popTarget();
        int closure = fs_->popTarget();
        fs_->emit(_OP_CALL, fs_->pushTarget(), closure, stackBase, arguments);
    }

    int identifier() {
        es_.freeVar = false;
        std::string name;
        switch (token_) {
        case TK_THIS: name = "this"; break;
        case TK_CONSTRUCTOR: name = "constructor"; break;
        default: name = lex_.text; break;
        }
        lex();
        int slot = fs_->findLocalVariable(name);
        if (slot != -1) {
            fs_->pushTarget(slot);
            es_.deref = slot;
            return es_.deref;
        }
        int outer = fs_->findOuterVariable(name);
        if (outer != -1) {
            es_.deref = fs_->pushTarget();
            fs_->emit(_OP_LOADFREEVAR, es_.deref, outer);
            es_.freeVar = true;
            return es_.deref;
        }
        ConstValue constant;
        if (constants_.find(name, constant)) {
            if (constant.kind == ConstValue::Kind::Enum) {
                expect('.');
                std::string member = expect(TK_IDENTIFIER);
                const ConstValue* found = nullptr;
                for (const auto& entry : constant.members)
                    if (entry.first == member)
                        found = &entry.second;
                if (found == nullptr || found->kind == ConstValue::Kind::Enum)
                    fail("invalid constant [%s.%s]", name.c_str(), member.c_str());
                ConstValue value = *found;
                constant = value;
            }
            es_.deref = fs_->pushTarget();
            emitConstant(constant, es_.deref);
            es_.freeVar = true;
            return es_.deref;
        }
        // Any other name is a slot of `this` (the VM falls back on the root table).
        fs_->pushTarget(0);
        emitLoadString(name);
        if (needGet())
            emitTwoArgs(_OP_GET);
        es_.deref = kFieldDeref;
        return es_.deref;
    }

    void emitConstant(const ConstValue& value, int target) {
        switch (value.kind) {
        case ConstValue::Kind::Integer: emitLoadInteger(value.integer, target); break;
        case ConstValue::Kind::Float: emitLoadFloat(value.real, target); break;
        case ConstValue::Kind::String:
            fs_->emit(_OP_LOAD, target, fs_->literal(Literal::makeString(value.text)));
            break;
        case ConstValue::Kind::Bool: fs_->emit(_OP_LOADBOOL, target, value.boolean ? 1 : 0); break;
        default: fs_->emit(_OP_LOADNULLS, target, 1); break;
        }
    }

    // Primary expressions. Returns the deref state for names, -1 otherwise.
    int factor() {
        NestingGuard guard(*this);
        es_.deref = kNoDeref;
        switch (token_) {
        case TK_STRING_LITERAL:
            emitLoadString(lex_.text);
            lex();
            break;
        case TK_EMBED_LITERAL:
            fs_->emit(_OP_LOAD, fs_->pushTarget(), fs_->userdataLiteral(lex_.text));
            lex();
            break;
        case TK_VARGC:
            lex();
            fs_->emit(_OP_VARGC, fs_->pushTarget());
            break;
        case TK_VARGV: {
            lex();
            expect('[');
            expression();
            expect(']');
            int index = fs_->popTarget();
            fs_->emit(_OP_GETVARGV, fs_->pushTarget(), index);
            break;
        }
        case TK_IDENTIFIER:
        case TK_CONSTRUCTOR:
        case TK_THIS: return identifier();
        case TK_PARENT:
            lex();
            fs_->emit(_OP_GETPARENT, fs_->pushTarget(), 0);
            break;
        case TK_DOUBLE_COLON:
            fs_->emit(_OP_LOADROOTTABLE, fs_->pushTarget());
            es_.deref = kFieldDeref;
            token_ = '.'; // `::name` parses as `<root>.name`
            return -1;
        case TK_NULL:
            fs_->emit(_OP_LOADNULLS, fs_->pushTarget(), 1);
            lex();
            break;
        case TK_INTEGER:
            emitLoadInteger(lex_.integer);
            lex();
            break;
        case TK_FLOAT:
            emitLoadFloat(lex_.real);
            lex();
            break;
        case TK_TRUE:
        case TK_FALSE:
            fs_->emit(_OP_LOADBOOL, fs_->pushTarget(), token_ == TK_TRUE ? 1 : 0);
            lex();
            break;
        case '[': {
            fs_->emit(_OP_NEWARRAY, fs_->pushTarget());
            int arrayPos = fs_->currentPos();
            int count = 0;
            lex();
            while (token_ != ']') {
                expression();
                if (token_ == ',')
                    lex();
                int value = fs_->popTarget();
                int array = fs_->topTarget();
                fs_->emit(_OP_APPENDARRAY, array, value);
                count++;
            }
            fs_->setArg(arrayPos, 1, count);
            lex();
            break;
        }
        case '{':
            fs_->emit(_OP_NEWTABLE, fs_->pushTarget());
            lex();
            parseTableOrClass(',', '}');
            break;
        case TK_FUNCTION: functionExpression(); break;
        case TK_CLASS:
            lex();
            classExpression();
            break;
        case '-': unaryOp(_OP_NEG); break;
        case '!': unaryOp(_OP_NOT); break;
        case '~': unaryOp(_OP_BWNOT); break;
        case TK_TYPEOF: unaryOp(_OP_TYPEOF); break;
        case TK_RESUME: unaryOp(_OP_RESUME); break;
        case TK_CLONE: unaryOp(_OP_CLONE); break;
        case TK_MINUSMINUS:
        case TK_PLUSPLUS: prefixIncDec(token_); break;
        case TK_DELETE: deleteExpr(); break;
        case TK_DELEGATE: delegateExpr(); break;
        case '(':
            lex();
            commaExpr();
            expect(')');
            break;
        default: fail("expression expected");
        }
        return -1;
    }

    void unaryOp(int op) {
        lex();
        prefixedExpr();
        int source = fs_->popTarget();
        fs_->emit(op, fs_->pushTarget(), source);
    }

    void prefixIncDec(int token) {
        lex();
        ExpState saved = es_;
        es_ = ExpState{};
        es_.classOrDelete = true;
        prefixedExpr();
        int deref = es_.deref;
        es_ = saved;
        if (deref == kNoDeref)
            fail("can't assign expression");
        int step = token == TK_MINUSMINUS ? -1 : 1;
        if (deref == kFieldDeref) {
            emitTwoArgs(_OP_INC, step);
        } else {
            int source = fs_->popTarget();
            fs_->emit(_OP_INCL, fs_->pushTarget(), source, 0, step);
        }
    }

    void deleteExpr() {
        lex();
        ExpState saved = es_;
        es_ = ExpState{};
        es_.classOrDelete = true;
        prefixedExpr();
        int deref = es_.deref;
        es_ = saved;
        if (deref == kNoDeref)
            fail("can't delete an expression");
        if (deref != kFieldDeref)
            fail("cannot delete a local");
        emitTwoArgs(_OP_DELETE);
    }

    void delegateExpr() {
        lex();
        commaExpr();
        expect(':');
        commaExpr();
        int table = fs_->popTarget();
        int delegate = fs_->popTarget();
        fs_->emit(_OP_DELEGATE, fs_->pushTarget(), table, delegate);
    }

    Lexer lex_;
    bool lineOps_;
    ConstantTable& constants_;
    bool hasSourceName_ = false;
    std::string sourceName_;
    FunctionState* fs_ = nullptr;
    ExpState es_;
    int token_ = 0;
    int nesting_ = 0;
};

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
