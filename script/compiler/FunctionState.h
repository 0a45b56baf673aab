// The state of one function while it is compiled: its stack slots and named locals, literal
// table, free variables, and the instruction list. This is the only writer of instruction words;
// it also runs the small peephole optimizer that fuses neighbouring instructions.
#pragma once

#include <string>
#include <vector>

#include "script/compiler/InternTable.h"
#include "script/compiler/LiteralIndex.h"
#include "script/compiler/PrototypeBuilder.h"

namespace sqcompiler {

// The working storage of a function being compiled. The compiler keeps one per nesting depth
// and lends it to each function compiled at that depth, so the storage grows to what the
// largest function needs and is then reused instead of being allocated for every function.
struct FunctionWorkspace {
    struct Slot {
        const InternedString* name = nullptr; // null for a temporary
        int firstInstruction = 0;
    };

    void clear();

    std::vector<Slot> locals;
    std::vector<int> targets;
    LiteralIndex literalIndex;
    std::vector<CodeLiteral> literals;
    std::vector<std::string> userdata;
    std::vector<const InternedString*> parameters;
    std::vector<CodeOuterValue> outerValues;
    std::vector<CodeLocalVar> localVarInfos;
    std::vector<LineInfo> lineInfos;
    std::vector<int32_t> defaultParams;
    std::vector<SQInstruction> instructions;
    std::vector<int> functions;
    std::vector<int> breakTargets;
    std::vector<int> continueTargets;
    std::vector<int> unresolvedBreaks;
    std::vector<int> unresolvedContinues;
};

class FunctionState {
public:
    FunctionState(FunctionState* parent, FunctionWorkspace& workspace);

    FunctionState* parent() const { return parent_; }

    // Stack slots. A "target" is the slot holding the value of the expression being compiled;
    // temporaries are slots without a name and vanish when popped.
    int pushTarget(int slot = -1);
    int popTarget();
    int topTarget() const { return w_.targets.back(); }
    int stackSize() const { return static_cast<int>(w_.locals.size()); }
    void setStackSize(int size); // closes the named locals above `size`
    bool isLocal(int slot) const {
        return slot >= 0 && static_cast<size_t>(slot) < w_.locals.size() &&
               w_.locals[static_cast<size_t>(slot)].name != nullptr;
    }

    int pushLocalVariable(const InternedString* name);
    int findLocalVariable(const InternedString* name) const;
    int findOuterVariable(const InternedString* name) const;
    void addOuterValue(const InternedString* name);
    void addParameter(const InternedString* name);
    void addDefaultParam(int enclosingSlot) { w_.defaultParams.push_back(enclosingSlot); }

    // Literal table; equal strings and numbers share one entry, every userdata has its own.
    int integerLiteral(int32_t value);
    int stringLiteral(const InternedString* text);
    int userdataLiteral(std::string&& bytes);

    // Code.
    int currentPos() const { return static_cast<int>(w_.instructions.size()) - 1; }
    void emit(int op, int arg0 = 0, int arg1 = 0, int arg2 = 0, int arg3 = 0);
    void emitUnoptimized(const SQInstruction& instruction); // appended exactly as given
    const SQInstruction& instruction(int pos) const {
        return w_.instructions[static_cast<size_t>(pos)];
    }
    void popInstructions(int count);
    void setArg(int pos, int which, int value); // which: 0..3 = arg0..arg3
    // Stops the next instruction from being fused with the previous one (a jump may land there).
    void snoozeOpt() { optimization_ = false; }
    void addLineInfo(int line, bool lineOps, bool force = false);

    // Hands the finished function to `builder` and answers the builder's number for it; the
    // state must not be used afterwards.
    int build(PrototypeBuilder& builder);
    void addFunction(int function) { w_.functions.push_back(function); }
    int functionCount() const { return static_cast<int>(w_.functions.size()); }

    void setName(const InternedString* name) { name_ = name; }
    void setSourceName(const InternedString* name) { sourceName_ = name; }
    void markGenerator() { isGenerator_ = true; }
    void markVarParams() { hasVarParams_ = true; }

    // Control-flow bookkeeping of the statement parser.
    int traps = 0;                     // try blocks open in this function
    std::vector<int>& breakTargets;    // per open loop/switch: try blocks opened inside it
    std::vector<int>& continueTargets; // per open loop
    std::vector<int>& unresolvedBreaks;
    std::vector<int>& unresolvedContinues;
    int returnExpression = -1; // first instruction of the expression being returned

private:
    int literal(const CodeLiteral& value, uint64_t key);
    void growStack();

    FunctionState* parent_;
    FunctionWorkspace& w_;
    const InternedString* name_ = nullptr;
    const InternedString* sourceName_ = nullptr;
    int stackSize_ = 0;
    bool isGenerator_ = false;
    bool hasVarParams_ = false;
    int lastLine_ = 0;
    bool optimization_ = true;
};

} // namespace sqcompiler
