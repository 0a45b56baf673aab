// What the compiler produces, as a plain tree of function prototypes free of VM objects (for
// tests and tools; sq_compile has the VM's prototypes built directly, see PrototypeBuilder.h),
// and the constant table it reads and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/sqopcodes.h"

namespace sqcompiler {

// A literal (constant) of a function: what a LOAD or a literal-form instruction reads.
struct Literal {
    enum class Kind {
        Null,
        Integer,
        Float,
        String,
        Userdata
    };
    Kind kind = Kind::Null;
    int32_t integer = 0;
    float real = 0.0f;
    std::string bytes; // string text, or the payload of an embed literal (a userdata)

    static Literal makeInteger(int32_t v) {
        Literal l;
        l.kind = Kind::Integer;
        l.integer = v;
        return l;
    }
    static Literal makeFloat(float v) {
        Literal l;
        l.kind = Kind::Float;
        l.real = v;
        return l;
    }
    static Literal makeString(std::string s) {
        Literal l;
        l.kind = Kind::String;
        l.bytes = std::move(s);
        return l;
    }
    static Literal makeUserdata(std::string b) {
        Literal l;
        l.kind = Kind::Userdata;
        l.bytes = std::move(b);
        return l;
    }
};

// A free variable of a closure, captured when the closure is made.
struct OuterValue {
    enum Kind : uint32_t {
        Local = 0,
        Symbol = 1,
        Outer = 2
    };
    Kind kind = Symbol;
    int32_t sourceIndex = 0; // Local: enclosing stack slot; Outer: enclosing outer index
    std::string sourceName;  // Symbol: name looked up in the enclosing `this`
    std::string name;
};

struct LocalVarInfo {
    std::string name;
    uint32_t position = 0;
    uint32_t firstInstruction = 0;
    uint32_t lastInstruction = 0;
};

struct LineInfo {
    int32_t line = 0;
    int32_t instruction = 0; // index of the first instruction of that line
};

struct FunctionPrototype {
    bool hasSourceName = false;
    std::string sourceName;
    bool hasName = false; // false for an anonymous function
    std::string name;

    std::vector<Literal> literals;
    std::vector<std::string> parameters; // first is always "this"
    std::vector<OuterValue> outerValues;
    std::vector<LocalVarInfo> localVarInfos;
    std::vector<LineInfo> lineInfos;
    std::vector<int32_t> defaultParams; // enclosing stack slots, for the last D parameters
    std::vector<SQInstruction> instructions;
    std::vector<std::unique_ptr<FunctionPrototype>> functions;

    int stackSize = 0;
    bool isGenerator = false;
    bool hasVarParams = false;
};

struct ConstMember;

// A compile-time constant (`const` and `enum`), kept by the VM in its constant table.
struct ConstValue {
    enum class Kind {
        Null,
        Bool,
        Integer,
        Float,
        String,
        Enum
    };
    Kind kind = Kind::Null;
    bool boolean = false;
    int32_t integer = 0;
    float real = 0.0f;
    std::string text;
    std::vector<ConstMember> members; // Enum: in declaration order
};

// One enum member. A struct of its own because a std::pair of the still incomplete ConstValue
// cannot be a vector element inside ConstValue itself.
struct ConstMember {
    ConstMember(std::string name, ConstValue value)
        : first(std::move(name)), second(std::move(value)) {}
    std::string first;
    ConstValue second;
};

// The VM's constant table as the compiler sees it. During a compile it changes only through
// `define`, so the compiler asks `find` once per name until it defines that name itself.
class ConstantTable {
public:
    virtual ~ConstantTable() = default;
    // Looks a name up; false when absent or when its value has no compile-time form.
    virtual bool find(const std::string& name, ConstValue& out) = 0;
    // Creates or replaces a constant (a `const` or `enum` statement).
    virtual void define(const std::string& name, const ConstValue& value) = 0;
};

struct CompileError {
    std::string message;
    bool hasSourceName = false; // reported as "unknown" when false
    std::string sourceName;
    int line = 0;
    int column = 0;
};

} // namespace sqcompiler
