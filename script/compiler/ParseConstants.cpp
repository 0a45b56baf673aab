// Compile-time constants: the `const` and `enum` statements, which write the VM's constant
// table at once, and the names that read it, replaced by their values where they stand.
#include "script/compiler/Parser.h"

namespace sqcompiler {

// constStatement := 'const' NAME '=' scalar
void SQCompiler::constStatement() {
    lex();
    std::string name = expect(TK_IDENTIFIER);
    expect('=');
    ConstValue value = expectScalar();
    optionalSemicolon();
    constants_.define(name, value);
}

// enumStatement := 'enum' NAME '{' {NAME ['=' scalar] [',']} '}'
// Members without a value count on from 0, whatever values the others have.
void SQCompiler::enumStatement() {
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

// scalar := INTEGER | FLOAT | STRING | '-' INTEGER | '-' FLOAT
ConstValue SQCompiler::expectScalar() {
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
        default: fail(CompileErrorId::NumberExpected);
        }
        break;
    default: fail(CompileErrorId::ScalarExpected);
    }
    lex();
    return value;
}

// constant := CONST_NAME | ENUM_NAME '.' NAME
// Loads the value when `name` is a constant or an enum; false (and nothing read) when not.
bool SQCompiler::loadConstant(const std::string& name) {
    ConstValue constant;
    if (!constants_.find(name, constant))
        return false;
    if (constant.kind == ConstValue::Kind::Enum)
        constant = enumMember(name, constant);
    es_.deref = fs_->pushTarget();
    emitConstant(constant, es_.deref);
    es_.freeVar = true;
    return true;
}

// '.' NAME after an enum's name; the member must hold a scalar.
ConstValue SQCompiler::enumMember(const std::string& name, const ConstValue& table) {
    expect('.');
    std::string member = expect(TK_IDENTIFIER);
    const ConstValue* found = nullptr;
    for (const auto& entry : table.members)
        if (entry.first == member)
            found = &entry.second;
    if (found == nullptr || found->kind == ConstValue::Kind::Enum)
        fail(CompileErrorId::InvalidConstant, name.c_str(), member.c_str());
    return *found;
}

void SQCompiler::emitConstant(const ConstValue& value, int target) {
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

} // namespace sqcompiler
