// The script parser: a recursive-descent compiler that emits code while it parses, one
// FunctionState per function being compiled. Each expression leaves its value in a stack slot
// (its "target"); a name or field that may still be assigned to is left unfetched and described
// by the expression state, so that `a.b = c` becomes one SET instead of a GET and a SET.
//
// The grammar is parsed in these files, each parse function headed by the rule it parses:
//   Parser.cpp                 the program, tokens, nesting and the code helpers shared by all
//   ParseStatements.cpp        statements and control flow
//   ParseExpressions.cpp       expressions, from the comma operator down to the primary ones
//   ParseFunctions.cpp         function declarations, expressions and bodies
//   ParseClassesAndTables.cpp  classes, table and array constructors
//   ParseConstants.cpp         `const` and `enum`, and the names replaced by their values
// FunctionState (the emitter) is the only writer of instructions; each finished function goes to
// a PrototypeBuilder. Names and string literals are interned, so they are compared by address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/compiler/FunctionPrototype.h"
#include "script/compiler/FunctionState.h"
#include "script/compiler/InternTable.h"
#include "script/compiler/Lexer.h"
#include "script/compiler/PrototypeBuilder.h"

namespace sqcompiler {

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

class SQCompiler final : public LexerClient {
public:
    SQCompiler(CharReader read, void* up, const char* sourceName, bool lineOps,
               ConstantTable& constants);

    void SetSourceName(const char* name) override;

    // Compiles the whole input, delivering its functions to `builder` (the main function
    // last); on failure fills `error` and returns false.
    bool run(PrototypeBuilder& builder, CompileError& error);

private:
    // ---- tokens, errors, nesting (Parser.cpp) ----
    void lex() { token_ = lex_.lex(); }
    bool isEndOfStatement() const;
    void optionalSemicolon();
    const InternedString* expect(int token);

    struct NestingGuard {
        explicit NestingGuard(SQCompiler& p);
        ~NestingGuard() { parser.nesting_--; }
        SQCompiler& parser;
    };

    // The workspace of a function being compiled, lent for the function's lifetime. Functions
    // nest strictly, so workspaces are lent and returned like a stack.
    struct WorkspaceLease {
        explicit WorkspaceLease(SQCompiler& p);
        ~WorkspaceLease() { parser.workspacesLent_--; }
        SQCompiler& parser;
        FunctionWorkspace& workspace;
    };

    // ---- code helpers shared by the parse functions (Parser.cpp) ----
    void cleanStack(int size);
    void emitLoadInteger(int32_t value, int target = -1);
    void emitLoadFloat(float value, int target = -1);
    void emitLoadString(const InternedString* text);
    void emitTwoArgs(int op, int arg3 = 0);
    void emitDerefOp(int op);
    void moveIfCurrentTargetIsLocal();
    void emitClosure();

    // Jumps out of loops and switches, resolved when the block ends.
    struct BreakableBlock {
        size_t breaks;
        size_t continues;
    };
    BreakableBlock beginBreakable();
    void endBreakable(const BreakableBlock& b, int continueTarget);
    void resolveBreaks(size_t keep);

    // ---- program and statements (Parser.cpp, ParseStatements.cpp) ----
    void compileMain();
    void statements();
    void statement();
    void blockStatement();
    void ifStatement();
    void whileStatement();
    void doWhileStatement();
    void forStatement();
    std::vector<SQInstruction> forStep();
    void foreachStatement();
    int nullLocal(const InternedString* name);
    void switchStatement();
    int switchCase(int subject, int toNextCondition);
    void caseBody();
    void localDeclaration();
    void returnOrYield();
    void breakStatement();
    void continueStatement();
    void tryCatchStatement();
    void countTrap(int delta);
    void throwStatement();

    // ---- expressions (ParseExpressions.cpp) ----
    void commaExpr();
    void expression();
    void assignment();
    void conditional();
    void emitCompoundArith(int token, bool field);
    using SubExpr = void (SQCompiler::*)();
    void binaryOp(int op, SubExpr operand, int arg3 = 0);
    void shortCircuit(int op, SubExpr operand);
    void logicalOrExpr();
    void logicalAndExpr();
    void bitwiseOrExpr();
    void bitwiseXorExpr();
    void bitwiseAndExpr();
    void compareExpr();
    void shiftExpr();
    void plusExpr();
    void multiplyExpr();
    bool needGet() const;
    void prefixedExpr();
    void fieldAccess();
    void indexAccess();
    void postfixIncDec(int pos);
    void call(int pos);
    void functionCallArgs();
    int factor();
    void literalValue();
    void callValue(int op);
    void varargvElement();
    void rootTableName();
    int identifier();
    ExpState unfetchedPrefixedExpr();
    void unaryOp(int op);
    void prefixIncDec(int token);
    void deleteExpr();
    void delegateExpr();

    // ---- functions (ParseFunctions.cpp) ----
    void functionStatement();
    void localFunction();
    void functionExpression();
    void createFunction(const InternedString* name);
    int parameterList(FunctionState& function);
    void freeVariableList(FunctionState& function);

    // ---- classes, tables and arrays (ParseClassesAndTables.cpp) ----
    void classStatement();
    void classExpression();
    void tableConstructor();
    void arrayConstructor();
    void parseTableOrClass(int separator, int terminator);
    void member();

    // ---- constants (ParseConstants.cpp) ----
    void constStatement();
    void enumStatement();
    ConstValue expectScalar();
    bool loadConstant(const InternedString* name);
    const ConstValue* findConstant(const InternedString* name);
    void defineConstant(const InternedString* name, const ConstValue& value);
    ConstValue enumMember(const InternedString* name, const ConstValue& table);
    void emitConstant(const ConstValue& value, int target);

    InternTable strings_;
    Lexer lex_;
    bool lineOps_;
    ConstantTable& constants_;
    const InternedString* sourceName_ = nullptr; // null while the source has no name
    PrototypeBuilder* builder_ = nullptr;
    FunctionState* fs_ = nullptr;
    std::vector<std::unique_ptr<FunctionWorkspace>> workspaces_;
    size_t workspacesLent_ = 0;
    // What the constant table answered for each name (by interned index): 0 not asked yet,
    // -1 no constant, n the value constantValues_[n - 1]. The table changes during a compile
    // only through `const` and `enum`, which make their name be asked again.
    std::vector<int> constantAnswers_;
    std::vector<ConstValue> constantValues_;
    // Names the compiler itself uses.
    const InternedString* const thisName_;
    const InternedString* const constructorName_;
    const InternedString* const mainName_;
    const InternedString* const indexName_;
    const InternedString* const iteratorName_;
    ExpState es_;
    int token_ = 0;
    int nesting_ = 0;
};

} // namespace sqcompiler
