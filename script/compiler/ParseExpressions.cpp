// Expressions, from the comma operator down to the primary ones, one function per precedence
// level. A binary operator's code takes its operands from the two top targets and leaves its
// result in a new one.
#include "script/compiler/Parser.h"

namespace sqcompiler {

// commaExpr := expression {',' expression}   (the value is the last one's)
void SQCompiler::commaExpr() {
    for (expression(); token_ == ',';) {
        fs_->popTarget();
        lex();
        commaExpr();
    }
}

// expression := logicalOrExpr [assignment | conditional]
void SQCompiler::expression() {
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
    case TK_MODEQ: assignment(); break;
    case '?': conditional(); break;
    default: break;
    }
    es_ = saved;
}

// assignment := ('=' | '<-' | '+=' | '-=' | '*=' | '/=' | '%=') expression
void SQCompiler::assignment() {
    int op = token_;
    int deref = es_.deref;
    bool freeVar = es_.freeVar;
    if (deref == kNoDeref)
        fail(CompileErrorId::AssignToExpression);
    lex();
    expression();
    switch (op) {
    case TK_NEWSLOT:
        if (freeVar)
            fail(CompileErrorId::AssignToFreeVariable);
        if (deref != kFieldDeref)
            fail(CompileErrorId::NewSlotOfLocal);
        emitDerefOp(_OP_NEWSLOT);
        break;
    case '=':
        if (freeVar)
            fail(CompileErrorId::AssignToFreeVariable);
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
}

// conditional := '?' expression ':' expression   (both branches end in one target)
void SQCompiler::conditional() {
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
}

void SQCompiler::emitCompoundArith(int token, bool field) {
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

void SQCompiler::binaryOp(int op, SubExpr operand, int arg3) {
    lex();
    (this->*operand)();
    int right = fs_->popTarget();
    int left = fs_->popTarget();
    fs_->emit(op, fs_->pushTarget(), right, left, arg3);
}

// a && b, a || b: the jump skips the right operand once the left one decides.
void SQCompiler::shortCircuit(int op, SubExpr operand) {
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

// logicalOrExpr := logicalAndExpr ['||' logicalOrExpr]
void SQCompiler::logicalOrExpr() {
    logicalAndExpr();
    if (token_ != TK_OR)
        return;
    shortCircuit(_OP_OR, &SQCompiler::logicalOrExpr);
}

// logicalAndExpr := bitwiseOrExpr {'&&' logicalAndExpr | ('in' | 'instanceof') bitwiseOrExpr}
void SQCompiler::logicalAndExpr() {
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

// bitwiseOrExpr := bitwiseXorExpr {'|' bitwiseXorExpr}
void SQCompiler::bitwiseOrExpr() {
    bitwiseXorExpr();
    while (token_ == '|')
        binaryOp(_OP_BITW, &SQCompiler::bitwiseXorExpr, BW_OR);
}

// bitwiseXorExpr := bitwiseAndExpr {'^' bitwiseAndExpr}
void SQCompiler::bitwiseXorExpr() {
    bitwiseAndExpr();
    while (token_ == '^')
        binaryOp(_OP_BITW, &SQCompiler::bitwiseAndExpr, BW_XOR);
}

// bitwiseAndExpr := compareExpr {'&' compareExpr}
void SQCompiler::bitwiseAndExpr() {
    compareExpr();
    while (token_ == '&')
        binaryOp(_OP_BITW, &SQCompiler::compareExpr, BW_AND);
}

// compareExpr := shiftExpr {('==' | '!=' | '>' | '<' | '>=' | '<=') shiftExpr}
void SQCompiler::compareExpr() {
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

// shiftExpr := plusExpr {('>>>' | '<<' | '>>') plusExpr}
void SQCompiler::shiftExpr() {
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

// plusExpr := multiplyExpr {('+' | '-') multiplyExpr}
void SQCompiler::plusExpr() {
    multiplyExpr();
    while (token_ == '+' || token_ == '-')
        binaryOp(_OP_ARITH, &SQCompiler::multiplyExpr, token_);
}

// multiplyExpr := prefixedExpr {('*' | '/' | '%') prefixedExpr}
void SQCompiler::multiplyExpr() {
    prefixedExpr();
    while (token_ == '*' || token_ == '/' || token_ == '%')
        binaryOp(_OP_ARITH, &SQCompiler::prefixedExpr, token_);
}

// Whether a field just parsed must be fetched now, or stays object+key for what follows.
bool SQCompiler::needGet() const {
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

// prefixedExpr := factor {fieldAccess | indexAccess | call} [postfixIncDec]
void SQCompiler::prefixedExpr() {
    int pos = factor(); // the slot of a local-like name, negative otherwise
    for (;;) {
        switch (token_) {
        case '.':
            fieldAccess();
            pos = -1;
            break;
        case '[':
            indexAccess();
            pos = -1;
            break;
        case TK_MINUSMINUS:
        case TK_PLUSPLUS: postfixIncDec(pos); return;
        case '(': call(pos); break;
        default: return;
        }
    }
}

// fieldAccess := '.' (NAME | 'parent')
void SQCompiler::fieldAccess() {
    lex();
    if (token_ == TK_PARENT) {
        lex();
        if (!needGet())
            fail(CompileErrorId::AssignToParent);
        int source = fs_->popTarget();
        fs_->emit(_OP_GETPARENT, fs_->pushTarget(), source);
    } else {
        emitLoadString(expect(TK_IDENTIFIER));
        if (needGet())
            emitTwoArgs(_OP_GET);
    }
    es_.deref = kFieldDeref;
    es_.freeVar = false;
}

// indexAccess := '[' expression ']'   (not at the start of a line: that is a table slot)
void SQCompiler::indexAccess() {
    if (lex_.previousToken == '\n')
        fail(CompileErrorId::IndexAtLineStart);
    lex();
    expression();
    expect(']');
    if (needGet())
        emitTwoArgs(_OP_GET);
    es_.deref = kFieldDeref;
    es_.freeVar = false;
}

// postfixIncDec := '++' | '--'   (not after the end of a statement: then it starts the next)
void SQCompiler::postfixIncDec(int pos) {
    if (es_.deref == kNoDeref || isEndOfStatement())
        return;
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

// call := '(' functionCallArgs
void SQCompiler::call(int pos) {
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
}

// functionCallArgs := [expression {',' expression}] ')'
void SQCompiler::functionCallArgs() {
    int arguments = 1; // this
    while (token_ != ')') {
        expression();
        moveIfCurrentTargetIsLocal();
        arguments++;
        if (token_ == ',') {
            lex();
            if (token_ == ')')
                fail(CompileErrorId::ArgumentExpected);
        }
    }
    lex();
    for (int i = 0; i < arguments - 1; i++)
        fs_->popTarget();
    int stackBase = fs_->popTarget();
    int closure = fs_->popTarget();
    fs_->emit(_OP_CALL, fs_->pushTarget(), closure, stackBase, arguments);
}

// factor := literalValue | name | '::' NAME | 'vargc' | 'vargv' '[' expression ']' | 'parent'
//         | arrayConstructor | tableConstructor | functionExpression | 'class' classExpression
//         | unaryOp | prefixIncDec | deleteExpr | delegateExpr | '(' commaExpr ')'
// Returns the deref state for names, -1 otherwise.
int SQCompiler::factor() {
    NestingGuard guard(*this);
    es_.deref = kNoDeref;
    switch (token_) {
    case TK_STRING_LITERAL:
    case TK_EMBED_LITERAL:
    case TK_INTEGER:
    case TK_FLOAT:
    case TK_NULL:
    case TK_TRUE:
    case TK_FALSE: literalValue(); break;
    case TK_IDENTIFIER:
    case TK_CONSTRUCTOR:
    case TK_THIS: return identifier();
    case TK_DOUBLE_COLON: rootTableName(); return -1;
    case TK_VARGC: callValue(_OP_VARGC); break;
    case TK_VARGV: varargvElement(); break;
    case TK_PARENT: callValue(_OP_GETPARENT); break;
    case '[': arrayConstructor(); break;
    case '{': tableConstructor(); break;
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
    default: fail(CompileErrorId::ExpressionExpected);
    }
    return -1;
}

// literalValue := STRING | EMBED | INTEGER | FLOAT | 'null' | 'true' | 'false'
void SQCompiler::literalValue() {
    switch (token_) {
    case TK_STRING_LITERAL: emitLoadString(strings_.intern(lex_.text)); break;
    case TK_EMBED_LITERAL:
        // The payload moves to the literal: the next token overwrites the lexer's text anyway.
        fs_->emit(_OP_LOAD, fs_->pushTarget(), fs_->userdataLiteral(std::move(lex_.text)));
        break;
    case TK_INTEGER: emitLoadInteger(lex_.integer); break;
    case TK_FLOAT: emitLoadFloat(lex_.real); break;
    case TK_NULL: fs_->emit(_OP_LOADNULLS, fs_->pushTarget(), 1); break;
    case TK_TRUE:
    case TK_FALSE: fs_->emit(_OP_LOADBOOL, fs_->pushTarget(), token_ == TK_TRUE ? 1 : 0); break;
    default: break;
    }
    lex();
}

// 'vargc' and 'parent' alone: values of the running call, its extra argument count and the
// parent of its `this`.
void SQCompiler::callValue(int op) {
    lex();
    fs_->emit(op, fs_->pushTarget(), 0);
}

// 'vargv' '[' expression ']'
void SQCompiler::varargvElement() {
    lex();
    expect('[');
    expression();
    expect(']');
    int index = fs_->popTarget();
    fs_->emit(_OP_GETVARGV, fs_->pushTarget(), index);
}

// '::' NAME: a slot of the root table, parsed as `<root>.NAME`.
void SQCompiler::rootTableName() {
    fs_->emit(_OP_LOADROOTTABLE, fs_->pushTarget());
    es_.deref = kFieldDeref;
    token_ = '.';
}

// name := NAME | 'this' | 'constructor'
// A local, a free variable, a constant or enum member, or else a slot of `this` (the VM falls
// back on the root table).
int SQCompiler::identifier() {
    es_.freeVar = false;
    const InternedString* name;
    switch (token_) {
    case TK_THIS: name = thisName_; break;
    case TK_CONSTRUCTOR: name = constructorName_; break;
    default: name = strings_.intern(lex_.text); break;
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
    if (loadConstant(name))
        return es_.deref;
    fs_->pushTarget(0);
    emitLoadString(name);
    if (needGet())
        emitTwoArgs(_OP_GET);
    es_.deref = kFieldDeref;
    return es_.deref;
}

// The target of `class`, `delete`, '++' and '--': a prefixedExpr whose last field stays
// unfetched. Returns its expression state.
ExpState SQCompiler::unfetchedPrefixedExpr() {
    ExpState saved = es_;
    es_ = ExpState{};
    es_.classOrDelete = true;
    prefixedExpr();
    ExpState result = es_;
    es_ = saved;
    return result;
}

// unaryOp := ('-' | '!' | '~' | 'typeof' | 'resume' | 'clone') prefixedExpr
void SQCompiler::unaryOp(int op) {
    lex();
    prefixedExpr();
    int source = fs_->popTarget();
    fs_->emit(op, fs_->pushTarget(), source);
}

// prefixIncDec := ('++' | '--') prefixedExpr
void SQCompiler::prefixIncDec(int token) {
    lex();
    int deref = unfetchedPrefixedExpr().deref;
    if (deref == kNoDeref)
        fail(CompileErrorId::AssignToExpression);
    int step = token == TK_MINUSMINUS ? -1 : 1;
    if (deref == kFieldDeref) {
        emitTwoArgs(_OP_INC, step);
    } else {
        int source = fs_->popTarget();
        fs_->emit(_OP_INCL, fs_->pushTarget(), source, 0, step);
    }
}

// deleteExpr := 'delete' prefixedExpr
void SQCompiler::deleteExpr() {
    lex();
    int deref = unfetchedPrefixedExpr().deref;
    if (deref == kNoDeref)
        fail(CompileErrorId::DeleteOfExpression);
    if (deref != kFieldDeref)
        fail(CompileErrorId::DeleteOfLocal);
    emitTwoArgs(_OP_DELETE);
}

// delegateExpr := 'delegate' commaExpr ':' commaExpr
void SQCompiler::delegateExpr() {
    lex();
    commaExpr();
    expect(':');
    commaExpr();
    int table = fs_->popTarget();
    int delegate = fs_->popTarget();
    fs_->emit(_OP_DELEGATE, fs_->pushTarget(), table, delegate);
}

} // namespace sqcompiler
