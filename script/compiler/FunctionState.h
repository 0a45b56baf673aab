// The state of one function while it is compiled: its stack slots and named locals, literal
// table, free variables, and the instruction list. This is the only writer of instruction words;
// it also runs the small peephole optimizer that fuses neighbouring instructions.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/compiler/FunctionPrototype.h"

namespace sqcompiler {

class FunctionState {
public:
    explicit FunctionState(FunctionState* parent);

    FunctionState* parent() const { return parent_; }

    // Stack slots. A "target" is the slot holding the value of the expression being compiled;
    // temporaries are slots without a name and vanish when popped.
    int pushTarget(int slot = -1);
    int popTarget();
    int topTarget() const;
    int stackSize() const { return static_cast<int>(locals_.size()); }
    void setStackSize(int size); // closes the named locals above `size`
    bool isLocal(int slot) const;

    int pushLocalVariable(const std::string& name);
    int findLocalVariable(const std::string& name) const;
    int findOuterVariable(const std::string& name) const;
    void addOuterValue(const std::string& name);
    void addParameter(const std::string& name);
    void addDefaultParam(int enclosingSlot) { proto_->defaultParams.push_back(enclosingSlot); }

    // Literal table; equal strings and numbers share one entry, every userdata has its own.
    int literal(const Literal& value);
    int userdataLiteral(const std::string& bytes);

    // Code.
    int currentPos() const { return static_cast<int>(proto_->instructions.size()) - 1; }
    void emit(int op, int arg0 = 0, int arg1 = 0, int arg2 = 0, int arg3 = 0);
    void emitUnoptimized(const SQInstruction& instruction); // appended exactly as given
    const SQInstruction& instruction(int pos) const {
        return proto_->instructions[static_cast<size_t>(pos)];
    }
    void popInstructions(int count);
    void setArg(int pos, int which, int value); // which: 0..3 = arg0..arg3
    // Stops the next instruction from being fused with the previous one (a jump may land there).
    void snoozeOpt() { optimization_ = false; }
    void addLineInfo(int line, bool lineOps, bool force = false);

    // Finishes the prototype; the state must not be used afterwards.
    std::unique_ptr<FunctionPrototype> build();
    void addFunction(std::unique_ptr<FunctionPrototype> function);
    int functionCount() const { return static_cast<int>(proto_->functions.size()); }

    void setName(const std::string& name) {
        proto_->hasName = true;
        proto_->name = name;
    }
    void setSourceName(bool has, const std::string& name) {
        proto_->hasSourceName = has;
        proto_->sourceName = name;
    }
    void markGenerator() { proto_->isGenerator = true; }
    void markVarParams() { proto_->hasVarParams = true; }

    // Control-flow bookkeeping of the statement parser.
    int traps = 0;                    // try blocks open in this function
    std::vector<int> breakTargets;    // per open loop/switch: try blocks opened inside it
    std::vector<int> continueTargets; // per open loop
    std::vector<int> unresolvedBreaks;
    std::vector<int> unresolvedContinues;
    int returnExpression = -1; // first instruction of the expression being returned

private:
    struct Slot {
        std::string name;
        bool named = false;
        int firstInstruction = 0;
    };

    int allocStackPos();
    void growStack();

    FunctionState* parent_;
    std::unique_ptr<FunctionPrototype> proto_;
    std::vector<Slot> locals_;
    std::vector<int> targets_;
    std::map<std::pair<int, std::string>, int> literalIndex_;
    int lastLine_ = 0;
    bool optimization_ = true;
};

} // namespace sqcompiler
