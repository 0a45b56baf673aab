// The compact closure stream: round trip, exact layout, and the reader's failures.
#include <gtest/gtest.h>

#include "script/sqarray.h"
#include "script/stream/ClosureStream.h"
#include "script/sqtable.h"
#include "tests/sqstd/StreamHelpers.h"
#include "tests/sqstd/TestFiles.h"
#include "tests/support/TestScript.h"

using tinelo::test::lastErrorText;
using tinelo::test::TestScript;

namespace {

// Messages from the reader, compared as whole strings: kInvalid for content the loader refuses,
// kReadFailure for a stream that ends before its entries do.
const char* kInvalid = "invalid or corrupted closure stream";
const char* kReadFailure =
    "io error, read function failure, the origin stream could be corrupted/trucated";

// Renders each byte as two uppercase hex digits and a space, e.g. "\x0A\xFF" becomes "0A FF ", so
// a failed comparison of byte strings shows where they differ, NULs included.
std::string Hex(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
        out += ' ';
    }
    return out;
}

void ExpectSameObject(const SQObject& a, const SQObject& b, const std::string& where) {
    ASSERT_EQ(sqtype(a), sqtype(b)) << where;
    switch (sqtype(a)) {
    case OT_INTEGER: EXPECT_EQ(_integer(a), _integer(b)) << where; break;
    // Floats are compared by their first four bytes rather than with ==, so the check is on the
    // stored bits.
    case OT_FLOAT: EXPECT_EQ(0, std::memcmp(&_float(a), &_float(b), 4)) << where; break;
    case OT_STRING:
        EXPECT_EQ(std::string(_stringval(a), _string(a)->_len),
                  std::string(_stringval(b), _string(b)->_len))
            << where;
        break;
    // A loaded userdata must match in size and bytes, and must come back with no type tag and no
    // delegate.
    case OT_USERDATA:
        ASSERT_EQ(_userdata(a)->_size, _userdata(b)->_size) << where;
        EXPECT_EQ(0, std::memcmp(_userdataval(a), _userdataval(b), _userdata(a)->_size)) << where;
        EXPECT_EQ(nullptr, _userdata(b)->_typetag) << where;
        EXPECT_EQ(nullptr, _userdata(b)->_delegate) << where;
        break;
    // Values of any other type are compared by type only.
    default: break;
    }
}

// Compares two prototype trees field by field and recurses into nested functions; where grows as
// main/0/1 so a failure names the nested function. An ASSERT on a count returns from this call
// only, before a loop could index past the shorter list.
void ExpectSameProto(const SQFunctionProto& a, const SQFunctionProto& b, const std::string& where) {
    ExpectSameObject(a._sourcename, b._sourcename, where + ".sourcename");
    ExpectSameObject(a._name, b._name, where + ".name");
    ASSERT_EQ(a._literals.size(), b._literals.size()) << where;
    for (size_t i = 0; i < a._literals.size(); i++)
        ExpectSameObject(a._literals[i], b._literals[i], where + ".literal");
    ASSERT_EQ(a._parameters.size(), b._parameters.size()) << where;
    for (size_t i = 0; i < a._parameters.size(); i++)
        ExpectSameObject(a._parameters[i], b._parameters[i], where);
    ASSERT_EQ(a._outervalues.size(), b._outervalues.size()) << where;
    for (size_t i = 0; i < a._outervalues.size(); i++) {
        EXPECT_EQ(a._outervalues[i]._type, b._outervalues[i]._type) << where;
        ExpectSameObject(a._outervalues[i]._src, b._outervalues[i]._src, where + ".outer.src");
        ExpectSameObject(a._outervalues[i]._name, b._outervalues[i]._name, where + ".outer.name");
    }
    ASSERT_EQ(a._localvarinfos.size(), b._localvarinfos.size()) << where;
    for (size_t i = 0; i < a._localvarinfos.size(); i++) {
        ExpectSameObject(a._localvarinfos[i]._name, b._localvarinfos[i]._name, where + ".local");
        EXPECT_EQ(a._localvarinfos[i]._pos, b._localvarinfos[i]._pos) << where;
        EXPECT_EQ(a._localvarinfos[i]._start_op, b._localvarinfos[i]._start_op) << where;
        EXPECT_EQ(a._localvarinfos[i]._end_op, b._localvarinfos[i]._end_op) << where;
    }
    ASSERT_EQ(a._lineinfos.size(), b._lineinfos.size()) << where;
    for (size_t i = 0; i < a._lineinfos.size(); i++) {
        EXPECT_EQ(a._lineinfos[i]._line, b._lineinfos[i]._line) << where;
        EXPECT_EQ(a._lineinfos[i]._op, b._lineinfos[i]._op) << where;
    }
    EXPECT_EQ(a._defaultparams, b._defaultparams) << where;
    ASSERT_EQ(a._instructions.size(), b._instructions.size()) << where;
    // Compares size times 8 bytes, so each instruction is taken as eight bytes, as ProtoSize also
    // counts them.
    EXPECT_EQ(
        0, std::memcmp(a._instructions.data(), b._instructions.data(), a._instructions.size() * 8))
        << where;
    EXPECT_EQ(a._stacksize, b._stacksize) << where;
    EXPECT_EQ(a._bgenerator, b._bgenerator) << where;
    EXPECT_EQ(a._varparams, b._varparams) << where;
    ASSERT_EQ(a._functions.size(), b._functions.size()) << where;
    for (size_t i = 0; i < a._functions.size(); i++)
        ExpectSameProto(*_funcproto(a._functions[i]), *_funcproto(b._functions[i]),
                        where + "/" + std::to_string(i));
}

// Bytes one stored object takes: 4 for null, 8 plus the payload for a string or userdata, 8 for
// anything else; the string "ab" costs 10.
size_t ObjectSize(const SQObject& o) {
    switch (sqtype(o)) {
    case OT_NULL: return 4;
    case OT_STRING: return 8 + (size_t)_string(o)->_len;
    case OT_USERDATA: return 8 + (size_t)_userdata(o)->_size;
    default: return 8;
    }
}

// The sum of a prototype's fields as the layout lists them.
size_t ProtoSize(const SQFunctionProto& p) {
    // Source name and name, then a fixed 32 bytes; with every list empty the total is these plus
    // the closing 8, e.g. source name "t" (9) and name "main" (12) give 9 + 12 + 32 + 8 = 61.
    size_t n = ObjectSize(p._sourcename) + ObjectSize(p._name) + 8 * 4;
    for (auto& l : p._literals)
        n += ObjectSize(l);
    for (auto& l : p._parameters)
        n += ObjectSize(l);
    for (auto& o : p._outervalues)
        n += 4 + ObjectSize(o._src) + ObjectSize(o._name);
    for (auto& l : p._localvarinfos)
        n += ObjectSize(l._name) + 12;
    // Fixed sizes per entry: 8 per line info, 4 per default parameter, 8 per instruction.
    n += 8 * p._lineinfos.size() + 4 * p._defaultparams.size() + 8 * p._instructions.size();
    for (auto& f : p._functions)
        n += ProtoSize(*_funcproto(f));
    // The trailing 8 closes every prototype, nested ones included, since each recursive call adds
    // its own.
    return n + 8;
}

// A script that uses every part of a prototype: nested and anonymous functions, all three
// kinds of outer value, default parameters, var args, a generator, a class, literals of
// every stored type and an embed literal.
std::string TreeScript(const std::string& embedPath) {
    return "g <- 10;\n"
           "function outer(a, b = 2, c = \"x\") {\n"
           "  var l = a;\n"
           "  var f = function(z) : (l, g) { return z + l + g; };\n"
           "  var h = function() : (l) { var k = function() : (l) { return l; }; return k(); };\n"
           "  return f(b) + h();\n"
           "}\n"
           "function gen(...) { for (var i = 0; i < vargc; i++) yield vargv[i]; }\n"
           "class C { x = 1.25; function m() { return this.x; } }\n"
           "var s = \"a\\x00z\";\n"
           "var e = \"\";\n"
           "var big = 0xFFFFFFF0;\n"
           "var u = embed \"" +
           embedPath +
           "\";\n"
           "var total = 0; foreach (v in gen(1, 2, 3)) total += v;\n"
           "print(outer(1) + \" \" + total + \" \" + C().m() + \" \" + s.len() + \" \" + big + \" "
           "\" + typeof u);\n";
}

// Each test gets a fresh VM and a freshly written embed file.
class ClosureStream : public ::testing::Test {
protected:
    void SetUp() override {
        embedPath = TestPath("embed.bin");
        // The four bytes include NULs, so the length is given explicitly; a plain char-pointer
        // constructor would stop at the first NUL. TreeScript embeds this file as a userdata
        // literal.
        WriteFile(embedPath, std::string("\x00\x01\xFF\x00", 4));
    }
    TestScript vm;
    std::string embedPath;
};

TEST_F(ClosureStream, RoundTripGivesTheSameTreeAndBehaviour) {
    const std::string script = TreeScript(embedPath);
    const std::string expected = vm.run(script);
    // Worked expected line: outer(1) is f(2) + h() = (2 + 1 + 10) + 1 = 14; gen yields 1, 2, 3 for
    // 6; C().m() is 1.25; s has 3 characters counting its NUL; 0xFFFFFFF0 prints as -16; the embed
    // literal is a userdata.
    ASSERT_EQ("14 6 1.25 3 -16 userdata", expected);

    ASSERT_EQ(vm.compile(script), "");
    HSQUIRRELVM v = vm.vm();
    // Holding the compiled closure in a SQObjectPtr keeps its prototype alive for the comparison
    // after the stack changes.
    SQObjectPtr original = stack_get(v, -1);
    const std::string bytes = WriteTop(v);
    ASSERT_EQ(0, bytes.compare(0, 2, "\xFA\xFA")) << bytes;
    // The stream is the two marker bytes followed by exactly the prototype tree as ProtoSize sums
    // it.
    EXPECT_EQ(2 + ProtoSize(*_closure(original)->proto()), bytes.size());

    ASSERT_EQ("", ReadStream(v, bytes));
    SQObjectPtr loaded = stack_get(v, -1);
    ASSERT_EQ(OT_CLOSURE, sqtype(loaded));
    // A loaded top-level closure carries no outer values.
    EXPECT_TRUE(_closure(loaded)->_outervalues.empty());
    ExpectSameProto(*_closure(original)->proto(), *_closure(loaded)->proto(), "main");

    // Clearing the captured output leaves only what the loaded closure prints, for comparison with
    // the compiled run.
    vm.printed.clear();
    sq_pushroottable(v);
    // One argument, the root table as this; no return value is kept and no error handler is
    // raised.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse))) << lastErrorText(vm.vm());
    EXPECT_EQ(expected, vm.printed);
    // Writing the loaded closure again gives the same bytes.
    EXPECT_EQ(Hex(bytes), Hex(WriteTop(v)));
}

// Every statement and operator form, so that the loader's checks meet every opcode the
// compiler emits.
const char* kCoverageScript =
    "enum Color { Red, Green = 5, Blue }\n"
    "const K = 3;\n"
    "class Base { a = 1; static s = 2; </ attr = 1 /> m = null; constructor() { m = []; } function "
    "get() { return a; } }\n"
    "class Derived extends Base { function get() { return a + 10; } }\n"
    "function f(x, ...) {\n"
    "  var t = { p = 1, q = \"two\", [3] = 4.5 };\n"
    "  t.p += x; t.p -= 1; t.p *= 2; t.p /= 1; t.p %= 100;\n"
    "  var i = 0; i += 2; i -= 1; i *= 3; i /= 1; i %= 10;\n"
    "  ++t.p; t.p++; --i; i--; var j = i++ + ++i;\n"
    "  var arr = [1, 2, \"x\", null, 1.5, t];\n"
    "  arr.append(7);\n"
    "  local <- 1;\n"
    "  var s = 0;\n"
    "  foreach (k, v in arr) { if (typeof v == \"integer\") s += v; else continue; }\n"
    "  for (var n = 0; n < 3; n++) { if (n == 2) break; s += n; }\n"
    "  var w = 0; while (w < 3) w++;\n"
    "  do { w--; } while (w > 0);\n"
    "  switch (x) { case 1: s += 100; break; case 2: s += 200; break; default: s += 300; }\n"
    "  try { throw \"boom\"; } catch (e) { s += e.len(); }\n"
    "  try { try { s += 1; } catch (e2) { } } catch (e3) { }\n"
    "  var d = Derived();\n"
    "  s += d.get() + Base.s + (d instanceof Base ? 1 : 0) + Color.Green + K + vargc;\n"
    "  var g = function() { yield 1; yield 2; return 3; };\n"
    "  var gen = g();\n"
    "  s += resume gen;\n"
    "  foreach (v in g()) s += v;\n"
    "  var c = clone t; delete c.p; s += (\"p\" in c) ? 1000 : 0;\n"
    "  s += (s & 0xFF) | (1 << 3) ^ (~0 >>> 28) >> 1;\n"
    "  s += -(-1) + (!false ? 1 : 0) + (1 && 2) + (0 || 3) + (1 <= 2 ? 1 : 0) + (2 >= 1 ? 1 : 0) + "
    "(1 != 2 ? 1 : 0);\n"
    "  var dl = delegate { x = 9 } : {};\n"
    "  s += dl.x;\n"
    "  s += ::K2;\n"
    "  return s;\n"
    "}\n"
    "K2 <- 4;\n"
    "print(f(2, 8, 9) + \"\\n\");\n";

TEST_F(ClosureStream, EveryCompiledFormPassesTheLoadChecks) {
    HSQUIRRELVM v = vm.vm();
    // Runs with debug info off and then on, since debug info changes the compiled instructions the
    // loader must accept.
    for (bool lines : {false, true}) {
        sq_enabledebuginfo(v, lines ? SQTrue : SQFalse);
        const std::string expected = vm.run(kCoverageScript);
        ASSERT_EQ("522\n", expected);
        ASSERT_EQ(vm.compile(kCoverageScript), "");
        SQObjectPtr original = stack_get(v, -1);
        const std::string bytes = WriteTop(v);
        // The original stays referenced through its SQObjectPtr; popping it leaves the loaded
        // closure on top for the comparison and the call.
        sq_pop(v, 1);
        ASSERT_EQ("", ReadStream(v, bytes)) << "line ops " << lines;
        ExpectSameProto(*_closure(original)->proto(), *_closure(stack_get(v, -1))->proto(), "main");
        vm.printed.clear();
        sq_pushroottable(v);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse))) << lastErrorText(vm.vm());
        // sq_call leaves the called closure on the stack; popping it returns the stack to where
        // the iteration began.
        sq_pop(v, 1);
        EXPECT_EQ(expected, vm.printed);
    }
}

TEST_F(ClosureStream, ExactBytesOfASmallTree) {
    HSQUIRRELVM v = vm.vm();
    PushClosureOver(v, SmallTree(v));
    static const char kExpected[] =
        "\xFA\xFA"
        "\x10\x00\x00\x08\x01\x00\x00\x00t"
        "\x10\x00\x00\x08\x04\x00\x00\x00main"
        "\x05\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00"
        "\x01\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00"
        "\x10\x00\x00\x08\x02\x00\x00\x00"
        "ab"
        "\x02\x00\x00\x05\x07\x00\x00\x00"
        "\x04\x00\x00\x05\x00\x00\xC0\x3F"
        "\x01\x00\x00\x01"
        "\x80\x00\x00\x0A\x02\x00\x00\x00\x00\xFF"
        "\x10\x00\x00\x08\x04\x00\x00\x00this"
        "\x10\x00\x00\x08\x04\x00\x00\x00this\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00"
        "\x03\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x01\x01\x00\x00"
        "\x01\x00\x00\x00\x13\x01\x00\x00"
        // the nested generator: no name, one parameter, one instruction
        "\x10\x00\x00\x08\x01\x00\x00\x00t"
        "\x01\x00\x00\x01"
        "\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00"
        "\x10\x00\x00\x08\x04\x00\x00\x00this"
        "\x00\x00\x00\x00\x13\xFF\x00\x00"
        "\x01\x00\x00\x00\x02\x00\x00\x00"
        // main: stack size 2, flags: variable arguments
        "\x02\x00\x00\x00\x01\x00\x00\x00";
    // Subtracting one from sizeof drops the literal's terminator while keeping its embedded NULs.
    const std::string expected(kExpected, sizeof kExpected - 1);
    const std::string bytes = WriteTop(v);
    EXPECT_EQ(Hex(expected), Hex(bytes));
    ASSERT_EQ("", ReadStream(v, bytes));
    // The loaded tree is compared with a second SmallTree, so SmallTree must build the same tree
    // on each call.
    ExpectSameProto(*_funcproto(SmallTree(v)), *_closure(stack_get(v, -1))->proto(), "main");
}

TEST_F(ClosureStream, CompiledScriptStartsWithMarkerSourceAndMain) {
    ASSERT_EQ(vm.compile("return 1;", "x.nut"), "");
    const std::string bytes = WriteTop(vm.vm());
    // 27 bytes: 2 marker bytes, 13 for the source name entry holding "x.nut" (8 + 5) and 12 for
    // the name entry holding "main" (8 + 4); the source name is the one passed to compile.
    const std::string head(
        "\xFA\xFA\x10\x00\x00\x08\x05\x00\x00\x00x.nut\x10\x00\x00\x08\x04\x00\x00\x00main", 27);
    EXPECT_EQ(Hex(head), Hex(bytes.substr(0, head.size())));
}

TEST_F(ClosureStream, EmptyStringsAndUserdataNeedNoReadForTheirBytes) {
    HSQUIRRELVM v = vm.vm();
    SQObjectPtr main = MinimalProto(v, "main");
    // Three literals: an empty string, an empty userdata and a string with an inner NUL.
    _funcproto(main)->_literals = {Str(v, ""), Userdata(v, ""), Str(v, std::string("a\0b", 3))};
    PushClosureOver(v, main);
    const std::string bytes = WriteTop(v);
    const std::string literals = std::string("\x10\x00\x00\x08\x00\x00\x00\x00", 8) +
                                 std::string("\x80\x00\x00\x0A", 4) + U32(0) +
                                 std::string("\x10\x00\x00\x08\x03\x00\x00\x00"
                                             "a\0b",
                                             11);
    EXPECT_NE(std::string::npos, bytes.find(literals));

    // MemoryReader records each requested size; every one must be positive, so the empty payloads
    // cause no zero-length read.
    MemoryReader reader(bytes);
    ASSERT_EQ("", ReadStream(v, bytes, &reader));
    for (SQInteger n : reader.calls)
        EXPECT_GT(n, 0);
    auto& lits = _closure(stack_get(v, -1))->proto()->_literals;
    EXPECT_EQ(0, _string(lits[0])->_len);
    EXPECT_EQ(0, _userdata(lits[1])->_size);
    // Reading three bytes directly checks that the inner NUL survived and did not end the string.
    EXPECT_EQ(std::string("a\0b", 3), std::string(_stringval(lits[2]), 3));
}

TEST_F(ClosureStream, ObjectAndPrototypeEntriesWriteAndReadTheSameLayout) {
    HSQUIRRELVM v = vm.vm();
    SQObjectPtr u = Userdata(v, std::string("\x01\x00", 2));
    MemoryWriter w;
    // A single userdata entry written on its own, without the stream marker.
    ASSERT_TRUE(WriteObject(v, &w, MemoryWriter::Write, u));
    EXPECT_EQ(Hex(std::string("\x80\x00\x00\x0A\x02\x00\x00\x00\x01\x00", 10)), Hex(w.bytes));
    MemoryReader objectReader(w.bytes);
    SQObjectPtr back;
    ASSERT_TRUE(ReadObject(v, &objectReader, MemoryReader::Read, back));
    ExpectSameObject(u, back, "userdata");

    // The prototype entries carry no marker; the closure entries make a closure over the tree.
    SQObjectPtr tree = SmallTree(v);
    MemoryWriter protoBytes;
    // Save writes the prototype entries alone; they must equal the closure stream with its two
    // marker bytes cut off.
    ASSERT_TRUE(_funcproto(tree)->Save(v, &protoBytes, MemoryWriter::Write));
    PushClosureOver(v, tree);
    EXPECT_EQ(WriteTop(v).substr(2), protoBytes.bytes);
    MemoryReader protoReader(protoBytes.bytes);
    SQObjectPtr closure;
    // SQClosure::Load reads those entries back and wraps the tree in a new closure.
    ASSERT_TRUE(SQClosure::Load(v, &protoReader, MemoryReader::Read, closure));
    ASSERT_EQ(OT_CLOSURE, sqtype(closure));
    ExpectSameProto(*_funcproto(tree), *_closure(closure)->proto(), "main");
}

TEST_F(ClosureStream, AnonymousFunctionStoresANullName) {
    ASSERT_EQ(vm.compile("var f = function() { return 1; };"), "");
    const std::string bytes = WriteTop(vm.vm());
    ASSERT_EQ("", ReadStream(vm.vm(), bytes));
    auto* main = _closure(stack_get(vm.vm(), -1))->proto();
    ASSERT_EQ(1u, main->_functions.size());
    // An anonymous function's name loads back as null rather than as a string.
    EXPECT_EQ(OT_NULL, sqtype(_funcproto(main->_functions[0])->_name));
}

TEST_F(ClosureStream, TruncationAnywhereFailsWithTheReadFailure) {
    ASSERT_EQ(vm.compile(TreeScript(embedPath)), "");
    const std::string bytes = WriteTop(vm.vm());
    const SQInteger top = sq_gettop(vm.vm());
    // Each prefix of the stream, from empty up to one byte short, must be refused.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        // Cuts 0 and 1 end inside the two marker bytes and give the plain io error; any later cut
        // gives the read failure message.
        const std::string expected = cut < 2 ? "io error" : kReadFailure;
        ASSERT_EQ(expected, ReadStream(vm.vm(), bytes.substr(0, cut))) << "cut at " << cut;
        // A refused stream leaves nothing pushed, whatever the cut point.
        ASSERT_EQ(top, sq_gettop(vm.vm()));
    }
}

TEST_F(ClosureStream, BadMarkerAndBytesAfterTheEnd) {
    HSQUIRRELVM v = vm.vm();
    PushClosureOver(v, SmallTree(v));
    std::string bytes = WriteTop(v);
    // A wrong second marker byte is refused as an invalid stream, while a lone first byte ends the
    // marker early.
    EXPECT_EQ("invalid stream", ReadStream(v, "\xFA\xFB" + bytes.substr(2)));
    EXPECT_EQ("io error", ReadStream(v, "\xFA"));

    std::string padded = bytes + "trailing bytes";
    MemoryReader padReader(padded);
    ASSERT_EQ("", ReadStream(v, padded, &padReader));
    // The reader stops exactly at the end of the closure and leaves trailing bytes unread; pos
    // counts the consumed bytes.
    EXPECT_EQ(bytes.size(), padReader.pos);
}

TEST_F(ClosureStream, FlagsWordKeepsItsTwoLowBits) {
    HSQUIRRELVM v = vm.vm();
    PushClosureOver(v, MinimalProto(v, "main"));
    const std::string bytes = WriteTop(v);
    // Bit 1 sets the generator flag and bit 0 var args; the higher bits are ignored, so 0xFFFFFFFC
    // reads like 0 and 0xFFFFFFFD like 1.
    const struct {
        uint32_t flags;
        bool generator, varargs;
    } cases[] = {{0, false, false}, {1, false, true},           {2, true, false},
                 {3, true, true},   {0xFFFFFFFC, false, false}, {0xFFFFFFFD, false, true}};
    for (auto& c : cases) {
        // The flags word is the stream's last four bytes, replaced here by each case.
        std::string b = bytes.substr(0, bytes.size() - 4) + U32(c.flags);
        ASSERT_EQ("", ReadStream(v, b)) << c.flags;
        auto* p = _closure(stack_get(v, -1))->proto();
        EXPECT_EQ(c.generator, p->_bgenerator) << c.flags;
        EXPECT_EQ(c.varargs, p->_varparams) << c.flags;
        // Pops each loaded closure so the next case starts from the same stack.
        sq_pop(v, 1);
    }
}

TEST_F(ClosureStream, ValuesWithoutStoredFormAreRefused) {
    HSQUIRRELVM v = vm.vm();
    // Each value is put among main's literals; the writer must refuse it and name its type in the
    // message.
    const struct {
        SQObjectPtr value;
        const char* message;
    } cases[] = {
        {SQObjectPtr(true), "cannot serialize a bool"},
        {SQObjectPtr(SQTable::Create(_ss(v), 0)), "cannot serialize a table"},
        {SQObjectPtr(SQArray::Create(_ss(v), 0)), "cannot serialize a array"},
        {SQObjectPtr((SQUserPointer) nullptr), "cannot serialize a userdata"},
        {SQObjectPtr(SQClosure::Create(_ss(v), _funcproto(MinimalProto(v, "f")))),
         "cannot serialize a function"},
    };
    for (auto& c : cases) {
        SQObjectPtr main = MinimalProto(v, "main");
        _funcproto(main)->_literals.push_back(c.value);
        PushClosureOver(v, main);
        // WriteTop returns the error text prefixed with ERROR: in place of bytes.
        EXPECT_EQ(std::string("ERROR: ") + c.message, WriteTop(v));
        // The closure stays on the stack after the failed write, so it is popped.
        sq_pop(v, 1);
    }

    // The reader: a bool's type word where the source name belongs; a word naming no type.
    EXPECT_EQ("cannot serialize a bool",
              ReadStream(v, std::string("\xFA\xFA\x08\x00\x00\x01\x01\x00\x00\x00", 10)));
    // A type word the writer would refuse is refused by the reader too, with the same message.
    EXPECT_EQ("cannot serialize a table",
              ReadStream(v, std::string("\xFA\xFA\x20\x00\x00\x0A", 6)));
    // A word naming no type gives the generic invalid-stream message.
    EXPECT_EQ(kInvalid, ReadStream(v, std::string("\xFA\xFA\x78\x56\x34\x12", 6)));
}

TEST_F(ClosureStream, NotAClosureAndWriteFailure) {
    HSQUIRRELVM v = vm.vm();
    sq_pushinteger(v, 1);
    // An integer and a native function are both refused; only script closures have a stream form.
    EXPECT_EQ("ERROR: wrong argument type, expected 'function' got '1'", WriteTop(v));
    sq_pop(v, 1);
    sq_pushroottable(v);
    sq_pushstring(v, "print", -1);
    sq_get(v, -2);
    EXPECT_EQ("ERROR: wrong argument type, expected 'function' got 'function'", WriteTop(v));
    sq_pop(v, 2);

    PushClosureOver(v, SmallTree(v));
    struct Limited {
        size_t room;
        // Accepts writes while they fit in room, and returns 0, a failed write, for the first one
        // that does not.
        static SQInteger Write(SQUserPointer up, SQUserPointer, SQInteger n) {
            auto* l = static_cast<Limited*>(up);
            if ((size_t)n > l->room)
                return 0;
            l->room -= (size_t)n;
            return n;
        }
    };
    Limited none{0}, some{40};
    // With no room the very first write, the marker, fails, and this is reported as plain io
    // error.
    EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, Limited::Write, &none)));
    EXPECT_EQ("io error", lastErrorText(vm.vm()));
    // Forty bytes let the marker and the early entries through; the later failure carries the
    // longer message.
    EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, Limited::Write, &some)));
    EXPECT_EQ("io error (write function failure)", lastErrorText(vm.vm()));
}

} // namespace
