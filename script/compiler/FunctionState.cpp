// Slot allocation, literal table and instruction emission for one function being compiled.
#include "script/compiler/FunctionState.h"

#include <cstring>

#include "script/compiler/CompileErrors.h"

namespace sqcompiler {

// Empties every part of the workspace so the next function at this depth starts blank; the vectors
// keep their capacity.
void FunctionWorkspace::clear() {
    locals.clear();
    targets.clear();
    literalIndex.clear();
    literals.clear();
    userdata.clear();
    parameters.clear();
    outerValues.clear();
    localVarInfos.clear();
    lineInfos.clear();
    defaultParams.clear();
    instructions.clear();
    functions.clear();
    breakTargets.clear();
    continueTargets.clear();
    unresolvedBreaks.clear();
    unresolvedContinues.clear();
}

// The four control-flow references alias workspace vectors and are emptied by the clear below as
// well. Constructing another state on the same workspace wipes this one's data.
FunctionState::FunctionState(FunctionState* parent, FunctionWorkspace& workspace)
    : breakTargets(workspace.breakTargets), continueTargets(workspace.continueTargets),
      unresolvedBreaks(workspace.unresolvedBreaks),
      unresolvedContinues(workspace.unresolvedContinues), parent_(parent), w_(workspace) {
    w_.clear();
}

// Called after every slot push. The prototype's stackSize_ is the peak slot count, not the current
// one: locals growing to 5 and shrinking to 2 leave it at 5.
void FunctionState::growStack() {
    // Slot 255 is the "no slot" marker of the instruction set, so 255 slots are the most.
    if (w_.locals.size() > static_cast<size_t>(SQ_MAX_STACK))
        fail(CompileErrorId::TooManyLocals);
    if (static_cast<int>(w_.locals.size()) > stackSize_)
        stackSize_ = static_cast<int>(w_.locals.size());
}

// A slot of -1 asks for a fresh unnamed slot on top. Any other value makes an existing slot, such
// as a named local, the target without allocating. Either way the slot goes on the targets stack.
int FunctionState::pushTarget(int slot) {
    if (slot == -1) {
        w_.locals.push_back(FunctionWorkspace::Slot{});
        growStack();
        slot = static_cast<int>(w_.locals.size()) - 1;
    }
    w_.targets.push_back(slot);
    return slot;
}

// A slot is freed only when the popped slot and the top slot are both unnamed. A target that is a
// named local is never freed here.
int FunctionState::popTarget() {
    int slot = w_.targets.back();
    w_.targets.pop_back();
    // Temporaries live on top of the named locals, so the popped one is the last slot.
    if (slot >= 0 && static_cast<size_t>(slot) < w_.locals.size() &&
        w_.locals[static_cast<size_t>(slot)].name == nullptr && w_.locals.back().name == nullptr)
        w_.locals.pop_back();
    return slot;
}

// Every named slot dropped yields a CodeLocalVar with its slot index, where it became live and the
// current instruction as its end. Example: a, b and a temporary in slots 0..2 with
// setStackSize(1): the temporary goes silently, b is recorded at position 1.
void FunctionState::setStackSize(int size) {
    while (static_cast<int>(w_.locals.size()) > size) {
        FunctionWorkspace::Slot slot = w_.locals.back();
        w_.locals.pop_back();
        if (slot.name != nullptr) {
            CodeLocalVar info;
            info.name = slot.name;
            info.position = static_cast<uint32_t>(w_.locals.size());
            info.firstInstruction = static_cast<uint32_t>(slot.firstInstruction);
            info.lastInstruction = static_cast<uint32_t>(currentPos());
            w_.localVarInfos.push_back(info);
        }
    }
}

int FunctionState::pushLocalVariable(const InternedString* name) {
    // The variable is live from the next instruction to be emitted, hence currentPos() + 1.
    w_.locals.push_back(FunctionWorkspace::Slot{name, currentPos() + 1});
    growStack();
    return static_cast<int>(w_.locals.size()) - 1;
}

// Searches from the top down, so an inner declaration shadows an outer one of the same name. Names
// compare by pointer, so equal names must share one interned string.
int FunctionState::findLocalVariable(const InternedString* name) const {
    for (size_t i = w_.locals.size(); i-- > 0;)
        if (w_.locals[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int FunctionState::findOuterVariable(const InternedString* name) const {
    for (size_t i = 0; i < w_.outerValues.size(); i++)
        if (w_.outerValues[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Resolves against the directly enclosing function only. A local there becomes Local with its
// slot, an outer value already captured there becomes Outer, and anything else stays a Symbol
// looked up by name. Example: a function two levels deep using a local of the outermost one gets
// Outer only if the middle function already captured that local; otherwise it gets Symbol.
void FunctionState::addOuterValue(const InternedString* name) {
    CodeOuterValue outer;
    outer.name = name;
    outer.kind = OuterValue::Symbol;
    outer.sourceName = name;
    if (parent_ != nullptr) {
        int slot = parent_->findLocalVariable(name);
        if (slot != -1) {
            outer.kind = OuterValue::Local;
            outer.sourceIndex = slot;
            outer.sourceName = nullptr;
        } else {
            int index = parent_->findOuterVariable(name);
            if (index != -1) {
                outer.kind = OuterValue::Outer;
                outer.sourceIndex = index;
                outer.sourceName = nullptr;
            }
        }
    }
    w_.outerValues.push_back(outer);
}

// Each parameter takes the next local slot, so parameters occupy slots in declaration order.
void FunctionState::addParameter(const InternedString* name) {
    pushLocalVariable(name);
    w_.parameters.push_back(name);
}

// Equal integer values give the same key and so share one literal index.
int FunctionState::integerLiteral(int32_t value) {
    CodeLiteral literal;
    literal.kind = Literal::Kind::Integer;
    literal.integer = value;
    return this->literal(
        literal, LiteralIndex::key(static_cast<int>(literal.kind), static_cast<uint32_t>(value)));
}

// Strings are keyed by their intern index, so one interned string maps to one literal.
int FunctionState::stringLiteral(const InternedString* text) {
    CodeLiteral literal;
    literal.kind = Literal::Kind::String;
    literal.string = text;
    return this->literal(literal, LiteralIndex::key(static_cast<int>(literal.kind), text->index));
}

// findOrAdd answers the existing index for a known key, or registers `next`. Only in that second
// case is the literal appended, which keeps every index equal to its position in `literals`.
int FunctionState::literal(const CodeLiteral& value, uint64_t key) {
    const int next = static_cast<int>(w_.literals.size());
    const int index = w_.literalIndex.findOrAdd(key, next);
    if (index != next)
        return index;
    if (w_.literals.size() >= 0x7FFFFFFFu)
        fail(CompileErrorId::TooManyLiterals);
    w_.literals.push_back(value);
    return index;
}

// Userdata bypasses the index, so each payload gets its own entry. The bytes go to the userdata
// list, and the literal keeps their position there.
int FunctionState::userdataLiteral(std::string&& bytes) {
    if (w_.literals.size() >= 0x7FFFFFFFu)
        fail(CompileErrorId::TooManyLiterals);
    CodeLiteral literal;
    literal.kind = Literal::Kind::Userdata;
    literal.userdata = static_cast<uint32_t>(w_.userdata.size());
    w_.userdata.push_back(std::move(bytes));
    w_.literals.push_back(literal);
    return static_cast<int>(w_.literals.size()) - 1;
}

// Appends `i` or fuses it into the previous instruction. Fusion needs optimization_, which
// snoozeOpt, emitUnoptimized and a MOVE retarget turn off; every plain append turns it back on.
void FunctionState::emit(int op, int arg0, int arg1, int arg2, int arg3) {
    SQInstruction i(op, arg0, arg1, arg2, arg3);
    std::vector<SQInstruction>& code = w_.instructions;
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
            // A literal loaded into a temporary and then used as a GET key becomes one GETK.
            // Example: LOAD 3 7; GET 4 5 3 gives GETK 4 7 5, with the literal index still in arg1.
            if (prev.op == _OP_LOAD && prev._arg0 == i._arg2 && !isLocal(prev._arg0)) {
                prev.op = _OP_GETK;
                prev._arg2 = static_cast<unsigned char>(i._arg1);
                prev._arg0 = i._arg0;
                return;
            }
            break;
        case _OP_PREPCALL:
            // A PREPCALL whose key slot was just loaded from a literal becomes PREPCALLK, keeping
            // the literal index in arg1 and taking the call's other arguments.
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
            // An append of a just-loaded literal keeps the literal index in arg1 and puts the
            // array slot in arg0.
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
            // A GET, ARITH or BITW result that is moved straight on is written to the move's
            // destination instead, dropping the MOVE.
            if ((prev.op == _OP_GET || prev.op == _OP_ARITH || prev.op == _OP_BITW) &&
                prev._arg0 == static_cast<unsigned>(i._arg1) && !isLocal(prev._arg0)) {
                prev._arg0 = i._arg0;
                optimization_ = false; // the retargeted result must not be fused again
                return;
            }
            // Two MOVEs in a row pack into one DMOVE: MOVE 1 2; MOVE 3 4 gives DMOVE 1 2 3 4.
            if (prev.op == _OP_MOVE) {
                prev.op = _OP_DMOVE;
                prev._arg2 = i._arg0;
                prev._arg3 = static_cast<unsigned char>(i._arg1);
                return;
            }
            break;
        case _OP_LOAD:
            // The second literal index must fit arg3's byte, so it must be below 256; the first
            // stays in the wider arg1. Example: LOAD 1 300; LOAD 2 5 gives DLOAD 1 300 2 5.
            if (prev.op == _OP_LOAD && i._arg1 < 256) {
                prev.op = _OP_DLOAD;
                prev._arg2 = i._arg0;
                prev._arg3 = static_cast<unsigned char>(i._arg1);
                return;
            }
            break;
        case _OP_EQ:
        case _OP_NE:
            // A comparison against a just-loaded literal takes the LOAD's literal index in arg1.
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
            // A LOADNULLS starting just past the previous range extends it: LOADNULLS 2 3 covers
            // slots 2..4, so a following one at slot 5 turns it into LOADNULLS 2 4.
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
    w_.instructions.push_back(instruction);
    optimization_ = false;
}

// Drops the last `count` instructions; `count` must not exceed the number emitted.
void FunctionState::popInstructions(int count) {
    w_.instructions.resize(w_.instructions.size() - static_cast<size_t>(count));
}

// arg1 is wider than the others and is stored as given; arg0, arg2 and arg3 are cut to a byte.
void FunctionState::setArg(int pos, int which, int value) {
    SQInstruction& i = w_.instructions[static_cast<size_t>(pos)];
    switch (which) {
    case 0: i._arg0 = static_cast<unsigned char>(value); break;
    case 1: i._arg1 = value; break;
    case 2: i._arg2 = static_cast<unsigned char>(value); break;
    case 3: i._arg3 = static_cast<unsigned char>(value); break;
    default: break;
    }
}

// Records a line only when it differs from the last recorded one, unless forced.
void FunctionState::addLineInfo(int line, bool lineOps, bool force) {
    if (lastLine_ == line && !force)
        return;
    std::vector<SQInstruction>& code = w_.instructions;
    // Two line marks in a row: the first one marks no code, so it goes.
    if (lineOps && optimization_ && !code.empty() && code.back().op == _OP_LINE) {
        code.pop_back();
        if (!w_.lineInfos.empty())
            w_.lineInfos.pop_back();
    }
    LineInfo info;
    info.line = line;
    // currentPos() + 1 is where the next instruction will go, which with lineOps is the LINE
    // itself.
    info.instruction = currentPos() + 1;
    w_.lineInfos.push_back(info);
    // Going through emit turns optimization_ back on, which the two-marks check above relies on
    // the next time.
    if (lineOps)
        emit(_OP_LINE, 0, line);
    lastLine_ = line;
}

// Copies the workspace into a FunctionCode so the builder gets its own snapshot, free of the
// workspace that the next function at this depth will clear.
int FunctionState::build(PrototypeBuilder& builder) {
    FunctionCode code;
    code.sourceName = sourceName_;
    code.name = name_;
    code.literals = w_.literals;
    code.userdata = w_.userdata;
    code.parameters = w_.parameters;
    code.outerValues = w_.outerValues;
    code.localVarInfos = w_.localVarInfos;
    code.lineInfos = w_.lineInfos;
    code.defaultParams = w_.defaultParams;
    code.instructions = w_.instructions;
    code.functions = w_.functions;
    code.stackSize = stackSize_;
    code.isGenerator = isGenerator_;
    code.hasVarParams = hasVarParams_;
    return builder.finishFunction(code);
}

} // namespace sqcompiler
