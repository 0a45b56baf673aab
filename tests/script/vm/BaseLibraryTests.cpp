// The base library and the default delegates of every type.
#include <gtest/gtest.h>

#include "tests/script/vm/ScriptCases.h"
#include "tests/support/TestScript.h"

using scripttest::ScriptCase;

namespace {

// Each case pairs a name, a script and its exact expected output; p prints its arguments separated
// by spaces and ends with a newline, while failures are expected as "ERROR: " plus the message.
TEST(ScriptBaseLibrary, GlobalFunctions) {
    static const ScriptCase cases[] = {
        {"constants", "p(_version_, _charsize_, _intsize_, _floatsize_);",
         "Squirrel 2.2.4 stable 1 4 4\n"},
        {"array", "var a = array(3, 7); p(a.len(), a[2], array(2)[0]);", "3 7 (null : 0x(nil))\n"},
        {"type ignores _typeof",
         "p(type(1), type(1.0), type(\"\"), type(null), type([]), type(print));",
         "integer float string null array function\n"},
        {"assert", "assert(0);", "ERROR: assertion failed"},
        {"compilestring", "var f = compilestring(\"return 6 * 7;\"); p(f());", "42\n"},
        {"compilestring error", "compilestring(\"return +;\");", "ERROR: expression expected"},
        {"root table", "p(getroottable() == ::getroottable(), typeof getconsttable());",
         "true table\n"},
        {"param check", "array(\"x\");",
         "ERROR: parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
        {"wrong count", "type();", "ERROR: wrong number of parameters"},
        {"stack infos", "function f() { return getstackinfos(1); } var i = f(); p(i.func, i.src);",
         "f test.nut\n"},
    };
    // Runs every case of the table above.
    scripttest::runTable(cases);
}

TEST(ScriptBaseLibrary, NumberAndStringDelegates) {
    // Conversions stop at the first character they cannot read: "12abc" gives 12, "0x10" gives 0,
    // "12.5" as integer gives 12 and "1,5" as float gives 1.
    static const ScriptCase cases[] = {
        {"number conversions",
         "p((2.7).tointeger(), (-2.7).tointeger(), (3).tofloat(), true.tointeger(), "
         "(65).tochar());",
         "2 -2 3 1 A\n"},
        {"string to number",
         "p(\"12abc\".tointeger(), \" 7\".tointeger(), \"0x10\".tointeger(), \"1e3\".tofloat(), "
         "\"1.5e3\".tofloat(), \"12.5\".tointeger(), \"1,5\".tofloat());",
         "12 7 0 1 1500 12 1\n"},
        {"not a number", "\"abc\".tointeger();", "ERROR: cannot convert the string"},
        {"slice and find",
         "var s = \"hello\"; p(s.slice(1, 3), s.slice(-3), s.find(\"l\"), s.find(\"l\", 3), "
         "s.find(\"z\"));",
         "el llo 2 3 (null : 0x(nil))\n"},
        {"slice errors", "\"abc\".slice(2, 1);", "ERROR: wrong indexes"},
        {"slice range", "\"abc\".slice(0, 5);", "ERROR: slice out of range"},
        {"case", "p(\"AbC\".tolower(), \"AbC\".toupper(), \"abc\".len());", "abc ABC 3\n"},
    };
    // Runs every case of the table above.
    scripttest::runTable(cases);
}

TEST(ScriptBaseLibrary, ContainerDelegates) {
    // Array basics trace [1, 2] to [0, 1, 2, 3, 4]: len 5, top 4, pop 4, remove(0) returns 0,
    // leaving len 3. Resize turns [1] into [1, 9, 9], extend adds 5, and reverse prints 5991.
    static const ScriptCase cases[] = {
        {"array basics",
         "var a = [1, 2]; a.append(3); a.push(4); a.insert(0, 0); p(a.len(), a.top(), a.pop(), "
         "a.remove(0), a.len());",
         "5 4 4 0 3\n"},
        {"resize extend reverse",
         "var a = [1]; a.resize(3, 9); a.extend([5]); a.reverse(); foreach (v in a) ::print(v); "
         "p();",
         "5991\n"},
        {"sort default and comparator",
         "var a = [3, 1, 2]; a.sort(); var b = [3, 1, 2]; b.sort(function(x, y) { return y - x; "
         "}); "
         "p(a[0], a[2], b[0], b[2]);",
         "1 3 3 1\n"},
        {"slice", "var a = [1, 2, 3, 4]; var s = a.slice(1, -1); p(s.len(), s[0], s[1]);",
         "2 2 3\n"},
        {"pop empty", "[].pop();", "ERROR: empty array"},
        {"comparator empties the array",
         "var a = [3, 1, 2]; a.sort(function(x, y) : (a) { a.clear(); return 0; });",
         "ERROR: Invalid qsort, probably compare function defect"},
        {"top empty", "[].top();", "ERROR: top() on a empty array"},
        {"insert range", "[].insert(2, 1);", "ERROR: index out of range"},
        {"remove range", "[].remove(0);", "ERROR: idx out of range"},
        {"table raw access",
         "var t = delegate { x = 1 } : {}; t.rawset(\"y\", 2); "
         "p(t.rawin(\"x\"), t.rawin(\"y\"), t.rawget(\"y\"), t.rawdelete(\"y\"), t.len());",
         "false true 2 2 0\n"},
        {"rawget missing", "({}).rawget(\"q\");", "ERROR: the index doesn't exist"},
        {"clear", "var t = {a = 1}; t.clear(); var a = [1]; a.clear(); p(t.len(), a.len());",
         "0 0\n"},
        {"len slot hides method", "p({len = 3}.len);", "3\n"},
    };
    // Runs every case of the table above.
    scripttest::runTable(cases);
}

TEST(ScriptBaseLibrary, FunctionClassAndInstanceDelegates) {
    // call and pcall take `this` then arguments; acall and pacall take one array holding both, so
    // each adds its argument to o.v = 1.
    static const ScriptCase cases[] = {
        {"call pcall acall",
         "function f(a) { return this.v + a; } var o = {v = 1}; "
         "p(f.call(o, 2), f.pcall(o, 3), f.acall([o, 4]), f.pacall([o, 5]));",
         "3 4 5 6\n"},
        {"bindenv", "function f() { return v; } var e = {v = 9}; var g = f.bindenv(e); p(g());",
         "9\n"},
        {"getinfos",
         "function f(a, b, ...) {} var i = f.getinfos(); p(i.native, i.name, i.parameters.len(), "
         "i.varargs); "
         "var n = print.getinfos(); p(n.native, n.paramscheck);",
         "false f 4 true\ntrue 2\n"},
        {"class delegate only in calls", "class C {} var f = C.instance;",
         "ERROR: the index 'instance' does not exist"},
        {"instance delegate",
         "class C { a = 1; } var c = C(); p(c.getclass() == C, c.rawin(\"a\"), C.rawin(\"b\"));",
         "true true false\n"},
        {"generator status",
         "function g() { yield 1; } var x = g(); p(x.getstatus()); resume x; resume x; "
         "p(x.getstatus());",
         "suspended\ndead\n"},
    };
    // Runs every case of the table above.
    scripttest::runTable(cases);
}

} // namespace

#include <clocale>

namespace {

// Number text ignores the process locale: a decimal-comma host still reads and writes '.'.
TEST(ScriptBaseLibrary, NumberTextUnderADecimalCommaLocale) {
    // The name is copied at once, because the pointer setlocale returns can be overwritten by its
    // next call.
    const char* saved = std::setlocale(LC_ALL, nullptr);
    std::string restore = saved ? saved : "C";
    // A failed setlocale leaves the locale unchanged, so skipping needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    tinelo::test::TestScript script(tinelo::test::ScriptLibraries::none);
    const std::string printed =
        script.run("print(1.5 + \" \" + \"2.25\".tofloat() + \" \" + \"1,5\".tofloat() + \" \" + "
                   "\"2.7\".tointeger() + \" \" + (0.5).tostring());");
    // Restored before any check, so the process locale is back to its saved value whatever the
    // result.
    std::setlocale(LC_ALL, restore.c_str());
    // "1,5".tofloat() giving 1 shows the comma is not read as a decimal separator under the comma
    // locale.
    EXPECT_EQ(printed, "1.5 2.25 1 2 0.5");
}

} // namespace
