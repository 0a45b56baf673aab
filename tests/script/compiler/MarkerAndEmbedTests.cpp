// Line markers and embed literals as they reach the compiled prototypes.
#include <gtest/gtest.h>

#include "CompilerTestSupport.h"

namespace sqcompiler::testing {
namespace {

TEST(Markers, SourceNamesOfFunctions) {
    Compiled c = compileSource("function a() {\n"
                               "#line 50 \"widgets.js\"\n"
                               "  function b() {}\n"
                               "}\n"
                               "function c() {}\n",
                               "main.nut");
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.main.sourceName, "main.nut"); // main keeps the name given to the compiler
    const FunctionPrototype& a = *c.main.functions[0];
    EXPECT_EQ(a.sourceName, "main.nut"); // began before the marker
    EXPECT_EQ(a.functions[0]->sourceName, "widgets.js");
    EXPECT_EQ(c.main.functions[1]->sourceName, "widgets.js");
    // Line records follow the marker's numbering: b's body is line 50, c starts on line 52.
    EXPECT_EQ(a.functions[0]->lineInfos.front().line, 50);
    EXPECT_EQ(c.main.functions[1]->lineInfos.front().line, 52);
}

TEST(Markers, ErrorsCarryTheMarkedNameAndLine) {
    struct Case {
        const char* source;
        const char* name;
        int line;
    };
    const Case cases[] = {
        {"x = 1\n#line 120 \"widgets.js\"\ny = ;", "widgets.js", 120},
        {"# 1 \"panel.js\" 1 3\n\nx = ;", "panel.js", 2},
        {"#line5\"a.js\"\nx = ;", "a.js", 5},
        {"#lin 7 \"b.js\"\nx = ;", "b.js", 7},
        {"x = 1 #line 3 \"c.js\" trailing words\nx = ;", "c.js", 3},
    };
    for (const Case& c : cases) {
        Compiled compiled = compileSource(c.source);
        ASSERT_FALSE(compiled.ok) << c.source;
        EXPECT_EQ(compiled.error.sourceName, c.name) << c.source;
        EXPECT_EQ(compiled.error.line, c.line) << c.source;
    }
}

TEST(Markers, MarkerOnTheLastLine) {
    Compiled c = compileSource("x <- 1\n#line 9 \"end.js\"", "s.nut", true);
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.main.sourceName, "s.nut");
    EXPECT_EQ(c.main.lineInfos.back().line, 8); // the closing record: line set, no newline followed
}

TEST(Embed, LiteralsHoldTheFileBytes) {
    std::string bytes("a\0b\xff", 4);
    std::string path = writeTempFile("embed_bytes.bin", bytes);
    std::string empty = writeTempFile("embed_empty.bin", "");
    Compiled c =
        compileSource("x <- embed \"" + path + "\"\ny <- embed \"" + path + "\"\nz <- embed \"" +
                      empty + "\"\nt <- { e = embed \"" + path + "\" }");
    ASSERT_TRUE(c.ok) << c.error.message;
    std::vector<const Literal*> embeds;
    for (const Literal& l : c.main.literals)
        if (l.kind == Literal::Kind::Userdata)
            embeds.push_back(&l);
    ASSERT_EQ(embeds.size(), 4u); // every embed is a literal of its own, also for the same file
    EXPECT_EQ(embeds[0]->bytes, bytes);
    EXPECT_EQ(embeds[1]->bytes, bytes);
    EXPECT_EQ(embeds[2]->bytes.size(), 0u);
    EXPECT_EQ(embeds[3]->bytes, bytes);
    // Loaded like a string literal: one LOAD into a temporary.
    EXPECT_EQ(disassembleCode(compileSource("var u = embed \"" + path + "\"").main),
              "LOAD 1 0 0 0\nRETURN 255 0 0 0\n");
}

TEST(Embed, Failures) {
    EXPECT_EQ(compileSource("x <- embed \"\"").error.message, "embed: file not found");
    EXPECT_EQ(compileSource("x <- embed \"/no/such/file\"").error.message, "embed: file not found");
    EXPECT_EQ(compileSource("x <- embed 12").error.message, "expected file name after embed");
    EXPECT_EQ(compileSource("x <- embed").error.message, "expected file name after embed");
    // A folder opens but has no length: refused instead of a huge allocation.
    EXPECT_EQ(compileSource("x <- embed \"/tmp\"").error.message, "embed: file not found");
}

} // namespace
} // namespace sqcompiler::testing
