// A stream is outside data: forged counts, lengths and instructions are refused before any
// closure over them can run, and without allocations sized by the forged numbers.
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "tests/support/TestScript.h"
#include "tests/sqstd/StreamHelpers.h"

using tinelo::test::lastErrorText;
using tinelo::test::TestScript;

namespace {

// Expected when the reader's checks refuse a stream's contents, as opposed to running out of
// bytes.
const char* kInvalid = "invalid or corrupted closure stream";
// Expected when MemoryReader answers -1 because a forged count asked for more bytes than the
// stream holds; it is compared as exact text, so it must match the library's message character for
// character.
const char* kReadFailure =
    "io error, read function failure, the origin stream could be corrupted/trucated";

using Mutation = std::function<void(HSQUIRRELVM, SQFunctionProto& main, SQFunctionProto& nested)>;

// Lets the case tables stay on one line; the last two operands default to 0.
SQInstruction I(SQOpcode op, int a0, int a1, int a2 = 0, int a3 = 0) {
    return SQInstruction(op, a0, a1, a2, a3);
}

// Each case forges one field of a fresh SmallTree, writes it with sq_writeclosure and expects the
// reader to refuse it; if the writer refused instead, bytes would hold the "ERROR: " text and the
// expectation would fail.
TEST(StreamVerifier, ForgedPrototypesAreRefused) {
    // SmallTree: main has 5 literals, stack 2, code LOAD 1 0; RETURN 1 1; one nested function.
    const struct {
        const char* what;
        // Gets the VM for making strings, main, and main's only nested prototype, so a case can
        // forge either level.
        Mutation mutate;
    } cases[] = {
        {"unknown opcode",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) { p._instructions[0].op = 61; }},
        {"literal index",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) { p._instructions[0]._arg1 = 5; }},
        {"target slot",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) { p._instructions[0]._arg0 = 2; }},
        {"returned slot",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) { p._instructions[1]._arg1 = 2; }},
        {"jump past the end",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // After the insert there are three instructions; the jump counts from the next
             // instruction, so index 1 plus 2 lands on index 3, one past the end.
             p._instructions.insert(p._instructions.begin(), I(OP_JMP, 0, 2));
         }},
        {"jump before the start",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // From index 0 the next instruction is 1, and 1 minus 2 targets index -1.
             p._instructions.insert(p._instructions.begin(), I(OP_JZ, 0, -2));
         }},
        {"outer value read in main",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // Main captures nothing, so free variable 0 does not exist.
             p._instructions[0] = I(OP_LOADFREEVAR, 0, 0);
         }},
        {"main with an outer value",
         [](HSQUIRRELVM v, SQFunctionProto& p, SQFunctionProto&) {
             // Main has no encloser, so even one outer value is refused.
             p._outervalues.emplace_back(Str(v, "x"), SQObjectPtr((SQInteger)0), otLOCAL);
         }},
        {"main with a default value",
         [](HSQUIRRELVM v, SQFunctionProto& p, SQFunctionProto&) {
             p._parameters.push_back(Str(v, "a"));
             // The expectation is that main takes no default values at all, even with a parameter
             // for this one.
             p._defaultparams.push_back(0);
         }},
        {"nested function index",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // Main nests exactly one function, so index 1 names a second that does not exist.
             p._instructions[0] = I(OP_CLOSURE, 0, 1);
         }},
        {"captured slot beyond the encloser's stack",
         [](HSQUIRRELVM v, SQFunctionProto&, SQFunctionProto& q) {
             // The nested function's encloser is main, whose stack of 2 holds slots 0 and 1, so
             // slot 2 is one past it.
             q._outervalues.emplace_back(Str(v, "x"), SQObjectPtr((SQInteger)2), otLOCAL);
         }},
        {"captured outer beyond the encloser's outers",
         [](HSQUIRRELVM v, SQFunctionProto&, SQFunctionProto& q) {
             // Main has no outer values, so the nested function's capture of outer 0 refers to
             // nothing.
             q._outervalues.emplace_back(Str(v, "x"), SQObjectPtr((SQInteger)0), otOUTER);
         }},
        {"captured symbol not a string",
         [](HSQUIRRELVM v, SQFunctionProto&, SQFunctionProto& q) {
             // An integer stands where a symbol capture needs a string.
             q._outervalues.emplace_back(Str(v, "x"), SQObjectPtr((SQInteger)0), otSYMBOL);
         }},
        {"default value slot beyond the encloser's stack",
         [](HSQUIRRELVM v, SQFunctionProto&, SQFunctionProto& q) {
             q._parameters.push_back(Str(v, "a"));
             // Gives the nested function room for its two parameters, so only the default slot 5,
             // beyond main's stack of 2, is wrong.
             q._stacksize = 2;
             q._defaultparams.push_back(5);
         }},
        {"more default values than parameters",
         [](HSQUIRRELVM, SQFunctionProto&, SQFunctionProto& q) { q._defaultparams.push_back(0); }},
        {"local record slot",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) { p._localvarinfos[0]._pos = 2; }},
        {"stack size too large",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) { p._stacksize = 300; }},
        {"stack size below the parameters",
         [](HSQUIRRELVM, SQFunctionProto&, SQFunctionProto& q) { q._stacksize = 0; }},
        {"no instructions",
         [](HSQUIRRELVM, SQFunctionProto&, SQFunctionProto& q) { q._instructions.clear(); }},
        {"code runs off its end",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) { p._instructions.pop_back(); }},
        {"call arguments beyond the stack",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // Arguments start at slot 1 and number 2, so they need slots 1 and 2, but main's
             // stack ends at slot 1.
             p._instructions[0] = I(OP_CALL, 0, 0, 1, 2);
         }},
        {"table size hint",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // A hint this large must be refused rather than used to size the table.
             p._instructions[0] = I(OP_NEWTABLE, 0, 0x7FFFFFFF);
         }},
        {"array size hint", [](HSQUIRRELVM, SQFunctionProto& p,
                               SQFunctionProto&) { p._instructions[0] = I(OP_NEWARRAY, 0, -1); }},
        {"null run beyond the stack",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // Nulling 2 slots from slot 1 writes slot 2, beyond the stack of 2.
             p._instructions[0] = I(OP_LOADNULLS, 1, 2);
         }},
        {"foreach slots beyond the stack",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // Foreach works on a run of consecutive slots; starting at 0, the run needs more than
             // main's two slots.
             p._instructions[0] = I(OP_FOREACH, 0, 0, 0);
         }},
        {"foreach exit at the lowest offset",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // The lowest int offset; a target computed from it must not wrap back into range.
             p._instructions[0] = I(OP_POSTFOREACH, 0, INT32_MIN, 0);
         }},
        {"null run of the highest count",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // Start 1 plus the highest count overflows 32 bits, so a check written as an int sum
             // could pass.
             p._instructions[0] = I(OP_LOADNULLS, 1, INT32_MAX);
         }},
        {"unknown arithmetic operator",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // 'x' is not one of the operator characters arithmetic accepts.
             p._instructions[0] = I(OP_ARITH, 0, 0, 0, 'x');
         }},
        {"compound assignment object slot",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             // The object slot sits in the upper 16 bits of the second operand: 7 is beyond the
             // stack, while the key slot 1 in the low bits is valid.
             p._instructions[0] = I(OP_COMPARITH, 0, (7 << 16) | 1, 0, '+');
         }},
        {"source name not a string",
         [](HSQUIRRELVM, SQFunctionProto& p, SQFunctionProto&) {
             p._sourcename = SQObjectPtr((SQInteger)1);
         }},
        {"parameter name not a string", [](HSQUIRRELVM, SQFunctionProto& p,
                                           SQFunctionProto&) { p._parameters[0] = SQObjectPtr(); }},
        {"function name of another type",
         [](HSQUIRRELVM, SQFunctionProto&, SQFunctionProto& q) { q._name = SQObjectPtr(2.0f); }},
    };
    // One VM serves every case; each case pops what it pushed, so the top measured below is the
    // same every time.
    TestScript vm;
    HSQUIRRELVM v = vm.vm();
    for (auto& c : cases) {
        SQObjectPtr tree = SmallTree(v);
        c.mutate(v, *_funcproto(tree), *_funcproto(_funcproto(tree)->_functions[0]));
        PushClosureOver(v, tree);
        const std::string bytes = WriteTop(v);
        // The closure is popped before the top is measured, so only a leftover from the read could
        // change it.
        sq_pop(v, 1);
        const SQInteger top = sq_gettop(v);
        EXPECT_EQ(kInvalid, ReadStream(v, bytes)) << c.what;
        // A refused stream must push nothing, not even a partial closure.
        EXPECT_EQ(top, sq_gettop(v)) << c.what;
    }
}

// Byte offsets in the SmallTree stream: the counts start at 23, the first literal at 55.
std::string SmallTreeStream(HSQUIRRELVM v) {
    // Pushes, writes and pops, leaving the caller's stack as it was.
    PushClosureOver(v, SmallTree(v));
    std::string bytes = WriteTop(v);
    sq_pop(v, 1);
    return bytes;
}

// Each case overwrites one 32-bit field of a good stream with a huge value; a reader that reserved
// memory by the forged number would ask for gigabytes before failing.
TEST(StreamVerifier, ForgedCountsAndLengthsFailWithoutTheirAllocation) {
    TestScript vm;
    HSQUIRRELVM v = vm.vm();
    const std::string good = SmallTreeStream(v);
    // The unforged stream must load, so any failure below comes from the forged field alone.
    ASSERT_EQ("", ReadStream(v, good));
    const struct {
        const char* what;
        size_t offset;
        uint32_t value;
        // Null accepts either failure, since which check fires first depends on how the following
        // bytes happen to parse.
        const char* message;
    } cases[] = {
        // Element counts make the reader take the following bytes as elements: it fails on
        // the first that is not one, or at the end.
        {"literal count", 23, 0x7FFFFFFF, nullptr},
        {"line record count", 39, 0x10000000, kReadFailure},
        {"default value count", 43, 0xFFFFFFFF, kReadFailure},
        {"instruction count", 47, 0xFFFFFFF0, kReadFailure},
        {"nested function count", 51, 0x40000000, nullptr},
        {"string length", 59, 0x7FFFFFF0, kReadFailure},
        {"string length beyond any string", 59, 0xFFFFFFF0, kInvalid},
    };
    for (auto& c : cases) {
        std::string bytes = good;
        // U32 writes the value in the host's byte order.
        bytes.replace(c.offset, 4, U32(c.value));
        const std::string error = ReadStream(v, bytes);
        if (c.message)
            EXPECT_EQ(c.message, error) << c.what;
        else
            EXPECT_TRUE(error == kReadFailure || error == kInvalid) << c.what << ": " << error;
    }
}

// A chain of prototypes, each nesting the next, `depth` levels below main.
std::string Nested(int depth) {
    // The chain is built directly as bytes, so any depth can be made without building prototypes
    // first.
    std::string b =
        std::string("\x10\x00\x00\x08\x01\x00\x00\x00t", 9) + std::string("\x01\x00\x00\x01", 4);
    // The last of the eight counts is 1 while a deeper level follows and 0 at the bottom of the
    // chain.
    const uint32_t counts[8] = {0, 1, 0, 0, 0, 0, 1, depth > 0 ? 1u : 0u};
    b.append(reinterpret_cast<const char*>(counts), sizeof counts);
    b += std::string("\x10\x00\x00\x08\x04\x00\x00\x00this", 12);
    b += std::string("\x00\x00\x00\x00\x13\xFF\x00\x00", 8);
    // The builder recurses once per level, so the 300-level stream costs it 300 frames.
    if (depth > 0)
        b += Nested(depth - 1);
    return b + U32(1) + U32(0);
}

TEST(StreamVerifier, NestingDepthIsBounded) {
    TestScript vm;
    HSQUIRRELVM v = vm.vm();
    // A chain of 100 levels loads, while one of 300 is refused with the invalid message instead of
    // being read to any depth.
    EXPECT_EQ("", ReadStream(v, "\xFA\xFA" + Nested(100)));
    EXPECT_EQ(kInvalid, ReadStream(v, "\xFA\xFA" + Nested(300)));
}

} // namespace

namespace {

// Forgeries whose operands are all in range pass the load checks; the VM then refuses the
// run-time types they rely on instead of trusting them.
TEST(StreamVerifier, RangeValidForgeriesFailWhenRun) {
    // The forged code here stays within every checked range, so the load succeeds and only running
    // it shows the fault.
    const struct {
        const char* what;
        std::vector<SQInstruction> code;
    } cases[] = {
        {"append to a non-array",
         {I(OP_LOADINT, 0, 5), I(OP_APPENDARRAY, 0, 1), I(OP_RETURN, 0xFF, 0)}},
        {"pop a trap never pushed", {I(OP_POPTRAP, 1, 0), I(OP_RETURN, 0xFF, 0)}},
    };
    TestScript vm;
    HSQUIRRELVM v = vm.vm();
    for (auto& c : cases) {
        SQObjectPtr main = MinimalProto(v, "main");
        _funcproto(main)->_instructions = c.code;
        // A stack of 2 keeps slots 0 and 1, the only slots this code uses, within range.
        _funcproto(main)->_stacksize = 2;
        PushClosureOver(v, main);
        const std::string bytes = WriteTop(v);
        sq_pop(v, 1);
        // The load is asserted, because a refusal here would leave no closure to call.
        ASSERT_EQ("", ReadStream(v, bytes)) << c.what;
        // The root table becomes the closure's this, the one parameter counted in the call.
        sq_pushroottable(v);
        EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) << c.what;
        // The failure must come with an error text, not fail silently.
        EXPECT_NE("", lastErrorText(vm.vm())) << c.what;
        // Clears the closure and anything the failed call left behind before the next case.
        sq_settop(v, 0);
    }
}

} // namespace
