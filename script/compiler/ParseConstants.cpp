// Compile-time constants: the `const` and `enum` statements, which write the VM's constant
// table at once, and the names that read it, replaced by their values where they stand.
#include "script/compiler/Parser.h"

namespace sqcompiler {

// constStatement := 'const' NAME '=' scalar
void SQCompiler::constStatement() {
    lex();
    const InternedString* name = expect(TK_IDENTIFIER);
    expect('=');
    ConstValue value = expectScalar();
    optionalSemicolon();
    defineConstant(name, value);
}

// enumStatement := 'enum' NAME '{' {NAME ['=' scalar] [',']} '}'
// Members without a value count on from 0, whatever values the others have.
void SQCompiler::enumStatement() {
    lex();
    const InternedString* name = expect(TK_IDENTIFIER);
    expect('{');
    ConstValue table;
    table.kind = ConstValue::Kind::Enum;
    int32_t counter = 0;
    while (token_ != '}') {
        const InternedString* key = expect(TK_IDENTIFIER);
        ConstValue value;
        if (token_ == '=') {
            lex();
            value = expectScalar();
        } else {
            value.kind = ConstValue::Kind::Integer;
            value.integer = counter;
            counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
        }
        table.members.emplace_back(std::string(key->view()), value);
        if (token_ == ',')
            lex();
    }
    defineConstant(name, table);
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
bool SQCompiler::loadConstant(const InternedString* name) {
    const ConstValue* found = findConstant(name);
    if (found == nullptr)
        return false;
    ConstValue constant = found->kind == ConstValue::Kind::Enum ? enumMember(name, *found) : *found;
    es_.deref = fs_->pushTarget();
    emitConstant(constant, es_.deref);
    es_.freeVar = true;
    return true;
}

// The constant table's value for `name`, asked once per name: every name of a script that is
// not a local comes here.
const ConstValue* SQCompiler::findConstant(const InternedString* name) {
    if (constantAnswers_.size() <= name->index)
        constantAnswers_.resize(strings_.size(), 0);
    int& answer = constantAnswers_[name->index];
    if (answer == 0) {
        ConstValue value;
        if (constants_.find(std::string(name->view()), value)) {
            constantValues_.push_back(std::move(value));
            answer = static_cast<int>(constantValues_.size());
        } else {
            answer = -1;
        }
    }
    return answer > 0 ? &constantValues_[static_cast<size_t>(answer - 1)] : nullptr;
}

void SQCompiler::defineConstant(const InternedString* name, const ConstValue& value) {
    constants_.define(std::string(name->view()), value);
    if (name->index < constantAnswers_.size())
        constantAnswers_[name->index] = 0; // ask the table again: it holds the value its way
}

// '.' NAME after an enum's name; the member must hold a scalar.
ConstValue SQCompiler::enumMember(const InternedString* name, const ConstValue& table) {
    expect('.');
    const InternedString* member = expect(TK_IDENTIFIER);
    const ConstValue* found = nullptr;
    for (const auto& entry : table.members)
        if (entry.first == member->view())
            found = &entry.second;
    if (found == nullptr || found->kind == ConstValue::Kind::Enum)
        fail(CompileErrorId::InvalidConstant, std::string(name->view()).c_str(),
             std::string(member->view()).c_str());
    return *found;
}

void SQCompiler::emitConstant(const ConstValue& value, int target) {
    switch (value.kind) {
    case ConstValue::Kind::Integer: emitLoadInteger(value.integer, target); break;
    case ConstValue::Kind::Float: emitLoadFloat(value.real, target); break;
    case ConstValue::Kind::String:
        fs_->emit(_OP_LOAD, target, fs_->stringLiteral(strings_.intern(value.text)));
        break;
    case ConstValue::Kind::Bool: fs_->emit(_OP_LOADBOOL, target, value.boolean ? 1 : 0); break;
    default: fs_->emit(_OP_LOADNULLS, target, 1); break;
    }
}

} // namespace sqcompiler
