// Statements and control flow. Jumps are emitted with a placeholder offset and patched once their
// target is known; `break` and `continue` wait in the function state until their loop ends.
#include <vector>

#include "script/compiler/Parser.h"

namespace sqcompiler {

// statements := {statement [';']}   (up to '}', 'case' or 'default')
void SQCompiler::statements() {
    while (token_ != '}' && token_ != TK_DEFAULT && token_ != TK_CASE) {
        statement();
        if (lex_.previousToken != '}' && lex_.previousToken != ';')
            optionalSemicolon();
    }
}

// statement := ';' | ifStatement | whileStatement | doWhileStatement | forStatement
//            | foreachStatement | switchStatement | localDeclaration | returnOrYield
//            | breakStatement | continueStatement | functionStatement | classStatement
//            | enumStatement | blockStatement | tryCatchStatement | throwStatement
//            | constStatement | commaExpr
void SQCompiler::statement() {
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
    case TK_BREAK: breakStatement(); break;
    case TK_CONTINUE: continueStatement(); break;
    case TK_FUNCTION: functionStatement(); break;
    case TK_CLASS: classStatement(); break;
    case TK_ENUM: enumStatement(); break;
    case '{': blockStatement(); break;
    case TK_TRY: tryCatchStatement(); break;
    case TK_THROW: throwStatement(); break;
    case TK_CONST: constStatement(); break;
    default:
        commaExpr();
        fs_->popTarget();
        break;
    }
    fs_->snoozeOpt();
}

// blockStatement := '{' statements '}'
void SQCompiler::blockStatement() {
    int stackSize = fs_->stackSize();
    lex();
    statements();
    expect('}');
    fs_->setStackSize(stackSize);
}

// ifStatement := 'if' '(' commaExpr ')' statement ['else' statement]
void SQCompiler::ifStatement() {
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

// whileStatement := 'while' '(' commaExpr ')' statement
void SQCompiler::whileStatement() {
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

// doWhileStatement := 'do' statement 'while' '(' commaExpr ')'
void SQCompiler::doWhileStatement() {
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

// forStatement := 'for' '(' [localDeclaration | commaExpr] ';' [commaExpr] ';' forStep
//                 statement
void SQCompiler::forStatement() {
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
    std::vector<SQInstruction> step = forStep();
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

// forStep := [commaExpr] ')'
// The step is compiled where it stands but runs after the body: its code is cut out here and
// put back there unchanged (its internal jumps are relative, so they stay valid).
std::vector<SQInstruction> SQCompiler::forStep() {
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
    return step;
}

// foreachStatement := 'foreach' '(' [NAME ','] NAME 'in' expression ')' statement
void SQCompiler::foreachStatement() {
    lex();
    expect('(');
    const InternedString* valueName = expect(TK_IDENTIFIER);
    const InternedString* indexName = indexName_;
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
    int indexPos = nullLocal(indexName);
    nullLocal(valueName);
    nullLocal(iteratorName_);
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

// A named local that starts as null (the loop variables of foreach).
int SQCompiler::nullLocal(const InternedString* name) {
    int slot = fs_->pushLocalVariable(name);
    fs_->emit(_OP_LOADNULLS, slot, 1);
    return slot;
}

// switchStatement := 'switch' '(' commaExpr ')' '{' {switchCase} ['default' ':' caseBody] '}'
void SQCompiler::switchStatement() {
    lex();
    expect('(');
    commaExpr();
    expect(')');
    expect('{');
    int subject = fs_->topTarget();
    int toNextCondition = -1;
    size_t breaks = fs_->unresolvedBreaks.size();
    fs_->breakTargets.push_back(0);
    while (token_ == TK_CASE)
        toNextCondition = switchCase(subject, toNextCondition);
    if (toNextCondition != -1)
        fs_->setArg(toNextCondition, 1, fs_->currentPos() - toNextCondition);
    if (token_ == TK_DEFAULT) {
        lex();
        expect(':');
        caseBody();
    }
    expect('}');
    fs_->popTarget();
    resolveBreaks(breaks);
    fs_->breakTargets.pop_back();
}

// switchCase := 'case' expression ':' caseBody
// Returns the position of the case's failed-test jump, which the next case or the end patches
// (`toNextCondition` is the previous case's, -1 for the first case).
int SQCompiler::switchCase(int subject, int toNextCondition) {
    int skipCondition = -1;
    if (toNextCondition != -1) {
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
    int failedTest = fs_->currentPos();
    caseBody();
    return failedTest;
}

// caseBody := statements   (its locals end with it)
void SQCompiler::caseBody() {
    int stackSize = fs_->stackSize();
    statements();
    fs_->setStackSize(stackSize);
}

// localDeclaration := 'var' localFunction
//                   | 'var' NAME ['=' expression] {',' NAME ['=' expression]}
void SQCompiler::localDeclaration() {
    do {
        lex();
        if (token_ == TK_FUNCTION) {
            localFunction();
            return;
        }
        const InternedString* name = expect(TK_IDENTIFIER);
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

// returnOrYield := ('return' | 'yield') [commaExpr]
void SQCompiler::returnOrYield() {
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

// breakStatement := 'break'   (leaves the try blocks opened inside the loop or switch first)
void SQCompiler::breakStatement() {
    if (fs_->breakTargets.empty())
        fail(CompileErrorId::BreakOutsideLoop);
    if (fs_->breakTargets.back() > 0)
        fs_->emit(_OP_POPTRAP, fs_->breakTargets.back(), 0);
    fs_->emit(_OP_JMP, 0, -1234);
    fs_->unresolvedBreaks.push_back(fs_->currentPos());
    lex();
}

// continueStatement := 'continue'
void SQCompiler::continueStatement() {
    if (fs_->continueTargets.empty())
        fail(CompileErrorId::ContinueOutsideLoop);
    if (fs_->continueTargets.back() > 0)
        fs_->emit(_OP_POPTRAP, fs_->continueTargets.back(), 0);
    fs_->emit(_OP_JMP, 0, -1234);
    fs_->unresolvedContinues.push_back(fs_->currentPos());
    lex();
}

// tryCatchStatement := 'try' statement 'catch' '(' NAME ')' statement
void SQCompiler::tryCatchStatement() {
    lex();
    fs_->emit(_OP_PUSHTRAP, 0, 0);
    countTrap(1);
    int trapPos = fs_->currentPos();
    statement();
    countTrap(-1);
    fs_->emit(_OP_POPTRAP, 1, 0);
    fs_->emit(_OP_JMP, 0, 0);
    int jmpPos = fs_->currentPos();
    fs_->setArg(trapPos, 1, fs_->currentPos() - trapPos);
    expect(TK_CATCH);
    expect('(');
    const InternedString* name = expect(TK_IDENTIFIER);
    expect(')');
    int stackSize = fs_->stackSize();
    int exceptionSlot = fs_->pushLocalVariable(name);
    fs_->setArg(trapPos, 0, exceptionSlot);
    statement();
    fs_->setArg(jmpPos, 0, 0);
    fs_->setArg(jmpPos, 1, fs_->currentPos() - jmpPos);
    cleanStack(stackSize);
}

// Counts a try block opened (+1) or closed (-1) in the function and in the innermost loop and
// switch, whose `return`, `break` and `continue` must pop its trap.
void SQCompiler::countTrap(int delta) {
    fs_->traps += delta;
    if (!fs_->breakTargets.empty())
        fs_->breakTargets.back() += delta;
    if (!fs_->continueTargets.empty())
        fs_->continueTargets.back() += delta;
}

// throwStatement := 'throw' commaExpr
void SQCompiler::throwStatement() {
    lex();
    commaExpr();
    fs_->emit(_OP_THROW, fs_->popTarget());
}

} // namespace sqcompiler
