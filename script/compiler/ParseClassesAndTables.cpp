// Classes, table constructors and array constructors. A class body and a table constructor share
// one member parser; only a class body knows attributes and `static`.
#include "script/compiler/Parser.h"

namespace sqcompiler {

// classStatement := 'class' prefixedExpr classExpression   (the name must be a field)
void SQCompiler::classStatement() {
    lex();
    int deref = unfetchedPrefixedExpr().deref;
    if (deref == kNoDeref)
        fail(CompileErrorId::InvalidClassName);
    if (deref != kFieldDeref)
        fail(CompileErrorId::ClassInLocal);
    classExpression();
    emitDerefOp(_OP_NEWSLOT);
    fs_->popTarget();
}

// classExpression := ['extends' expression] ['</' members(',') '/>'] '{' members(';') '}'
void SQCompiler::classExpression() {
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

// tableConstructor := '{' members(',') '}'
void SQCompiler::tableConstructor() {
    fs_->emit(_OP_NEWTABLE, fs_->pushTarget());
    lex();
    parseTableOrClass(',', '}');
}

// arrayConstructor := '[' {expression [',']} ']'
void SQCompiler::arrayConstructor() {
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
    fs_->setArg(arrayPos, 1, count); // the constructor's size hint
    lex();
}

// members(separator) := {['</' members(',') '/>'] ['static'] member [separator]} terminator
// (attributes and `static` in class bodies only, whose separator is ';'). The table or class
// is the top target.
void SQCompiler::parseTableOrClass(int separator, int terminator) {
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
        member();
        if (token_ == separator)
            lex();
        keys++;
        int value = fs_->popTarget();
        int key = fs_->popTarget();
        if (hasAttributes)
            fs_->popTarget();
        int flags =
            (hasAttributes ? NEW_SLOT_ATTRIBUTES_FLAG : 0) | (isStatic ? NEW_SLOT_STATIC_FLAG : 0);
        int table = fs_->topTarget();
        fs_->emit(_OP_NEWSLOTA, flags, table, key, value);
    }
    if (separator == ',')
        fs_->setArg(tablePos, 1, keys); // the constructor's size hint
    lex();
}

// member := ('function' NAME | 'constructor') '(' functionBody | '[' commaExpr ']' '=' expression
//         | NAME '=' expression
// Leaves key and value in the two top targets.
void SQCompiler::member() {
    switch (token_) {
    case TK_FUNCTION:
    case TK_CONSTRUCTOR: {
        int kind = token_;
        lex();
        const InternedString* name = kind == TK_FUNCTION ? expect(TK_IDENTIFIER) : constructorName_;
        expect('(');
        emitLoadString(name);
        createFunction(name);
        emitClosure();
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
}

} // namespace sqcompiler
