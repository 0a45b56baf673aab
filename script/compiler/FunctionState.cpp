// Slot allocation, literal table and instruction emission for one function being compiled.
#include "script/compiler/FunctionState.h"

#include <cstring>

#include "script/compiler/CompileErrors.h"

namespace sqcompiler {

namespace {

// Key that makes equal literals share an entry; the kind keeps 1 and 1.0 apart.
std::pair<int, std::string> literalKey(const Literal& value) {
    std::string bits;
    switch (value.kind) {
    case Literal::Kind::Integer:
        bits.assign(reinterpret_cast<const char*>(&value.integer), sizeof value.integer);
        break;
    case Literal::Kind::Float:
        bits.assign(reinterpret_cast<const char*>(&value.real), sizeof value.real);
        break;
    case Literal::Kind::String: bits = value.bytes; break;
    default: break;
    }
    return {static_cast<int>(value.kind), bits};
}

} // namespace

FunctionState::FunctionState(FunctionState* parent)
    : parent_(parent), proto_(std::make_unique<FunctionPrototype>()) {}

void FunctionState::growStack() {
    // Slot 255 is the "no slot" marker of the instruction set, so 255 slots are the most.
    if (locals_.size() > static_cast<size_t>(SQ_MAX_STACK))
        fail(CompileErrorId::TooManyLocals);
    if (static_cast<int>(locals_.size()) > proto_->stackSize)
        proto_->stackSize = static_cast<int>(locals_.size());
}

int FunctionState::allocStackPos() {
    locals_.push_back(Slot{});
    growStack();
    return static_cast<int>(locals_.size()) - 1;
}

int FunctionState::pushTarget(int slot) {
    if (slot == -1)
        slot = allocStackPos();
    targets_.push_back(slot);
    return slot;
}

int FunctionState::popTarget() {
    int slot = targets_.back();
    targets_.pop_back();
    // Temporaries live on top of the named locals, so the popped one is the last slot.
    if (slot >= 0 && static_cast<size_t>(slot) < locals_.size() &&
        !locals_[static_cast<size_t>(slot)].named && !locals_.back().named)
        locals_.pop_back();
    return slot;
}

int FunctionState::topTarget() const {
    return targets_.back();
}

void FunctionState::setStackSize(int size) {
    while (static_cast<int>(locals_.size()) > size) {
        Slot slot = std::move(locals_.back());
        locals_.pop_back();
        if (slot.named) {
            LocalVarInfo info;
            info.name = slot.name;
            info.position = static_cast<uint32_t>(locals_.size());
            info.firstInstruction = static_cast<uint32_t>(slot.firstInstruction);
            info.lastInstruction = static_cast<uint32_t>(currentPos());
            proto_->localVarInfos.push_back(std::move(info));
        }
    }
}

bool FunctionState::isLocal(int slot) const {
    return slot >= 0 && static_cast<size_t>(slot) < locals_.size() &&
           locals_[static_cast<size_t>(slot)].named;
}

int FunctionState::pushLocalVariable(const std::string& name) {
    Slot slot;
    slot.name = name;
    slot.named = true;
    slot.firstInstruction = currentPos() + 1;
    locals_.push_back(std::move(slot));
    growStack();
    return static_cast<int>(locals_.size()) - 1;
}

int FunctionState::findLocalVariable(const std::string& name) const {
    for (size_t i = locals_.size(); i-- > 0;)
        if (locals_[i].named && locals_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int FunctionState::findOuterVariable(const std::string& name) const {
    for (size_t i = 0; i < proto_->outerValues.size(); i++)
        if (proto_->outerValues[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void FunctionState::addOuterValue(const std::string& name) {
    OuterValue outer;
    outer.name = name;
    outer.kind = OuterValue::Symbol;
    outer.sourceName = name;
    if (parent_ != nullptr) {
        int slot = parent_->findLocalVariable(name);
        if (slot != -1) {
            outer.kind = OuterValue::Local;
            outer.sourceIndex = slot;
            outer.sourceName.clear();
        } else {
            int index = parent_->findOuterVariable(name);
            if (index != -1) {
                outer.kind = OuterValue::Outer;
                outer.sourceIndex = index;
                outer.sourceName.clear();
            }
        }
    }
    proto_->outerValues.push_back(std::move(outer));
}

void FunctionState::addParameter(const std::string& name) {
    pushLocalVariable(name);
    proto_->parameters.push_back(name);
}

int FunctionState::literal(const Literal& value) {
    auto key = literalKey(value);
    auto found = literalIndex_.find(key);
    if (found != literalIndex_.end())
        return found->second;
    if (proto_->literals.size() >= 0x7FFFFFFFu)
        fail(CompileErrorId::TooManyLiterals);
    int index = static_cast<int>(proto_->literals.size());
    proto_->literals.push_back(value);
    literalIndex_.emplace(std::move(key), index);
    return index;
}

int FunctionState::userdataLiteral(const std::string& bytes) {
    if (proto_->literals.size() >= 0x7FFFFFFFu)
        fail(CompileErrorId::TooManyLiterals);
    proto_->literals.push_back(Literal::makeUserdata(bytes));
    return static_cast<int>(proto_->literals.size()) - 1;
}

void FunctionState::emit(int op, int arg0, int arg1, int arg2, int arg3) {
    SQInstruction i(op, arg0, arg1, arg2, arg3);
    std::vector<SQInstruction>& code = proto_->instructions;
    if (!code.empty() && optimization_) {
        SQInstruction& prev = code.back();
        // Every fusion below removes a temporary; none applies when that slot is a named local,
        // whose value must stay visible to later code.
        switch (op) {
        case _OP_RETURN:
            // `return f(x)` in a nested function reuses the frame; only when the call's result is
            // what is returned and the call belongs to the returned expression.
            if (parent_ != nullptr && i._arg0 != SQ_NONE_ARG && prev.op == _OP_CALL &&
                returnExpression < static_cast<int>(code.size()) - 1 && prev._arg0 == i._arg1)
                prev.op = _OP_TAILCALL;
            break;
        case _OP_GET:
            if (prev.op == _OP_LOAD && prev._arg0 == i._arg2 && !isLocal(prev._arg0)) {
                prev.op = _OP_GETK;
                prev._arg2 = static_cast<unsigned char>(i._arg1);
                prev._arg0 = i._arg0;
                return;
            }
            break;
        case _OP_PREPCALL:
            if (prev.op == _OP_LOAD && prev._arg0 == static_cast<unsigned>(i._arg1) &&
                !isLocal(prev._arg0)) {
                prev.op = _OP_PREPCALLK;
                prev._arg0 = i._arg0;
                prev._arg2 = i._arg2;
                prev._arg3 = i._arg3;
                return;
            }
            break;
        case _OP_APPENDARRAY:
            if (prev.op == _OP_LOAD && prev._arg0 == static_cast<unsigned>(i._arg1) &&
                !isLocal(prev._arg0)) {
                prev.op = _OP_APPENDARRAY;
                prev._arg0 = i._arg0;
                prev._arg2 = SQ_NONE_ARG;
                prev._arg3 = SQ_NONE_ARG;
                return;
            }
            break;
        case _OP_MOVE:
            if ((prev.op == _OP_GET || prev.op == _OP_ARITH || prev.op == _OP_BITW) &&
                prev._arg0 == static_cast<unsigned>(i._arg1) && !isLocal(prev._arg0)) {
                prev._arg0 = i._arg0;
                optimization_ = false; // the retargeted result must not be fused again
                return;
            }
            if (prev.op == _OP_MOVE) {
                prev.op = _OP_DMOVE;
                prev._arg2 = i._arg0;
                prev._arg3 = static_cast<unsigned char>(i._arg1);
                return;
            }
            break;
        case _OP_LOAD:
            if (prev.op == _OP_LOAD && i._arg1 < 256) {
                prev.op = _OP_DLOAD;
                prev._arg2 = i._arg0;
                prev._arg3 = static_cast<unsigned char>(i._arg1);
                return;
            }
            break;
        case _OP_EQ:
        case _OP_NE:
            if (prev.op == _OP_LOAD && prev._arg0 == static_cast<unsigned>(i._arg1) &&
                !isLocal(prev._arg0)) {
                prev.op = i.op;
                prev._arg0 = i._arg0;
                prev._arg2 = i._arg2;
                prev._arg3 = SQ_NONE_ARG;
                return;
            }
            break;
        case _OP_LOADNULLS:
            if (prev.op == _OP_LOADNULLS && prev._arg0 + prev._arg1 == i._arg0) {
                prev._arg1 = prev._arg1 + 1;
                return;
            }
            break;
        default: break;
        }
    }
    optimization_ = true;
    code.push_back(i);
}

void FunctionState::emitUnoptimized(const SQInstruction& instruction) {
    proto_->instructions.push_back(instruction);
    optimization_ = false;
}

void FunctionState::popInstructions(int count) {
    for (int n = 0; n < count; n++)
        proto_->instructions.pop_back();
}

void FunctionState::setArg(int pos, int which, int value) {
    SQInstruction& i = proto_->instructions[static_cast<size_t>(pos)];
    switch (which) {
    case 0: i._arg0 = static_cast<unsigned char>(value); break;
    case 1: i._arg1 = value; break;
    case 2: i._arg2 = static_cast<unsigned char>(value); break;
    case 3: i._arg3 = static_cast<unsigned char>(value); break;
    default: break;
    }
}

void FunctionState::addLineInfo(int line, bool lineOps, bool force) {
    if (lastLine_ == line && !force)
        return;
    std::vector<SQInstruction>& code = proto_->instructions;
    // Two line marks in a row: the first one marks no code, so it goes.
    if (lineOps && optimization_ && !code.empty() && code.back().op == _OP_LINE) {
        code.pop_back();
        if (!proto_->lineInfos.empty())
            proto_->lineInfos.pop_back();
    }
    LineInfo info;
    info.line = line;
    info.instruction = currentPos() + 1;
    proto_->lineInfos.push_back(info);
    if (lineOps)
        emit(_OP_LINE, 0, line);
    lastLine_ = line;
}

void FunctionState::addFunction(std::unique_ptr<FunctionPrototype> function) {
    proto_->functions.push_back(std::move(function));
}

std::unique_ptr<FunctionPrototype> FunctionState::build() {
    return std::move(proto_);
}

} // namespace sqcompiler
