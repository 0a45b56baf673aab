// Compile errors: exact texts, with the line and the column just after the offending token.
#include <gtest/gtest.h>

#include "CompilerTestSupport.h"

namespace sqcompiler::testing {
namespace {

// One source that must fail to compile, with the exact message and the 1-based line and column the
// compiler must report for it.
struct ErrorCase {
    const char* source;
    const char* message;
    int line;
    int column;
};

TEST(CompileErrors, TextsLinesAndColumns) {
    const ErrorCase cases[] = {
        // `local` is an identifier now, so a declaration with it is two names in a row
        {"local x = 1;", "end of statement expected (; or lf)", 1, 8},
        {"var var = 1", "expected 'IDENTIFIER'", 1, 8},
        {"var embed = 1", "expected file name after embed", 1, 12},
        {"t = {var = 1}", "expected 'IDENTIFIER'", 1, 9},
        {"x = a.var", "expected 'IDENTIFIER'", 1, 10},
        {"x = a.embed", "expected file name after embed", 1, 12},
        {"function embed() {}", "expected file name after embed", 1, 16},
        {"x = ;", "expression expected", 1, 6},
        {"a <- 1 b <- 2", "end of statement expected (; or lf)", 1, 9},
        {"break", "'break' has to be in a loop block", 1, 6},
        {"continue", "'continue' has to be in a loop block", 1, 9},
        {"switch (x) { case 1: continue }", "'continue' has to be in a loop block", 1, 30},
        {"(1) = 2", "can't assign expression", 1, 6},
        {"function f():(a) { a = 1 }", "free variables cannot be modified", 1, 27},
        {"const K = 1\nK <- 2", "free variables cannot be modified", 2, 7},
        {"var x; x <- 1", "can't 'create' a local slot", 1, 14},
        {"x.parent = 3", "parent cannot be set", 1, 11},
        {"t = {a = 1\n[2] = 3}",
         "cannot brake deref/or comma needed after [exp]=exp slot declaration", 2, 2},
        {"enum E {A}\nx = E.B", "invalid constant [E.B]", 2, 8},
        {"class f() {}", "invalid class name", 1, 12},
        {"var a; class a {}", "cannot create a class in a local with the syntax(class <local>)", 1,
         17},
        {"const K = -x", "scalar expected : integer,float", 1, 13},
        {"const K = [1]", "scalar expected : integer,float or string", 1, 12},
        {"enum E { A = B }", "scalar expected : integer,float or string", 1, 15},
        {"delete f()", "can't delete an expression", 1, 11},
        {"var x; delete x", "cannot delete a local", 1, 16},
        // a postfix increment yields a plain value (these used to underflow the compiler's slot stack)
        {"delete a.b++", "can't delete an expression", 1, 13},
        {"x++ = 1", "can't assign expression", 1, 6},
        {"++a.b++", "can't assign expression", 1, 8},
        {"function f(a = 1, ...) {}",
         "function with default parameters cannot have variable number of parameters", 1, 22},
        {"function f(..., a) {}", "expected ')'", 1, 16},
        {"function f(a = 1, b) {}", "expected '='", 1, 21},
        {"function f(a b) {}", "expected ')' or ','", 1, 15},
        {"function f():(a b) {}", "expected ')' or ','", 1, 18},
        {"f(1,)", "expression expected, found ')'", 1, 6},
        {"x = vargv.len()", "expected '['", 1, 11},
        {"if x", "expected '('", 1, 5},
        {"foreach (a, b on c) {}", "expected 'in'", 1, 17},
        {"try {} finally {}", "expected 'catch'", 1, 15},
        {"t = {x <- 1}", "expected '='", 1, 10},
        {"x = (1", "expected ')'", 1, 7},
        // top level: a ';' after a statement ending in '}' or after a const ends the line
        {"var t = {}; var u = 1", "end of statement expected (; or lf)", 1, 16},
        {"if (x) {} ; print(1)", "end of statement expected (; or lf)", 1, 18},
        {"const K = 3; print(K)", "end of statement expected (; or lf)", 1, 19},
        // lexer errors surface with the position reached
        {"x = \"abc", "unfinished string", 1, 9},
        {"x = 1e5", "invalid numeric format", 1, 6},
        {"\n\n  x = 0x123456789", "too many digits for an Hex number", 3, 18},
        {"x = embed 3", "expected file name after embed", 1, 12},
        {"x = embed \"/nonexistent/file\"", "embed: file not found", 1, 30},
    };
    // ASSERT_FALSE leaves the test at the first source that compiles, since its error fields would
    // then hold nothing to compare. Every check streams the source, so a failure names its case.
    for (const ErrorCase& c : cases) {
        Compiled compiled = compileSource(c.source);
        ASSERT_FALSE(compiled.ok) << c.source;
        EXPECT_EQ(compiled.error.message, c.message) << c.source;
        EXPECT_EQ(compiled.error.line, c.line) << c.source;
        EXPECT_EQ(compiled.error.column, c.column) << c.source;
        // compileSource names every source "test.nut" unless told otherwise, so each error must
        // carry that name.
        EXPECT_EQ(compiled.error.sourceName, "test.nut") << c.source;
    }
}

// The first three sources are the top-level failures from the table, wrapped in a function body,
// where a ';' after '}' or after a const is accepted. The rest cover declarations, default and
// variable parameters, classes, enums, switch, generators and operators that must compile.
TEST(CompileErrors, SameLinesCompileInsideFunctions) {
    const char* sources[] = {
        "function f() { var t = {}; var u = 1 }",
        "function f() { if (x) {} ; print(1) }",
        "function f() { const K = 3; print(K) }",
        "var x = 1; local <- 2; local = local + x",
        "for (var i = 0; i < 3; i++) {}",
        "var function g(a, b = 2, c = \"s\") { return a }",
        "x <- function(a, ...):(y) { return vargv[vargc - 1] }",
        ("class A extends B </ k = 1 /> { </ d = 2 /> static s = 1; [\"n\" + 1] = 2; "
         "constructor(a) {} function m() {} }"),
        "enum E { A, B = 5, C = -1.5, D = \"s\" } x <- E.D",
        "switch (x) { case 1: case 2: y = 1; break; default: y = 2 }",
        "do { x++ } while (x < 3)",
        "try { throw 1 } catch (e) { print(e) }",
        "function gen() { yield 1; yield; return 2 }",
        "x = delegate {} : {}\ny = a in b; z = a instanceof B; w = ::x.parent",
    };
    // EXPECT rather than ASSERT tries every source, and the compiler's message is printed beside
    // any source that fails.
    for (const char* source : sources) {
        Compiled compiled = compileSource(source);
        EXPECT_TRUE(compiled.ok) << source << ": " << compiled.error.message;
    }
}

// With a null source name, compileText still reports the failure but fills in "unknown" and clears
// hasSourceName, so callers can tell a supplied name from the fallback.
TEST(CompileErrors, MissingSourceNameIsUnknown) {
    MapConstants constants;
    FunctionPrototype out;
    CompileError error;
    EXPECT_FALSE(compileText("x = ;", nullptr, false, constants, out, error));
    EXPECT_EQ(error.sourceName, "unknown");
    EXPECT_FALSE(error.hasSourceName);
}

// 5000 open parentheses must end in the nesting error rather than a crash. Sixty pairs pass, so
// the limit lies between the two counts.
TEST(CompileErrors, DeepNestingIsRefusedNotACrash) {
    std::string deep(5000, '(');
    Compiled compiled = compileSource("x = " + deep);
    EXPECT_FALSE(compiled.ok);
    EXPECT_EQ(compiled.error.message, "script nested too deeply");

    // Nested braces inside a function body reach the same message, so statement blocks are held to
    // a depth limit as well as expressions.
    std::string blocks = "function f() " + std::string(5000, '{');
    EXPECT_EQ(compileSource(blocks).error.message, "script nested too deeply");

    // Moderate nesting is fine.
    EXPECT_TRUE(compileSource("x = " + std::string(60, '(') + "1" + std::string(60, ')')).ok);
}

// Finds the locals boundary. The source is built without its closing brace so it can be finished
// two ways: once at the largest count that compiles, and once with one local more.
TEST(CompileErrors, TooManyLocals) {
    std::string source = "function f() {";
    for (int i = 0; i < 254; i++)
        source += " var v" + std::to_string(i) + ";";
    EXPECT_TRUE(compileSource(source + "}").ok); // this + 254 locals = 255 slots
    // The brace added in the check above went to a temporary, so the source still lacks it and
    // gets it here, after the extra local.
    source += " var last; }";
    Compiled compiled = compileSource(source);
    EXPECT_FALSE(compiled.ok);
    // The overflow is reported as an ordinary compile failure, with the internal-error prefix in
    // its text.
    EXPECT_EQ(compiled.error.message, "internal compiler error: too many locals");
}

} // namespace
} // namespace sqcompiler::testing
