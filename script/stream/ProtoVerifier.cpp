// ProtoVerifier.cpp: static checks of a loaded prototype tree against what the VM assumes.
#include "script/stream/ProtoVerifier.h"

namespace sqstream {
namespace {

// Stack slots are 8-bit operands; the compiler refuses functions that need more.
constexpr SQInteger kMaxStackSize = 256;

struct Limits {
    SQInteger stack; // slots of the frame
    SQInteger literals;
    SQInteger outers; // outer values the running closure holds
    SQInteger functions;
    SQInteger instructions;
};

bool IsArithOp(int c) {
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '%';
}
bool IsBitwiseOp(int c) {
    return c == 0 || (c >= 2 && c <= 6);
}
bool IsCompareOp(int c) {
    return c == 0 || (c >= 2 && c <= 4);
}

// The operand rules of one instruction at position pc; nullptr when it is safe.
const char* CheckInstruction(const Limits& lim, SQInteger pc, const SQInstruction& in) {
    const SQInteger a0 = in._arg0, a1 = in._arg1, a2 = in._arg2, a3 = in._arg3;
    auto slot = [&](SQInteger s) { return s >= 0 && s < lim.stack; };
    auto literal = [&](SQInteger k) { return k >= 0 && k < lim.literals; };
    // Offsets and sums in 64 bits: a forged operand may sit at either end of its range.
    auto jump = [&](int64_t off) {
        const int64_t target = (int64_t)pc + 1 + off;
        return target >= 0 && target < lim.instructions;
    };
    // Every slot a range touches: first .. first + count - 1.
    auto range = [&](int64_t first, int64_t count) {
        return count >= 0 && first >= 0 && first + count <= lim.stack;
    };
    bool ok = true;
    switch (in.op) {
    case OP_LINE: break;
    case OP_LOAD: ok = slot(a0) && literal(a1); break;
    case OP_LOADINT:
    case OP_LOADFLOAT:
    case OP_LOADROOTTABLE:
    case OP_LOADBOOL:
    case OP_VARGC: ok = slot(a0); break;
    case OP_DLOAD: ok = slot(a0) && literal(a1) && slot(a2) && literal(a3); break;
    case OP_TAILCALL:
    case OP_CALL: ok = slot(a0) && slot(a1) && a3 >= 1 && range(a2, a3); break;
    case OP_PREPCALL: ok = slot(a0) && slot(a1) && slot(a2) && slot(a3); break;
    case OP_PREPCALLK: ok = slot(a0) && literal(a1) && slot(a2) && slot(a3); break;
    case OP_GETK: ok = slot(a0) && literal(a1) && slot(a2); break;
    case OP_MOVE:
    case OP_GETPARENT:
    case OP_NEG:
    case OP_NOT:
    case OP_BWNOT:
    case OP_CLONE:
    case OP_TYPEOF:
    case OP_RESUME:
    case OP_GETVARGV:
    case OP_INCL:
    case OP_PINCL: ok = slot(a0) && slot(a1); break;
    case OP_NEWSLOT:
    case OP_SET:
    case OP_DMOVE: ok = slot(a0) && slot(a1) && slot(a2) && slot(a3); break;
    case OP_DELETE:
    case OP_GET:
    case OP_EXISTS:
    case OP_INSTANCEOF:
    case OP_DELEGATE:
    case OP_INC:
    case OP_PINC: ok = slot(a0) && slot(a1) && slot(a2); break;
    case OP_EQ:
    case OP_NE: ok = slot(a0) && (a3 ? literal(a1) : slot(a1)) && slot(a2); break;
    case OP_ARITH: ok = slot(a0) && slot(a1) && slot(a2) && IsArithOp((int)a3); break;
    case OP_BITW: ok = slot(a0) && slot(a1) && slot(a2) && IsBitwiseOp((int)a3); break;
    case OP_CMP: ok = slot(a0) && slot(a1) && slot(a2) && IsCompareOp((int)a3); break;
    case OP_RETURN: ok = a0 == SQ_NONE_ARG || slot(a1); break;
    case OP_YIELD: ok = (a1 == SQ_NONE_ARG || slot(a1)) && (a0 == SQ_NONE_ARG || slot(a1)); break;
    case OP_LOADNULLS: ok = range(a0, a1); break;
    case OP_JMP: ok = jump(a1); break;
    case OP_JNZ:
    case OP_JZ:
    case OP_PUSHTRAP: ok = slot(a0) && jump(a1); break;
    case OP_AND:
    case OP_OR: ok = slot(a0) && jump(a1) && slot(a2); break;
    case OP_LOADFREEVAR: ok = slot(a0) && a1 >= 0 && a1 < lim.outers; break;
    // A constructor writes each slot or element with an instruction of its own, so a size hint
    // above the instruction count can only be a forged one (and would be a forged allocation).
    case OP_NEWTABLE:
    case OP_NEWARRAY: ok = slot(a0) && a1 >= 0 && a1 <= lim.instructions; break;
    case OP_APPENDARRAY: ok = slot(a0) && (a3 ? literal(a1) : slot(a1)); break;
    case OP_COMPARITH:
        ok = slot(a0) && slot((SQInteger)(((uint32_t)a1 >> 16) & 0xFFFF)) && slot(a1 & 0xFFFF) &&
             slot(a2) && IsArithOp((int)a3);
        break;
    case OP_COMPARITHL: ok = slot(a0) && slot(a1) && slot(a2) && IsArithOp((int)a3); break;
    case OP_CLOSURE: ok = slot(a0) && a1 >= 0 && a1 < lim.functions; break;
    // FOREACH goes on past the POSTFOREACH that follows it; POSTFOREACH leaves by a1 - 1.
    case OP_FOREACH: ok = slot(a0) && range(a2, 3) && jump(a1) && pc + 2 < lim.instructions; break;
    case OP_POSTFOREACH: ok = slot(a0) && range(a2, 3) && jump(int64_t(a1) - 1); break;
    case OP_POPTRAP: ok = a0 >= 1; break;
    case OP_THROW: ok = slot(a0); break;
    case OP_CLASS:
        ok = slot(a0) && (a1 == -1 || slot(a1)) && (a2 == SQ_NONE_ARG || slot(a2));
        break;
    case OP_NEWSLOTA: ok = slot(a1) && slot(a2) && slot(a3) && (!(a0 & 1) || a2 >= 1); break;
    default: return "unknown opcode";
    }
    return ok ? nullptr : "operand out of range";
}

// `encloser` is null for the main function; otherwise the prototype whose CLOSURE makes p.
const char* VerifyProto(const SQFunctionProto& p, const SQFunctionProto* encloser) {
    if (sqtype(p._sourcename) != OT_STRING)
        return "source name is not a string";
    if (sqtype(p._name) != OT_STRING && sqtype(p._name) != OT_NULL)
        return "name is neither string nor null";
    const SQInteger nparams = (SQInteger)p._parameters.size();
    if (nparams < 1)
        return "no 'this' parameter";
    for (auto& n : p._parameters)
        if (sqtype(n) != OT_STRING)
            return "parameter name is not a string";
    if (p._stacksize < nparams || p._stacksize > kMaxStackSize)
        return "stack size out of range";
    if ((SQInteger)p._defaultparams.size() > nparams - 1)
        return "more default values than parameters";
    if (p._instructions.empty())
        return "no instructions";
    // The loop has no end check: the last instruction must leave the function.
    if (p._instructions.back().op != OP_RETURN)
        return "code does not end with a return";

    // What the enclosing frame hands over when the closure is made.
    if (encloser == nullptr) {
        if (!p._outervalues.empty() || !p._defaultparams.empty())
            return "main function with outer values";
    } else {
        for (auto& ov : p._outervalues) {
            if (sqtype(ov._name) != OT_STRING)
                return "outer value name is not a string";
            switch (ov._type) {
            case otLOCAL:
                if (sqtype(ov._src) != OT_INTEGER || _integer(ov._src) < 0 ||
                    _integer(ov._src) >= encloser->_stacksize)
                    return "outer value slot out of range";
                break;
            case otSYMBOL:
                if (sqtype(ov._src) != OT_STRING)
                    return "outer value symbol is not a string";
                break;
            case otOUTER:
                if (sqtype(ov._src) != OT_INTEGER || _integer(ov._src) < 0 ||
                    _integer(ov._src) >= (SQInteger)encloser->_outervalues.size())
                    return "outer value index out of range";
                break;
            default: return "unknown outer value kind";
            }
        }
        for (SQInteger d : p._defaultparams)
            if (d < 0 || d >= encloser->_stacksize)
                return "default value slot out of range";
    }
    for (auto& lv : p._localvarinfos) {
        if (sqtype(lv._name) != OT_STRING)
            return "local name is not a string";
        if ((SQInteger)lv._pos >= p._stacksize || (SQInteger)lv._pos < 0)
            return "local slot out of range";
    }

    const Limits lim{p._stacksize, (SQInteger)p._literals.size(), (SQInteger)p._outervalues.size(),
                     (SQInteger)p._functions.size(), (SQInteger)p._instructions.size()};
    for (SQInteger pc = 0; pc < lim.instructions; pc++) {
        if (const char* why = CheckInstruction(lim, pc, p._instructions[pc]))
            return why;
    }
    for (auto& f : p._functions) {
        if (sqtype(f) != OT_FUNCPROTO)
            return "nested function is not a prototype";
        if (const char* why = VerifyProto(*_funcproto(f), &p))
            return why;
    }
    return nullptr;
}

} // namespace

const char* VerifyMainProto(const SQFunctionProto& main) {
    return VerifyProto(main, nullptr);
}

} // namespace sqstream
