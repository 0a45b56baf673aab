// Functions: declarations, expressions and the body shared by all of them, which is compiled in
// a function state of its own and added to the enclosing function's nested functions.
#include "script/compiler/Parser.h"

namespace sqcompiler {

// functionStatement := 'function' NAME {'::' NAME} '(' functionBody
// `function a::b::c()` makes the slot c of a.b; a plain name makes a slot of `this`.
void SQCompiler::functionStatement() {
    lex();
    const InternedString* name = expect(TK_IDENTIFIER);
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
    createFunction(name);
    emitClosure();
    emitDerefOp(_OP_NEWSLOT);
    fs_->popTarget();
}

// localFunction := 'function' NAME '(' functionBody   (after 'var')
void SQCompiler::localFunction() {
    lex();
    const InternedString* name = expect(TK_IDENTIFIER);
    expect('(');
    createFunction(name);
    emitClosure();
    fs_->popTarget();
    fs_->pushLocalVariable(name);
}

// functionExpression := 'function' '(' functionBody
void SQCompiler::functionExpression() {
    lex();
    expect('(');
    createFunction(nullptr);
    emitClosure();
}

// functionBody := parameterList [freeVariableList] statement
// `name` is null for an anonymous function.
void SQCompiler::createFunction(const InternedString* name) {
    WorkspaceLease lease(*this);
    FunctionState function(fs_, lease.workspace);
    function.setName(name);
    function.addParameter(thisName_);
    function.setSourceName(sourceName_);
    int defaults = parameterList(function);
    for (int n = 0; n < defaults; n++)
        fs_->popTarget();
    if (token_ == ':')
        freeVariableList(function);
    FunctionState* enclosing = fs_;
    fs_ = &function;
    statement();
    function.addLineInfo(lex_.previousToken == '\n' ? lex_.lastTokenLine : lex_.currentLine,
                         lineOps_, true);
    function.emit(_OP_RETURN, SQ_NONE_ARG);
    function.setStackSize(0);
    fs_ = enclosing;
    fs_->addFunction(function.build(*builder_));
}

// parameterList := [parameter {',' parameter} [',']] ['...'] ')'
// parameter := NAME ['=' expression]   (once one has a default, all that follow have one)
// The defaults are evaluated in the enclosing function when the closure is made; they stay in
// its targets until the body begins. Returns how many there are.
int SQCompiler::parameterList(FunctionState& function) {
    int defaults = 0;
    while (token_ != ')') {
        if (token_ == TK_VARPARAMS) {
            if (defaults > 0)
                fail(CompileErrorId::DefaultsWithVarParams);
            function.markVarParams();
            lex();
            if (token_ != ')')
                fail(CompileErrorId::ExpectedCharacter, ')');
            break;
        }
        const InternedString* parameter = expect(TK_IDENTIFIER);
        function.addParameter(parameter);
        if (token_ == '=') {
            lex();
            expression();
            function.addDefaultParam(fs_->topTarget());
            defaults++;
        } else if (defaults > 0) {
            fail(CompileErrorId::ExpectedCharacter, '=');
        }
        if (token_ == ',')
            lex();
        else if (token_ != ')')
            fail(CompileErrorId::ExpectedParenOrComma);
    }
    expect(')');
    return defaults;
}

// freeVariableList := ':' '(' [NAME {',' NAME}] ')'
void SQCompiler::freeVariableList(FunctionState& function) {
    lex();
    expect('(');
    while (token_ != ')') {
        const InternedString* outer = expect(TK_IDENTIFIER);
        function.addOuterValue(outer);
        if (token_ == ',')
            lex();
        else if (token_ != ')')
            fail(CompileErrorId::ExpectedParenOrComma);
    }
    lex();
}

} // namespace sqcompiler
