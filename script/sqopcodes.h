// sqopcodes.h: the instruction word and the 61 opcodes, written once.
// The compiler's emitter is the only writer of instructions; the VM, the disassembler and
// the closure stream read them through this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/include/squirrel.h"

// One instruction is 8 bytes, in this memory order (the closure stream stores it raw):
//
//   offset 0  arg1  int32   literal index, jump offset, immediate, float bits or count
//   offset 4  op    uint8   opcode 0..60
//   offset 5  arg0  uint8   usually the target stack slot
//   offset 6  arg2  uint8
//   offset 7  arg3  uint8   INC/INCL/PINC/PINCL read it as int8
//
// STK(n) = stack slot base+n; slot 0 is `this`. Jumps are relative to the next instruction.
// 0xFF in an 8-bit argument means "none".
struct SQInstruction {
    // A signed 32-bit field, so jump offsets can be negative (backward jumps).
    SQInt32 _arg1;
    unsigned char op;
    unsigned char _arg0;
    unsigned char _arg2;
    unsigned char _arg3;

    // All zeros reads as OP_LINE with every argument 0.
    SQInstruction() : _arg1(0), op(0), _arg0(0), _arg2(0), _arg3(0) {}
    // Arguments are given in a0, a1, a2, a3 order and truncated by the casts. For example, a0 =
    // 256 stores 0, while a3 = -1 stores 0xFF, which INC reads back as int8 -1.
    SQInstruction(int o, SQInteger a0 = 0, SQInteger a1 = 0, SQInteger a2 = 0, SQInteger a3 = 0)
        : _arg1(SQInt32(a1)), op((unsigned char)o), _arg0((unsigned char)a0),
          _arg2((unsigned char)a2), _arg3((unsigned char)a3) {}
};

// These checks pin the layout the closure stream writes byte for byte. Reordering the fields would
// break every stored stream.
static_assert(sizeof(SQInstruction) == 8, "an instruction is 8 bytes");
static_assert(offsetof(SQInstruction, _arg1) == 0);
static_assert(offsetof(SQInstruction, op) == 4);
static_assert(offsetof(SQInstruction, _arg0) == 5);
static_assert(offsetof(SQInstruction, _arg2) == 6);
static_assert(offsetof(SQInstruction, _arg3) == 7);

// An 8-bit argument cannot hold -1, so 0xFF marks an absent slot.
constexpr int SQ_NONE_ARG = 0xFF; // "no slot" in an 8-bit argument
// With 255 slots the indexes run from 0 to 254, so 0xFF never names a real slot.
constexpr int SQ_MAX_STACK = 255; // stack slots one function may use

// The opcode list: X(name, operands, effect). Order is the opcode number.
#define SQ_OPCODE_LIST(X)                                                                          \
    X(LINE, "0, line", "debug hook 'l' with line arg1 (only with debug info)")                     \
    X(LOAD, "tgt, k", "STK(a0) = literal[a1]")                                                     \
    X(LOADINT, "tgt, value", "STK(a0) = integer a1")                                               \
    X(LOADFLOAT, "tgt, bits", "STK(a0) = float with IEEE bits a1")                                 \
    X(DLOAD, "t1, k1, t2, k2", "STK(a0) = literal[a1]; STK(a2) = literal[a3]")                     \
    X(TAILCALL, "as CALL", "script closure: reuse this frame; otherwise CALL")                     \
    X(CALL, "tgt, fn, firstarg, nargs", "STK(a0) = STK(a1)(STK(a2) .. STK(a2+a3-1))")              \
    X(PREPCALL, "fn, key, obj, this", "STK(a0) = STK(a2)[STK(a1)]; STK(a3) = STK(a2) (*)")         \
    X(PREPCALLK, "fn, k, obj, this", "STK(a0) = STK(a2)[literal[a1]]; STK(a3) = STK(a2) (*)")      \
    X(GETK, "tgt, k, obj", "STK(a0) = STK(a2)[literal[a1]]")                                       \
    X(MOVE, "tgt, src", "STK(a0) = STK(a1)")                                                       \
    X(NEWSLOT, "tgt, obj, key, val", "STK(a1)[STK(a2)] <- STK(a3); if a0 != a3 STK(a0) = STK(a3)") \
    X(DELETE, "tgt, obj, key", "STK(a0) = delete STK(a1)[STK(a2)]")                                \
    X(SET, "tgt, obj, key, val", "STK(a1)[STK(a2)] = STK(a3); if a0 != a3 STK(a0) = STK(a3)")      \
    X(GET, "tgt, obj, key", "STK(a0) = STK(a1)[STK(a2)]")                                          \
    X(EQ, "tgt, right, left, lit", "STK(a0) = STK(a2) == (a3 ? literal[a1] : STK(a1))")            \
    X(NE, "tgt, right, left, lit", "STK(a0) = STK(a2) != (a3 ? literal[a1] : STK(a1))")            \
    X(ARITH, "tgt, right, left, opchar", "STK(a0) = STK(a2) op STK(a1); op one of + - * / %")      \
    X(BITW, "tgt, right, left, code", "STK(a0) = STK(a2) op STK(a1); & | ^ << >> >>> (0,2..6)")    \
    X(RETURN, "0xFF|1, src", "return a0 == 0xFF ? null : STK(a1)")                                 \
    X(LOADNULLS, "first, count", "STK(a0 .. a0+a1-1) = null")                                      \
    X(LOADROOTTABLE, "tgt", "STK(a0) = root table")                                                \
    X(LOADBOOL, "tgt, 0|1", "STK(a0) = a1 != 0")                                                   \
    X(DMOVE, "t1, s1, t2, s2", "STK(a0) = STK(a1); STK(a2) = STK(a3)")                             \
    X(JMP, "0, offset", "ip += a1")                                                                \
    X(JNZ, "cond, offset", "if STK(a0) ip += a1")                                                  \
    X(JZ, "cond, offset", "if !STK(a0) ip += a1")                                                  \
    X(LOADFREEVAR, "tgt, index", "STK(a0) = outervalue[a1]")                                       \
    X(VARGC, "tgt", "STK(a0) = number of variable arguments")                                      \
    X(GETVARGV, "tgt, idxslot", "STK(a0) = vargv[STK(a1)]")                                        \
    X(NEWTABLE, "tgt, hint", "STK(a0) = {} sized for a1 slots")                                    \
    X(NEWARRAY, "tgt, count", "STK(a0) = [] with room for a1")                                     \
    X(APPENDARRAY, "arr, val, lit, lit", "STK(a0).append(a3 ? literal[a1] : STK(a1))")             \
    X(GETPARENT, "tgt, src", "STK(a0) = parent of STK(a1) (delegate or base class)")               \
    X(COMPARITH, "tgt, obj<<16|val, key, opchar", "STK(a0) = obj[key] = obj[key] op STK(val)")     \
    X(COMPARITHL, "tgt, local, val, opchar", "STK(a0) = STK(a1) = STK(a1) op STK(a2)")             \
    X(INC, "tgt, obj, key, +-1", "STK(a0) = obj[key] += (int8)a3 (prefix)")                        \
    X(INCL, "tgt, local, 0, +-1", "STK(a0) = STK(a1) += (int8)a3 (prefix)")                        \
    X(PINC, "tgt, obj, key, +-1", "STK(a0) = obj[key]; obj[key] += (int8)a3 (postfix)")            \
    X(PINCL, "tgt, local, 0, +-1", "STK(a0) = STK(a1); STK(a1) += (int8)a3 (postfix)")             \
    X(CMP, "tgt, right, left, code", "STK(a0) = STK(a2) cmp STK(a1); > >= < <= (0,2,3,4)")         \
    X(EXISTS, "tgt, container, key", "STK(a0) = STK(a2) in STK(a1) (raw lookup)")                  \
    X(INSTANCEOF, "tgt, class, inst", "STK(a0) = STK(a2) instanceof STK(a1)")                      \
    X(AND, "tgt, offset, src", "if !STK(a2) { STK(a0) = STK(a2); ip += a1 }")                      \
    X(OR, "tgt, offset, src", "if STK(a2) { STK(a0) = STK(a2); ip += a1 }")                        \
    X(NEG, "tgt, src", "STK(a0) = -STK(a1) (_unm)")                                                \
    X(NOT, "tgt, src", "STK(a0) = !STK(a1)")                                                       \
    X(BWNOT, "tgt, src", "STK(a0) = ~STK(a1)")                                                     \
    X(CLOSURE, "tgt, fnindex", "STK(a0) = closure of nested prototype a1, outers copied now")      \
    X(YIELD, "0xFF|1, src", "suspend the generator delivering a0 == 0xFF ? null : STK(a1)")        \
    X(RESUME, "tgt, gen", "STK(a0) = resume STK(a1)")                                              \
    X(FOREACH, "cont, exitoffs, key", "next of STK(a0) into STK(a2), STK(a2+1); iter STK(a2+2)")   \
    X(POSTFOREACH, "cont, exitoffs, key", "generator dead: ip += a1 - 1")                          \
    X(DELEGATE, "tgt, table, deleg", "STK(a1).delegate = STK(a2); STK(a0) = STK(a1)")              \
    X(CLONE, "tgt, src", "STK(a0) = clone STK(a1)")                                                \
    X(TYPEOF, "tgt, src", "STK(a0) = typeof STK(a1) (_typeof)")                                    \
    X(PUSHTRAP, "excslot, offset", "on throw: STK(a0) = error, ip += a1")                          \
    X(POPTRAP, "count", "drop a0 try handlers")                                                    \
    X(THROW, "src", "throw STK(a0)")                                                               \
    X(CLASS, "tgt, base|-1, attr|0xFF", "STK(a0) = new class (base STK(a1), attributes STK(a2))")  \
    X(NEWSLOTA, "flags, obj, key, val",                                                            \
      "STK(a1)[STK(a2)] <- STK(a3); 1: attrs in STK(a2-1), 2: static")

// The list expands to OP_LINE = 0 and onward in list order, with OP_COUNT one past the last entry.
// Inserting an entry renumbers everything after it and invalidates stored instructions.
enum SQOpcode : unsigned char {
#define SQ_OPCODE_ENUM(name, operands, effect) OP_##name,
    SQ_OPCODE_LIST(SQ_OPCODE_ENUM)
#undef SQ_OPCODE_ENUM
    OP_COUNT
};

// These guard the total and a few fixed numbers against an edit to the list.
static_assert(OP_COUNT == 61, "the instruction set has 61 opcodes");
static_assert(OP_LINE == 0 && OP_TAILCALL == 5 && OP_CALL == 6 && OP_RETURN == 19 && OP_JZ == 26 &&
              OP_CLOSURE == 48 && OP_FOREACH == 51 && OP_THROW == 58 && OP_NEWSLOTA == 60);

// Opcode names for listings and error reports.
inline const char* sq_opcode_name(int op) {
    // Built from the same list as the enum, so names[op] always matches opcode op.
    static const char* const names[] = {
#define SQ_OPCODE_NAME(name, operands, effect) "OP_" #name,
        SQ_OPCODE_LIST(SQ_OPCODE_NAME)
#undef SQ_OPCODE_NAME
    };
    // Any opcode outside 0..60 gives "?" instead of reading past the array.
    return (op >= 0 && op < OP_COUNT) ? names[op] : "?";
}

// Sub-operators in arg3.
enum SQBitwiseOp {
    // The numbers are the arg3 codes BITW reads, and value 1 is skipped.
    BW_AND = 0,
    BW_OR = 2,
    BW_XOR = 3,
    BW_SHIFTL = 4,
    BW_SHIFTR = 5,
    BW_USHIFTR = 6
};
enum SQCmpOp {
    // The numbers are the arg3 codes CMP reads, and value 1 is skipped.
    CMP_G = 0,
    CMP_GE = 2,
    CMP_L = 3,
    CMP_LE = 4
};

// NEWSLOTA flag bits (arg0).
constexpr int NEW_SLOT_ATTRIBUTES_FLAG = 0x01;
// The bits combine: arg0 = 3 means attributes sit in STK(a2-1) and the member is static.
constexpr int NEW_SLOT_STATIC_FLAG = 0x02;
