// Emitted code: instruction shapes, peephole fusions, and the prototype fields.
#include <gtest/gtest.h>

#include <cstring>

#include "CompilerTestSupport.h"

namespace sqcompiler::testing {
namespace {

struct CodeCase {
    const char* source;
    const char* code; // main function, or the first nested function when the source defines one
};

std::string codeOf(const std::string& source) {
    Compiled c = compileSource(source);
    if (!c.ok)
        return "error: " + c.error.message;
    if (!c.main.functions.empty())
        return disassembleCode(*c.main.functions[0]);
    return disassembleCode(c.main);
}

TEST(Code, InstructionShapes) {
    const CodeCase cases[] = {
        // integer literals with bit 31 set and floats
        {"x = 0x80000000 + 1.5", "DLOAD 1 0 2 1\nLOADFLOAT 3 1069547520 0 0\nARITH 2 3 2 43\nSET 1 "
                                 "0 1 2\nRETURN 255 0 0 0\n"},
        // literal operands fuse into EQ/NE and APPENDARRAY
        {"var x = 1 == 2, y = x != \"s\"",
         "LOADINT 1 1 0 0\nLOADINT 2 2 0 0\nEQ 1 2 1 0\nNE 2 0 1 255\nRETURN 255 0 0 0\n"},
        {"x = [1, \"a\", null]",
         "LOAD 1 0 0 0\nNEWARRAY 2 3 0 0\nLOADINT 3 1 0 0\nAPPENDARRAY 2 3 0 0\nAPPENDARRAY 2 1 "
         "255 255\n"
         "LOADNULLS 3 1 0 0\nAPPENDARRAY 2 3 0 0\nSET 1 0 1 2\nRETURN 255 0 0 0\n"},
        // table constructor: size hint = number of slots
        {"x = {a = 1, [2] = 3}",
         "LOAD 1 0 0 0\nNEWTABLE 2 2 0 0\nLOAD 3 1 0 0\nLOADINT 4 1 0 0\nNEWSLOTA 0 2 3 4\n"
         "LOADINT 3 2 0 0\nLOADINT 4 3 0 0\nNEWSLOTA 0 2 3 4\nSET 1 0 1 2\nRETURN 255 0 0 0\n"},
        // compound assignment and increments on locals and fields
        {"var a = 1; a += 2; a.b -= 3; ++a; a--; ++x.y; x.y--;",
         "LOADINT 1 1 0 0\nLOADINT 2 2 0 0\nCOMPARITHL 1 1 2 43\nLOAD 2 0 0 0\nLOADINT 3 3 0 0\n"
         "COMPARITH 2 65539 2 45\nINCL 2 1 0 1\nPINCL 2 1 0 -1\nGETK 2 1 0 0\nLOAD 3 2 0 0\nINC 2 "
         "2 3 1\n"
         "GETK 2 1 0 0\nLOAD 3 2 0 0\nPINC 2 2 3 -1\nRETURN 255 0 0 0\n"},
        // && and || jump past the rest; ?: joins in one slot
        {"x <- a && b || c ? 1 : 2", "DLOAD 1 0 2 1\nGET 2 0 2 0\nAND 2 2 2 0\nGETK 3 2 0 0\nMOVE "
                                     "2 3 0 0\nOR 2 2 2 0\nGETK 3 3 0 0\n"
                                     "MOVE 2 3 0 0\nJZ 2 3 0 0\nLOADINT 3 1 0 0\nMOVE 2 3 0 0\nJMP "
                                     "0 2 0 0\nLOADINT 3 2 0 0\nMOVE 2 3 0 0\n"
                                     "NEWSLOT 1 0 1 2\nRETURN 255 0 0 0\n"},
        // unary operators, delete, delegate, in, instanceof, parent
        {"delete a.b; n = -k; m = !k",
         "GETK 1 0 0 0\nLOAD 2 1 0 0\nDELETE 1 1 2 0\nDLOAD 1 2 2 3\nGET 2 0 2 0\nNEG 2 2 0 0\nSET "
         "1 0 1 2\n"
         "DLOAD 1 4 2 3\nGET 2 0 2 0\nNOT 2 2 0 0\nSET 1 0 1 2\nRETURN 255 0 0 0\n"},
        {"x = delegate p : q; w = parent; v = a.parent",
         "DLOAD 1 0 2 1\nGET 2 0 2 0\nGETK 3 2 0 0\nDELEGATE 2 3 2 0\nSET 1 0 1 2\nLOAD 1 3 0 0\n"
         "GETPARENT 2 0 0 0\nSET 1 0 1 2\nDLOAD 1 4 2 5\nGET 2 0 2 0\nGETPARENT 2 2 0 0\nSET 1 0 1 "
         "2\n"
         "RETURN 255 0 0 0\n"},
        // loops: the for step is moved after the body, continue lands on it
        {"for (var i = 0; i < 3; i++) { if (i) continue; }",
         "LOADINT 1 0 0 0\nLOADINT 2 3 0 0\nCMP 2 2 1 3\nJZ 2 4 0 0\nJZ 1 1 0 0\nJMP 0 0 0 0\n"
         "PINCL 2 1 0 1\nJMP 0 -7 0 0\nRETURN 255 0 0 0\n"},
        {"do { x++ } while (x < 3)",
         "LOAD 1 0 0 0\nPINC 1 0 1 1\nGETK 1 0 0 0\nLOADINT 2 3 0 0\nCMP 1 2 1 3\nJNZ 1 -6 0 0\n"
         "RETURN 255 0 0 0\n"},
        {"foreach (k, v in t) {}",
         "GETK 1 0 0 0\nLOADNULLS 2 3 0 0\nFOREACH 1 2 2 0\nPOSTFOREACH 1 2 2 0\nJMP 0 -3 0 0\n"
         "RETURN 255 0 0 0\n"},
        // break out of a try block pops its trap first
        {"while (1) { try { break } catch (e) {} }",
         "LOADINT 1 1 0 0\nJZ 1 6 0 0\nPUSHTRAP 1 4 0 0\nPOPTRAP 1 0 0 0\nJMP 0 3 0 0\nPOPTRAP 1 0 "
         "0 0\n"
         "JMP 0 0 0 0\nJMP 0 -8 0 0\nRETURN 255 0 0 0\n"},
        // switch: a local used as case value is not overwritten by the test
        {"var x = 2; switch (x) { case x: a <- 1; break; case \"s\": b <- 2; default: c <- 3 }",
         "LOADINT 1 2 0 0\nEQ 2 1 1 0\nJZ 2 5 0 0\nLOAD 2 0 0 0\nLOADINT 3 1 0 0\nNEWSLOT 2 0 2 3\n"
         "JMP 0 9 0 0\nJMP 0 2 0 0\nEQ 2 1 1 255\nJZ 2 3 0 0\nLOAD 2 2 0 0\nLOADINT 3 2 0 0\n"
         "NEWSLOT 2 0 2 3\nLOAD 2 3 0 0\nLOADINT 3 3 0 0\nNEWSLOT 2 0 2 3\nRETURN 255 0 0 0\n"},
        // a fetched field that becomes a named local keeps its slot when copied on
        {"function f(t) { var a = t.x, b = a; return b }",
         "GETK 2 0 1 0\nMOVE 3 2 0 0\nRETURN 1 3 0 0\nRETURN 255 0 0 0\n"},
        // `return call()` in a nested function reuses the frame
        {"function h(a) { return h(a) }",
         "PREPCALLK 2 0 0 3\nMOVE 4 1 0 0\nTAILCALL 2 2 3 2\nRETURN 1 2 0 0\nRETURN 255 0 0 0\n"},
        {"function h(a) { var r = h(a); return a }",
         "PREPCALLK 2 0 0 3\nMOVE 4 1 0 0\nCALL 2 2 3 2\nRETURN 1 1 0 0\nRETURN 255 0 0 0\n"},
        {"function g(...) { return vargv[vargc - 1] }",
         "VARGC 1 0 0 0\nLOADINT 2 1 0 0\nARITH 1 2 1 45\nGETVARGV 1 1 0 0\nRETURN 1 1 0 0\nRETURN "
         "255 0 0 0\n"},
        {"function gen() { yield 1; yield }",
         "LOADINT 1 1 0 0\nYIELD 1 1 0 0\nYIELD 255 0 0 0\nRETURN 255 0 0 0\n"},
        // classes: attributes, static members, constructor
        {"x = class extends B </ a = 1 /> { </ d = 2 /> static s = 3 }",
         "DLOAD 1 0 2 1\nGET 2 0 2 0\nNEWTABLE 3 1 0 0\nLOAD 4 2 0 0\nLOADINT 5 1 0 0\nNEWSLOTA 0 "
         "3 4 5\n"
         "CLASS 2 2 3 0\nNEWTABLE 3 1 0 0\nLOAD 4 3 0 0\nLOADINT 5 2 0 0\nNEWSLOTA 0 3 4 5\nLOAD 4 "
         "4 0 0\n"
         "LOADINT 5 3 0 0\nNEWSLOTA 3 2 4 5\nSET 1 0 1 2\nRETURN 255 0 0 0\n"},
        // main never gets a tail call
        {"return f()", "PREPCALLK 1 0 0 2\nCALL 1 1 2 1\nRETURN 1 1 0 0\nRETURN 255 0 0 0\n"},
    };
    for (const CodeCase& c : cases)
        EXPECT_EQ(codeOf(c.source), c.code) << c.source;
}

TEST(Code, ConstantsAndEnumsAreSubstituted) {
    MapConstants constants;
    Compiled c =
        compileSource("enum E { A, B = 5, C, D = \"d\" }\nconst K = -2147483648\nconst F = 0.5\n"
                      "x = [E.A, E.B, E.C, E.D, K, F]",
                      constants);
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(
        disassembleCode(c.main),
        "LOAD 1 0 0 0\nNEWARRAY 2 6 0 0\nLOADINT 3 0 0 0\nAPPENDARRAY 2 3 0 0\nLOADINT 3 5 0 0\n"
        "APPENDARRAY 2 3 0 0\nLOADINT 3 1 0 0\nAPPENDARRAY 2 3 0 0\nAPPENDARRAY 2 1 255 255\n"
        "APPENDARRAY 2 2 255 255\nLOADFLOAT 3 1056964608 0 0\nAPPENDARRAY 2 3 0 0\n"
        "SET 1 0 1 2\nRETURN 255 0 0 0\n");
    ASSERT_EQ(constants.values.count("E"), 1u);
    const ConstValue& e = constants.values["E"];
    ASSERT_EQ(e.kind, ConstValue::Kind::Enum);
    ASSERT_EQ(e.members.size(), 4u);
    EXPECT_EQ(e.members[2].first, "C");
    EXPECT_EQ(e.members[2].second.integer, 1); // the counter only counts members without a value
    EXPECT_EQ(constants.values["K"].integer, INT32_MIN);
    // Constants shadow later uses of the name but never locals.
    EXPECT_EQ(disassembleCode(compileSource("var K = 1; x = K", constants).main),
              "LOADINT 1 1 0 0\nLOAD 2 0 0 0\nSET 2 0 2 1\nRETURN 255 0 0 0\n");
}

TEST(Code, PrototypeFields) {
    Compiled c =
        compileSource("function o(p, d = 7) { var q = 1\n return function(r = q):(p, q, z) {\n"
                      "  return function(...):(p) {} } }",
                      "f.nut", true);
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.main.name, "main");
    ASSERT_EQ(c.main.functions.size(), 1u);
    const FunctionPrototype& o = *c.main.functions[0];
    EXPECT_EQ(o.name, "o");
    EXPECT_EQ(o.parameters, (std::vector<std::string>{"this", "p", "d"}));
    ASSERT_EQ(o.defaultParams.size(), 1u); // main's slot holding 7 when `o` is made
    const FunctionPrototype& inner = *o.functions[0];
    EXPECT_FALSE(inner.hasName);
    ASSERT_EQ(inner.outerValues.size(), 3u);
    EXPECT_EQ(inner.outerValues[0].kind, OuterValue::Local);
    EXPECT_EQ(inner.outerValues[0].sourceIndex, 1);
    EXPECT_EQ(inner.outerValues[1].kind, OuterValue::Local);
    EXPECT_EQ(inner.outerValues[1].sourceIndex, 3);
    EXPECT_EQ(inner.outerValues[2].kind, OuterValue::Symbol);
    EXPECT_EQ(inner.outerValues[2].sourceName, "z");
    EXPECT_EQ(inner.defaultParams, std::vector<int32_t>{3}); // o's slot holding q's value
    const FunctionPrototype& innermost = *inner.functions[0];
    EXPECT_TRUE(innermost.hasVarParams);
    ASSERT_EQ(innermost.outerValues.size(), 1u);
    EXPECT_EQ(innermost.outerValues[0].kind, OuterValue::Outer);
    EXPECT_EQ(innermost.outerValues[0].sourceIndex, 0);
    // Line records and LINE instructions (debug info on).
    ASSERT_FALSE(o.lineInfos.empty());
    EXPECT_EQ(o.lineInfos[0].line, 1);
    EXPECT_EQ(o.instructions[0].op, OP_LINE);
    // Local variable records close innermost first; parameters last.
    ASSERT_FALSE(o.localVarInfos.empty());
    EXPECT_EQ(o.localVarInfos.front().name, "q");
    EXPECT_EQ(o.localVarInfos.back().name, "this");
    EXPECT_GE(o.stackSize, 4);
}

TEST(Code, GeneratorFlagAndStackSize) {
    Compiled c = compileSource("function g() { var a = 1, b = 2; yield a + b }");
    ASSERT_TRUE(c.ok);
    EXPECT_TRUE(c.main.functions[0]->isGenerator);
    EXPECT_EQ(c.main.functions[0]->stackSize, 4);
    EXPECT_FALSE(c.main.isGenerator);
}

TEST(Code, LiteralsAreShared) {
    Compiled c =
        compileSource("a <- \"s\"; b <- \"s\"; c <- 0x80000000; d <- 0x80000000; e <- a.s");
    ASSERT_TRUE(c.ok);
    // a s b c -2147483648 d e
    EXPECT_EQ(c.main.literals.size(), 7u);
}

} // namespace
} // namespace sqcompiler::testing
