// Where the compiler delivers its functions: each one as it is finished, nested functions before
// the function that holds them and the main function last. A builder makes its own prototypes
// straight from what the compiler holds (the plain tree of FunctionPrototype, or the VM's own),
// so no intermediate tree is built and walked a second time.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "script/compiler/FunctionPrototype.h"
#include "script/compiler/InternTable.h"

namespace sqcompiler {

// A literal of a finished function; equal strings and numbers share one entry.
struct CodeLiteral {
    Literal::Kind kind = Literal::Kind::Null;
    int32_t integer = 0;
    float real = 0.0f;
    const InternedString* string = nullptr; // String
    uint32_t userdata = 0;                  // Userdata: index in FunctionCode::userdata
};

struct CodeOuterValue {
    OuterValue::Kind kind = OuterValue::Symbol;
    int32_t sourceIndex = 0;                    // Local: enclosing stack slot; Outer: its index
    const InternedString* sourceName = nullptr; // Symbol: the name looked up
    const InternedString* name = nullptr;
};

struct CodeLocalVar {
    const InternedString* name = nullptr;
    uint32_t position = 0;
    uint32_t firstInstruction = 0;
    uint32_t lastInstruction = 0;
};

// A finished function, as the compiler holds it; valid during the builder's call only. The
// fields mean what FunctionPrototype's fields of the same names mean.
struct FunctionCode {
    const InternedString* sourceName = nullptr; // null when the source has no name
    const InternedString* name = nullptr;       // null for an anonymous function
    std::span<const CodeLiteral> literals;
    std::span<std::string> userdata; // embed payloads; a builder may move them out
    std::span<const InternedString* const> parameters;
    std::span<const CodeOuterValue> outerValues;
    std::span<const CodeLocalVar> localVarInfos;
    std::span<const LineInfo> lineInfos;
    std::span<const int32_t> defaultParams;
    std::span<const SQInstruction> instructions;
    std::span<const int> functions; // what the builder answered for each nested function
    int stackSize = 0;
    bool isGenerator = false;
    bool hasVarParams = false;
};

class PrototypeBuilder {
public:
    virtual ~PrototypeBuilder() = default;
    // Makes the prototype of a finished function and answers a number by which the compiler
    // names it later (in its enclosing function's `functions`). The builder keeps what it made:
    // when compilation fails, it is dropped with the builder.
    virtual int finishFunction(const FunctionCode& code) = 0;
};

} // namespace sqcompiler
