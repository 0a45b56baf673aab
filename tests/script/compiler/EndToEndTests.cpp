// The language end to end: each script's printed output (and error, if any) per area.
#include <gtest/gtest.h>

#include <clocale>

#include "CompilerTestSupport.h"
#include "tests/support/TestScript.h"

namespace sqcompiler::testing {
namespace {

// Runs the source in a fresh bare VM; `debugInfo` compiles with line instructions, which must
// not change what a script does.
std::string runScript(const std::string& source, const char* sourceName = "e2e.nut",
                      bool debugInfo = false) {
    // Each call builds a new TestScript with no libraries, so globals never carry over between
    // cases. As the expectations show, run returns the printed text with any error appended after
    // it as "ERROR: …" or "COMPILE ERROR: …".
    tinelo::test::TestScript script(tinelo::test::ScriptLibraries::none);
    script.setDebugInfo(debugInfo);
    return script.run(source, sourceName);
}

// One script with its expected output, which includes any error text after what was printed before
// it, e.g. "1ERROR: …".
struct ScriptCase {
    const char* source;
    const char* output;
};

// At the top level a ';' after a '}' ends the line, so the scripts below break lines there.
void runCases(const ScriptCase* begin, const ScriptCase* end) {
    // Each case runs twice, plain and with line instructions, and both runs must print exactly the
    // expected text.
    for (const ScriptCase* c = begin; c != end; ++c) {
        EXPECT_EQ(runScript(c->source), c->output) << "script:\n" << c->source;
        EXPECT_EQ(runScript(c->source, "e2e.nut", true), c->output) << "with line instructions:\n"
                                                                    << c->source;
    }
}

// std::begin and std::end need a real array here; passing a pointer would not compile.
#define RUN_TABLE(cases) runCases(std::begin(cases), std::end(cases))

TEST(Language, ExpressionsAndNumbers) {
    // Integers are 32-bit and wrap: 0x7fffffff + 1 prints -2147483648, 2147483647 * 2 prints -2,
    // and the literal 4294967297 is 1. Precedence gives 1 + 6 - (2 % 3) = 5. Division truncates
    // toward zero, so -7 / 2 is -3 and -7 % 2 is -1. 017 + 0x10 + 'a' is 15 + 16 + 97 = 128.
    // Floats print six significant digits.
    const ScriptCase cases[] = {
        {"print(1 + 2 * 3 - 4 / 2 % 3)", "5"},
        {"print(-7 / 2 + \" \" + -7 % 2 + \" \" + 7 % -2)", "-3 -1 1"},
        {"print(0x7fffffff + 1)", "-2147483648"},
        {"print(2147483647 * 2)", "-2"},
        {"print(4294967297)", "1"},
        {"print(017 + 0x10 + 'a')", "128"},
        {"print(1 << 33)", "2"},
        {"print(-16 >> 2); print(\" \"); print(-16 >>> 28)", "-4 15"},
        {"print((5 & 3) + \" \" + (5 | 3) + \" \" + (5 ^ 3) + \" \" + ~5)", "1 7 6 -6"},
        {"print(1.5 + 1); print(\" \"); print(1.0 / 3)", "2.5 0.333333"},
        {"print(1 == 1.0); print(2 != 2); print(\"a\" < \"b\")", "truefalsetrue"},
        {"print(null || 0 || \"x\"); print(0 && 1); print(!0)", "x0true"},
        {"var a = 3; print(a > 2 ? \"big\" : \"small\")", "big"},
        {"var a = 1; a += 2; a *= 5; a -= 1; a /= 2; a %= 4; print(a)", "3"},
        {"var i = 5; print(i++ + \" \" + i + \" \" + ++i + \" \" + i-- + \" \" + --i)",
         "5 6 7 7 5"},
        {"print(typeof 1 + typeof 1.5 + typeof \"s\" + typeof null + typeof {} + typeof [] + "
         "typeof print)",
         "integerfloatstringnulltablearrayfunction"},
        {"print(\"abc\" + 1 + 2.5 + true)", "abc12.5true"},
        {"print(\"\\x41\\t\" + @\"a\"\"b\\n\")", "A\ta\"b\\n"},
        {"print(\"\\xE9\"[0])", "-23"},
        {"local <- 4; var var2 = local * 2; print(var2)", "8"},
    };
    RUN_TABLE(cases);
}

TEST(Language, TablesArraysAndStrings) {
    // Table iteration follows the table's internal order, not insertion order, which is why five
    // keys print as "acbed". Iterating a string yields character codes (97, 98). Assigning an
    // absent slot with '=' is an error, while '<-' creates it.
    const ScriptCase cases[] = {
        {"var t = {a = 1, b = \"x\", [3] = 4}\nprint(t.a + t.b + t[3])", "1x4"},
        {"var t = {}\nt.k <- 5; t[\"j\"] <- 6; print(t.k + t.j); print(\"k\" in t); print(\"z\" in "
         "t)",
         "11truefalse"},
        {"var t = {a = 1}\nprint(delete t.a); print(\"a\" in t)", "1false"},
        {"var t = {a=1,b=2,c=3,d=4,e=5}\nforeach (k, v in t) print(k)", "acbed"},
        {"var a = [1, 2, 3]; a.append(4); a[0] = 9; foreach (i, v in a) print(i + \":\" + v + \" "
         "\")",
         "0:9 1:2 2:3 3:4 "},
        {"var a = [3, 1, 2]; a.sort(); print(a.len() + \" \" + a[0] + a[1] + a[2])", "3 123"},
        {"foreach (c in \"ab\") print(c)", "9798"},
        {"print(\"hello\".slice(1, 3) + \"hello\".len() + \"hello\".find(\"l\"))", "el52"},
        {"var t = {x = 1}\nvar u = clone t; u.x = 2; print(t.x + \" \" + u.x)", "1 2"},
        {"var d = {f = 7}\nvar t = delegate d : {}\nprint(t.f)", "7"},
        {"var t = {}\nt.x = 1", "ERROR: the index 'x' does not exist"},
        {"print([1,2][5])", "ERROR: the index '5' does not exist"},
        {"x <- 1; ::y <- 2; print(::x + y)", "3"},
    };
    RUN_TABLE(cases);
}

TEST(Language, StatementsAndControlFlow) {
    // In the second switch, "case k" matches 5 and sets n to 1, then falls through into case 6,
    // adding 10 before the break, so n is 11. The do-while with a single statement runs once even
    // though 10 < 3 is false. In the try loop, break and continue leave the try block normally,
    // and n stops at 3.
    const ScriptCase cases[] = {
        {"var s = 0; for (var i = 0; i < 10; i++) { if (i == 3) continue; if (i == 6) break; s += "
         "i } print(s)",
         "12"},
        {"var i = 0; while (i < 5) i++; print(i)", "5"},
        {"var i = 0; do { i += 2 } while (i < 7)\nprint(i)", "8"},
        {"var i = 10; do i++\nwhile (i < 3)\nprint(i)", "11"},
        {"function f(x) { switch (x) { case 1: return \"one\"; case \"s\": case 2: return \"two\"; "
         "default: return \"?\" } }\n"
         "print(f(1) + f(2) + f(\"s\") + f(3))",
         "onetwotwo?"},
        {"var k = 5, n = 0; switch (5) { case k: n = 1; case 6: n += 10; break; case 7: n = 100 } "
         "print(n + \" \" + k)",
         "11 5"},
        {"if (0) print(\"a\"); else if (1) print(\"b\"); else print(\"c\")", "b"},
        {"var out = \"\"; foreach (i, v in [5, 6]) { foreach (w in [1, 2]) { if (w == 2) break; "
         "out += v * w } } print(out)",
         "56"},
        {"try { throw \"boom\" } catch (e) { print(\"caught \" + e) }", "caught boom"},
        {"try { throw {code = 3} } catch (e) { print(e.code) }", "3"},
        {"function f() { try { return 1 } catch (e) {} } print(f())", "1"},
        {"var n = 0; while (true) { try { n++; if (n > 2) break; continue } catch (e) {} } "
         "print(n)",
         "3"},
        {"try { local.x = 1 } catch (e) { print(e) }", "the index 'local' does not exist"},
        {"throw \"up\"", "ERROR: up"},
        {"var a = 1\nvar b = 2\nprint(a + b)", "3"},
    };
    RUN_TABLE(cases);
}

TEST(Language, FunctionsClosuresAndGenerators) {
    // Free variables listed after ':' are taken when the function is made, so setting x to 100
    // later still gives 5 + 1 = 6. A generator's first two resumes give 0 and 10, and foreach over
    // a generator pairs a counter with each yielded value. deep(10000) must finish. compilestring
    // reports a compile error as the bare message, without name or position.
    const ScriptCase cases[] = {
        {"function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) } print(fib(20))", "6765"},
        {"function f(a, b = 10, c = \"c\") { return a + b + c } print(f(1) + \" \" + f(1, 2) + \" "
         "\" + f(1, 2, 3))",
         "11c 3c 6"},
        {"function f(a, ...) { var s = a; for (var i = 0; i < vargc; i++) s += vargv[i]; return s "
         "} print(f(1, 2, 3))",
         "6"},
        {"var x = 5; var f = function(y):(x) { return x + y }\nx = 100; print(f(1))", "6"},
        {"function outer() { var a = 2; return function():(a) { return function():(a) { return a * "
         "3 } } }\n"
         "print(outer()()())",
         "6"},
        {"g <- 7; var f = function():(g) { return g }\nprint(f())", "7"},
        {"var f = function(a) { return a }\nprint(f(1, 2))", "ERROR: wrong number of parameters"},
        {"function gen(n) { for (var i = 0; i < n; i++) yield i * 10; return 99 }\n"
         "var g = gen(3); print(resume g); print(resume g); foreach (k, v in gen(2)) print(\" \" + "
         "k + \"=\" + v)",
         "010 0=0 1=10"},
        {"var function loc(a) { return a * 2 } print(loc(4))", "8"},
        {"function deep(n) { if (n == 0) return \"done\"; return deep(n - 1) } print(deep(10000))",
         "done"},
        {"t <- { v = 3, function m() { return v } }\nprint(t.m())", "3"},
        {"var f = function() { return this.q }\nvar o = {q = 4, f = f}\nprint(o.f())", "4"},
        {"function a::b() {}", "ERROR: the index 'a' does not exist"},
        {"t <- {}\nfunction t::m(x) { return x + 1 } print(t.m(1))", "2"},
        // the compiler at run time: errors are thrown as text, markers work inside compiled strings
        {"try { compilestring(\"x = ;\", \"cs.nut\") } catch (e) { print(e) }",
         "expression expected"},
        {"var f = compilestring(\"return 1 + 2\")\nprint(f())", "3"},
        {"print(compilestring(\"#line 9 \\\"z.js\\\"\\nfunction g() { return getstackinfos(1).src "
         "}\\nreturn g()\")())",
         "z.js"},
    };
    RUN_TABLE(cases);
}

TEST(Language, ClassesAttributesEnumsAndConstants) {
    // Enum members without a value are numbered among themselves, so in { A, B = 5, C } C is 1,
    // not 6. getattributes(null) gives the class's own attributes and a member name gives that
    // member's; a member with none gives null, printed here as "-". Slots can be added to a class
    // until it has been instantiated once.
    const ScriptCase cases[] = {
        {"class A { x = 1; constructor(v) { x = v } function get() { return x } }\n"
         "class B extends A { function get() { return A.get() * 10 } }\n"
         "var b = B(4); print(b.get() + \" \" + (b instanceof A) + \" \" + typeof b)",
         "40 true instance"},
        {"class C { static s = \"st\"; function f() { return s } } print(C.s + C().f())", "stst"},
        {"class C </ tag = \"cls\" /> { </ doc = \"m\" /> m = 1 }\n"
         "print(C.getattributes(null).tag + C.getattributes(\"m\").doc)",
         "clsm"},
        {"class V { x = 0; constructor(a) { x = a } function _add(o) { return V(x + o.x) } }\n"
         "print((V(2) + V(3)).x)",
         "5"},
        {"class P { function _get(k) { return k + \"!\" } } print(P().hello)", "hello!"},
        {"::K <- class { function _tostring() { return \"K!\" } }\nprint(K())", "K!"},
        {"enum E { A, B = 5, C } print(E.A + \" \" + E.B + \" \" + E.C)", "0 5 1"},
        {"const PI2 = 6.25\nconst NAME = \"n\"\nprint(PI2 + NAME)", "6.25n"},
        {"const M = -2147483648\nprint(M)", "-2147483648"},
        {"enum Color { Red = \"r\" }\nprint(Color.Red + getconsttable().Color.Red)", "rr"},
        // nested tables as namespaces, methods added from outside
        {"N <- { U = {} }\n"
         "class N.U.C { constructor() { ::print(\"c \") } function f() { ::print(\"f \") } }\n"
         "function N::U::C::g() { ::print(\"g\") }\n"
         "var o = N.U.C(); o.f(); o.g()",
         "c f g"},
        {"class F </ t = \"cls\" /> { </ a = 10, b = [1, 2] /> m = 1; function p() {} }\n"
         "foreach (k, v in F) print(k + (F.getattributes(k) == null ? \"-\" : "
         "F.getattributes(k).a) + \" \")",
         "m10 p- "},
        {"class A {} A.n <- 1; print(A.n); A(); A.m <- 2",
         "1ERROR: trying to modify a class that has already been instantiated"},
    };
    RUN_TABLE(cases);
}

TEST(Language, MarkersAndEmbedsAtRunTime) {
    // The bytes are given an explicit length of 5 so the zero byte inside them is written.
    std::string path = writeTempFile("e2e_embed.bin", std::string("xyz\0w", 5));
    std::string embed = "var e = embed \"" + path + "\"\nvar f = embed \"" + path + "\"\n";
    // Two embed expressions of one file give two distinct userdata values, while one embed
    // expression evaluated twice (f() == f()) yields equal values.
    EXPECT_EQ(runScript(embed + "print(typeof e + \" \" + (e == f) + \" \" + (e == e))"),
              "userdata false true");
    EXPECT_EQ(runScript("function f() { return embed \"" + path + "\" } print(f() == f())"),
              "true");

    EXPECT_EQ(runScript("x <- 1\n#line 77 \"widgets.js\"\ny <- ;"),
              "COMPILE ERROR: widgets.js:77:7: expression expected");
    // The line right after the marker is numbered 5, and that is where f's return sits.
    EXPECT_EQ(runScript("#line 5 \"w.js\"\nfunction f() { return getstackinfos(1) }\nvar i = "
                        "f()\nprint(i.src + \":\" + i.line)"),
              "w.js:5");
}

TEST(Language, LineEventsFollowMarkers) {
    // f began before the marker and keeps its source name; g begins after it; main keeps the
    // name given to the compiler. Every line number after the marker follows the marker.
    const char* source = "var seen = \"\"\n"
                         "function f() {\n"
                         "  var x = 1\n"
                         "#line 200 \"w.js\"\n"
                         "  x++\n"
                         "  return x }\n"
                         "function g() {\n"
                         "  return 2 }\n"
                         "setdebughook(function(type, src, line, name) { if (type == 'l') ::out <- "
                         "::out + src + \":\" + line + \" \" })\n"
                         "::out <- \"\"\n"
                         "f(); g()\n"
                         "setdebughook(null)\n"
                         "print(::out)";
    EXPECT_EQ(runScript(source, "m.nut", true),
              "m.nut:206 m.nut:3 m.nut:200 m.nut:201 w.js:203 m.nut:207 ");
}

TEST(Language, NumberTextIgnoresTheProcessLocale) {
    // Tries common spellings of a locale that writes decimals with a comma, and skips the test
    // when none is installed.
    bool active = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_ALL, name) != nullptr) {
            active = true;
            break;
        }
    if (!active)
        GTEST_SKIP() << "no decimal-comma locale installed";
    std::string out = runScript(
        "print(1.5); print(\" \" + \"2.25\".tofloat()); print(\" \" + \"1,5\".tofloat());"
        " print(\" \" + \"2.7\".tointeger() + \" \" + 0.5 + \" \" + typeof \"3\".tofloat());"
        " try { \"abc\".tofloat() } catch (e) { print(\" \" + e) }");
    // The C locale is restored before checking, so later tests in the process run in it whatever
    // this one finds.
    std::setlocale(LC_ALL, "C");
    // The comma is not read as a decimal point: "1,5".tofloat() yields 1, and 1.5 prints with a
    // dot.
    EXPECT_EQ(out, "1.5 2.25 1 2 0.5 float cannot convert the string");
}

} // namespace
} // namespace sqcompiler::testing
