// Language semantics as the VM runs them: one table of scripts per area, each with the
// output it must print (p() prints its arguments separated by blanks, then a newline) or
// the error it must end with.
#include <gtest/gtest.h>

#include "tests/script/vm/ScriptCases.h"

using scripttest::ScriptCase;

namespace {

// Integers are 32-bit two's complement: 0x7fffffff + 1 gives -2147483648 and 2147483647 * 2 gives
// -2; 1 << 33 acts as 1 << 1 = 2, and -8 >>> 28 shifts in zeros, leaving 15.
TEST(ScriptRuntime, IntegerArithmeticWrapsAt32Bits) {
    // Division and modulo truncate toward zero, the remainder taking the dividend's sign (-7 / 2 =
    // -3, -7 % 2 = -1); floats print with six significant digits, so 16777217.0 prints as
    // 1.67772e+07. i++ returns 5 and ++i then gives 7.
    static const ScriptCase cases[] = {
        {"add wraps", "p(0x7fffffff + 1, 2147483647 * 2, -(-2147483647 - 1));",
         "-2147483648 -2 -2147483648\n"},
        {"division truncates", "p(-7 / 2, -7 % 2, 7 % -2);", "-3 -1 1\n"},
        // 2.2.4 traps on these; ours wraps as 32-bit arithmetic does.
        {"INT_MIN / -1 wraps", "var m = -2147483647 - 1; p(m / -1, m % -1);", "-2147483648 0\n"},
        {"shifts", "p(1 << 33, -8 >> 1, -8 >>> 28, 5 & 3, 5 | 3, 5 ^ 3, ~5);",
         "2 -4 15 1 7 6 -6\n"},
        {"mixed float", "p(1 + 0.5, 7 / 2.0, 7.5 % 2);", "1.5 3.5 1.5\n"},
        {"float text", "p(1.0 / 3, 16777217.0, 1000000.0, 0.000015, -0.0);",
         "0.333333 1.67772e+07 1e+06 1.5e-05 -0\n"},
        {"division by zero", "var z = 0; p(1 / z);", "ERROR: division by zero"},
        {"modulo by zero", "var z = 0; p(1 % z);", "ERROR: modulo by zero"},
        {"bitwise on float", "p(1.0 & 1);", "ERROR: bitwise op between 'float' and 'integer'"},
        {"arith on table", "p(1 + {});", "ERROR: arith op + on between 'integer' and 'table'"},
        {"negate a table", "p(-{});", "ERROR: attempt to negate a table"},
        // ++ goes through the + rules, so on a string it concatenates.
        {"increment a string", "var a = \"s\"; var b = a++; p(a, b);", "s1 s\n"},
        {"increments",
         "var i = 5; var a = i++; var b = ++i; var t = {x = 1}; t.x += 4; t.x++; p(a, b, i, t.x);",
         "5 7 7 6\n"},
    };
    // runTable takes the array by reference and deduces its length, so adding a row needs no
    // separate count.
    scripttest::runTable(cases);
}

// Ordering and equality across integers and floats, signed zeros, NaN and null, and which values
// count as false.
TEST(ScriptRuntime, ComparisonAndEquality) {
    // 0.0 == -0.0 is false yet 0 == -0.0 is true; 16777217 == 16777216.0 is true, so the integer
    // becomes a float in which 16777217 rounds to 16777216. Of the tested values only 0, 0.0 and
    // null are false, so an empty string, array or table is true.
    static const ScriptCase cases[] = {
        // 2.2.4 compares by subtracting and gets these wrong; ours compares directly.
        {"far apart integers", "p(2147483647 > -1, 0x7fffffff > -2, -2147483647 - 1 < 1);",
         "true true true\n"},
        {"int and float", "p(1 == 1.0, 1 < 1.5, 2.5 > 2);", "true true true\n"},
        {"float zero signs", "p(0.0 == -0.0, 0.0 <= -0.0);", "false false\n"},
        {"null orders first", "p(null < 1, null == false);", "true false\n"},
        {"strings", "p(\"abc\" < \"abd\", \"b\" > \"abc\", \"x\" == \"x\");", "true true true\n"},
        {"mixed types fail", "var q = {} < 1;", "ERROR: comparsion between 'table' and '1'"},
        {"truth", "p(!0, !0.0, !\"\", ![], !{}, !null);", "true true false false false true\n"},
        // A NaN is never below anything, so it orders above every number.
        {"nan ordering", "var n = (1.0 / 0) * 0; p(n > 1.0, 1.0 > n, n < 1.0, n == n);",
         "true true false true\n"},
        {"int against float as float",
         "p(16777217 == 16777216.0, -0.0 < 0.0, 0.0 > -0.0, 0 == -0.0);", "true false true true\n"},
        {"and or give operands", "p(0 || \"x\", 1 && 2, null && 1);", "x 2 (null : 0x(nil))\n"},
    };
    // Each row runs in its own bare VM, so nothing a row defines reaches the next.
    scripttest::runTable(cases);
}

// Strings index to byte values read as signed: "\xE9"[0] is 233 - 256 = -23. + converts the right
// operand and works left to right, so "a" + 1 + 2.5 + true builds a1, then a12.5, then a12.5true.
TEST(ScriptRuntime, StringsAndIndexing) {
    // in asks whether an index exists: "ab" has indexes 0 and 1, so 2 in "ab" is false.
    static const ScriptCase cases[] = {
        {"concat converts", "p(\"a\" + 1 + 2.5 + true);", "a12.5true\n"},
        {"signed bytes", "p(\"\\xE9\"[0], \"abc\"[1]);", "-23 98\n"},
        // 2.2.4 reads outside the string for a negative index; ours is an ordinary miss.
        {"negative index", "p(\"abc\"[-1]);", "ERROR: the index '-1' does not exist"},
        {"past the end", "p(\"abc\"[3]);", "ERROR: the index '3' does not exist"},
        {"foreach bytes", "foreach (i, c in \"ab\") p(i, c);", "0 97\n1 98\n"},
        {"in on strings", "p(1 in \"ab\", 2 in \"ab\");", "true false\n"},
    };
    scripttest::runTable(cases);
}

// Iteration order is whatever the table's hash and slot layout give, so these expected strings
// change whenever hashing or growth changes; integer keys 0 to 9 come out ascending.
TEST(ScriptRuntime, TableIterationOrderFollowsTheHashLayout) {
    // = only assigns a slot that exists on the table or its delegate, <- creates one. In the last
    // row each key prints as the length of its text, so 47 is the long key, 3 is 2.5 and 2 is the
    // high-byte key; deleting mm and adding 7 and 2.5 mixes removal and key types in one table.
    static const ScriptCase cases[] = {
        {"five slots", "foreach (k, v in {a=1,b=2,c=3,d=4,e=5}) ::print(k); p();", "acbed\n"},
        {"three slots", "foreach (k, v in {one=1,two=2,three=3}) ::print(k + \" \"); p();",
         "three one two \n"},
        {"integers in order",
         "var t = {}; for (var i = 0; i < 10; i++) t[i] <- i; foreach (k, v in t) ::print(k); p();",
         "0123456789\n"},
        {"mixed keys",
         "var t = {}; t[1.5] <- 1; t[2.5] <- 1; t[0.5] <- 1; t[-1] <- 1; t[true] <- 1; "
         "foreach (k, v in t) ::print(k + \" \"); p();",
         "0.5 1.5 2.5 true -1 \n"},
        {"delete and len", "var t = {a=1, b=2}; delete t.a; p(t.len(), \"a\" in t, \"b\" in t);",
         "1 false true\n"},
        {"delete missing", "var t = {}; delete t.x;", "ERROR: the index 'x' does not exist"},
        {"new slot needed", "var t = {}; t.x = 1;", "ERROR: the index 'x' does not exist"},
        {"null key", "var t = {}; t[null] <- 1;", "ERROR: null cannot be used as index"},
        // Assignment to a key the table lacks writes the delegate's slot when the delegate has it.
        {"set reaches the delegate",
         "var d = {x = 1}; var t = delegate d : {}; t.x = 5; p(d.x, t.rawin(\"x\"));", "5 false\n"},
        {"long and high-byte string keys",
         "var t = {}; foreach (k in [\"a_very_long_key_that_is_more_than_32_chars_long\", \"k\", "
         "\"z\\xFF\", \"mm\", \"q\"]) t[k] <- 1; "
         "delete t.mm; t[7] <- 1; t[2.5] <- 1; foreach (k, v in t) ::print(k.tostring().len() + \" "
         "\"); p();",
         "1 1 3 2 47 1 \n"},
    };
    scripttest::runTable(cases);
}

// return f(n - 1) is a tail call, so depth 100000 finishes, while 1 + f(n + 1) keeps each frame
// and overflows; the comparator calling g again adds a native frame per level and hits the
// separate native limit.
TEST(ScriptRuntime, FunctionsAndCalls) {
    // Defaults fill from the left: f(1) = 1 + 5 + 6 = 12, f(1, 2) = 1 + 2 + 6 = 9. vargv holds
    // only the extra arguments, so f(1, 2, 3) sums 1 + 2 + 3 = 6. A plain g() inside t.f runs with
    // t as this, so this.v is 3.
    static const ScriptCase cases[] = {
        {"var args",
         "function f(a, ...) { var s = a; for (var i = 0; i < vargc; i++) s += vargv[i]; return s; "
         "} "
         "p(f(1), f(1, 2, 3));",
         "1 6\n"},
        {"vargv out of range", "function f(...) { return vargv[1]; } f(1);",
         "ERROR: vargv index out of range"},
        {"no var args", "function f(...) { return vargv[0]; } f();",
         "ERROR: the function doesn't have var args"},
        {"default params",
         "function f(a, b = 5, c = 6) { return a + b + c; } p(f(1), f(1, 2), f(1, 2, 3));",
         "12 9 6\n"},
        {"too few", "function f(a, b) {} f(1);", "ERROR: wrong number of parameters"},
        // 2.2.4 reads before the start of its defaults when fewer arguments than the
        // non-default parameters arrive; ours refuses the call.
        {"too few for the defaults", "function f(a, b, c = 1) {} f();",
         "ERROR: wrong number of parameters"},
        {"free variables copied",
         "var x = 1; var f = function() : (x) { return x; }; x = 2; p(f());", "1\n"},
        {"deep tail calls",
         "function f(n) { if (n == 0) return 0; return f(n - 1); } p(f(100000));", "0\n"},
        {"call a number", "var x = 1; x();", "ERROR: attempt to call 'integer'"},
        {"runaway recursion", "function f(n) { return 1 + f(n + 1); } f(0);",
         "ERROR: stack overflow"},
        {"runaway native re-entry",
         "function g(n) { [1, 2].sort(function(a, b) : (n) { g(n + 1); return a - b; }); } g(0);",
         "ERROR: Native stack overflow"},
        {"missing global", "nothere();", "ERROR: the index 'nothere' does not exist"},
        {"this of plain call",
         "var t = { v = 3, f = function() { return g(); } }; ::g <- function() { return this.v; }; "
         "p(t.f());",
         "3\n"},
    };
    scripttest::runTable(cases);
}

// Base calls, attributes, field defaults shared by all instances, classes locked once
// instantiated, and member access and arithmetic on instance fields.
TEST(ScriptRuntime, ClassesAndInstances) {
    // In the last row n starts at 0x7fffffff: c.n++ returns it and wraps n to -2147483648, ++c.n
    // gives -2147483647, --c.n gives -2147483648 again and c.m() adds one more; f stays a float
    // (1.5 then 2.5) and ++ on s yields a1. B(2) passes 4 to A's constructor, so b.f() is BA4.
    static const ScriptCase cases[] = {
        {"constructor and method",
         "class A { x = 1; constructor(v) { x = v; } function get() { return x; } } p(A(5).get());",
         "5\n"},
        {"inheritance and base call",
         "class A { x = 0; constructor(v) { x = v; } function f() { return \"A\" + x; } } "
         "class B extends A { constructor(v) { A.constructor(v * 2); } function f() { return \"B\" "
         "+ A.f(); } } "
         "var b = B(2); p(b.f(), b instanceof A, B.parent == A);",
         "BA4 true true\n"},
        {"statics and attributes",
         "class C </ tag = \"c\" /> { </ m = 1 /> f = 3; static s = 10; } "
         "p(C.s, C.getattributes(null).tag, C.getattributes(\"f\").m, C().f);",
         "10 c 1 3\n"},
        {"shared field defaults",
         "class C { arr = []; } var a = C(), b = C(); a.arr.append(1); p(b.arr.len());", "1\n"},
        {"locked after instance", "class C {} C(); C.x <- 1;",
         "ERROR: trying to modify a class that has already been instantiated"},
        {"no new slot on instance", "class C {} C().x <- 1;",
         "ERROR: class instances do not support the new slot operator"},
        {"instance() skips constructor",
         "class C { v = 1; constructor() { v = 2; } } p(C.instance().v);", "1\n"},
        {"class foreach", "class C { a = 1; } foreach (k, v in C) p(k, v);", "a 1\n"},
        {"bad base", "var x = 1; class C extends x {}", "ERROR: trying to inherit from a integer"},
        {"instanceof misuse", "p(1 instanceof {});",
         "ERROR: cannot apply instanceof between a table and a integer"},
        // Integer fields and string keys take shortcuts; other values and missing members
        // must still follow the general rules.
        {"field increments and keyed reads",
         "class C { n = 0x7fffffff; f = 1.5; s = \"a\"; function m() { return ++n; } } "
         "var c = C(), k = \"n\"; var a = c.n++; var b = ++c.n; "
         "p(a, b, c[k], c.f++, c.f, ++c.s, c[\"m\"] == C.m, --c.n, c.m());",
         "2147483647 -2147483647 -2147483647 1.5 2.5 a1 true -2147483648 -2147483647\n"},
        {"keyed read falls back to _get",
         "class D { function _get(k) { return k + \"!\"; } } var k = \"q\"; p(D()[k]);", "q!\n"},
        {"keyed read of a missing member", "class E {} var k = \"zz\"; p(E()[k]);",
         "ERROR: the index 'zz' does not exist"},
    };
    scripttest::runTable(cases);
}

// Metamethods on delegates and instances, and which failures raise their own error and which fall
// back to the default message.
TEST(ScriptRuntime, MetamethodsAndDelegates) {
    // _cmp returns a difference whose sign decides: V(1) < V(2) gets 1 - 2 = -1, so true. The
    // _nexti row walks null, 0, 1, 2 and stops on null, with _get mapping each index to i * 10.
    // typeof follows _typeof while type() still says instance; _newmember intercepts foo so D
    // lacks it; a throwing _get reports as the missing index.
    static const ScriptCase cases[] = {
        {"table delegate",
         "var d = { _get = function(k) { return \"got \" + k; }, _add = function(o) { return 7; } "
         "}; "
         "var t = delegate d : {}; p(t.zz, t + 1, t.parent == d);",
         "got zz 7 true\n"},
        {"instance arithmetic and compare",
         "class V { x = 0; constructor(a) { x = a; } function _add(o) { return V(x + o.x); } "
         "function _cmp(o) { return x - o.x; } function _tostring() { return \"V\" + x; } function "
         "_unm() { return V(-x); } } "
         "p(V(1) + V(2), V(1) < V(2), -V(3));",
         "V3 true V-3\n"},
        {"_set and _newslot",
         "class C { seen = null; function _set(k, v) { seen = k; } function _newslot(k, v) { seen "
         "= \"new\" + k; } } "
         "var c = C(); c.q = 1; p(c.seen); c.r <- 1; p(c.seen);",
         "q\nnewr\n"},
        {"_call", "class C { function _call(self, a) { return a * 2; } } var c = C(); p(c(21));",
         "42\n"},
        {"_nexti",
         "class R { function _nexti(i) { if (i == null) return 0; if (i < 2) return i + 1; return "
         "null; } "
         "function _get(i) { return i * 10; } } foreach (k, v in R()) p(k, v);",
         "0 0\n1 10\n2 20\n"},
        {"instance without _nexti", "class N {} foreach (k, v in N()) p(k);",
         "ERROR: _nexti failed"},
        {"_nexti that throws",
         "class N { function _nexti(i) { throw 1; } } foreach (k, v in N()) p(k);",
         "ERROR: _nexti failed"},
        {"_typeof and type()",
         "class C { function _typeof() { return \"cc\"; } } p(typeof C(), type(C()));",
         "cc instance\n"},
        {"_cloned",
         "class C { n = 0; function _cloned(o) { n = o.n + 1; } } var c = C(); p((clone c).n);",
         "1\n"},
        {"_delslot",
         "var d = { _delslot = function(k) { return \"kept\"; } }; var t = delegate d : {a = 1}; "
         "p(delete t.a, t.a);",
         "kept 1\n"},
        {"_inherited and _newmember",
         "class B { function _inherited(attr) { ::log <- \"inh\"; } function _newmember(k, v, a) { "
         "::log += \",\" + k; } } "
         "class D extends B { foo = 1; } p(log, \"foo\" in D);",
         "inh,foo false\n"},
        {"failing _get is swallowed",
         "var t = delegate { _get = function(k) { throw \"x\"; } } : {}; p(t.nope);",
         "ERROR: the index 'nope' does not exist"},
        {"delegate cycle", "var a = {}; var b = delegate a : {}; delegate b : a;",
         "ERROR: delegate cycle detected"},
    };
    scripttest::runTable(cases);
}

// A generator's return value is not handed to foreach; a thread's suspend returns the value later
// passed to wakeup.
TEST(ScriptRuntime, GeneratorsThreadsAndWeakReferences) {
    // th.call(1) runs to suspend(2) and returns 2; wakeup(21) makes suspend return 21, so the
    // thread returns 42 and goes idle. A generator is dead once resumed past its last yield, so
    // the third resume fails. A table referenced only by a local is gone once mk returns, and its
    // weak reference reads null; weakref() of a number returns the number.
    static const ScriptCase cases[] = {
        {"generator in foreach",
         "function g() { yield 1; yield 2; return 3; } foreach (i, v in g()) p(i, v);",
         "0 1\n1 2\n"},
        {"resume",
         "function g(n) { for (var i = 0; i < n; i++) yield i * i; } var x = g(3); "
         "p(resume x, resume x, resume x, x.getstatus());",
         "0 1 4 suspended\n"},
        {"dead generator", "function g() { yield 1; } var x = g(); resume x; resume x; resume x;",
         "ERROR: resuming dead generator"},
        {"try inside generator",
         "function g() { try { yield 1; throw \"e\"; } catch (e) { yield e; } } "
         "foreach (v in g()) p(v);",
         "1\ne\n"},
        {"thread suspend and wakeup",
         "var th = newthread(function(a) { var r = suspend(a + 1); return r * 2; }); "
         "p(th.call(1), th.getstatus()); p(th.wakeup(21), th.getstatus());",
         "2 suspended\n42 idle\n"},
        {"wakeup idle", "var th = newthread(function() {}); th.wakeup();",
         "ERROR: cannot wakeup a idle thread"},
        {"weakref", "var o = {}; var w = o.weakref(); p(typeof w.ref(), (5).weakref());",
         "table 5\n"},
        {"weakref after death",
         "function mk() { var o = {}; return o.weakref(); } var w = mk(); p(w.ref() == null);",
         "true\n"},
        {"weak slot of a dead target reads null",
         "function mk() { var o = {}; ::ws <- o.weakref(); } mk(); p(::ws == null);", "true\n"},
        {"weak slot reads its target",
         "var o = {v = 1}; var t = {}; t.k <- o.weakref(); p(t.k.v, typeof t.k);", "1 table\n"},
    };
    scripttest::runTable(cases);
}

// A thrown value of any type unwinds through script frames and native ones, such as sort's
// comparator, until a catch.
TEST(ScriptRuntime, ExceptionsUnwindAcrossCalls) {
    // In the last row i = 0 adds 1, i = 1 throws and the catch adds 10, i = 2 adds 1, giving 12,
    // so a catch leaves the loop running.
    static const ScriptCase cases[] = {
        {"throw any value", "try { throw {v = 5}; } catch (e) { p(e.v); }", "5\n"},
        {"nested",
         "function f() { throw \"in f\"; } try { try { f(); } catch (e) { throw e + \"!\"; } } "
         "catch (e) { p(e); }",
         "in f!\n"},
        {"through native",
         "try { [3, 1].sort(function(a, b) { throw \"cmp\"; }); } catch (e) { p(e); }", "cmp\n"},
        {"uncaught", "throw \"out\";", "ERROR: out"},
        {"state after catch",
         "var n = 0; for (var i = 0; i < 3; i++) { try { if (i == 1) throw i; n++; } catch (e) { n "
         "+= 10; } } p(n);",
         "12\n"},
    };
    scripttest::runTable(cases);
}

} // namespace

namespace {

// The log a;[H:x]b;c; shows the handler runs before the catch around call() does, and that the
// catch around pcall still runs.
TEST(ScriptRuntime, ErrorHandlerSeesUncaughtErrorsOfEachEntry) {
    // The debug hook gets the event kind as an integer, and tochar turns it into c for the call of
    // f and r for its return.
    static const ScriptCase cases[] = {
        // A try in the same entry keeps the handler quiet; a try around call() does not
        // (the inner entry has no trap of its own); pcall never reports.
        {"handler per entry",
         "::log <- \"\"; seterrorhandler(function(e) { ::log += \"[H:\" + e + \"]\"; }); "
         "function thrower() { throw \"x\"; } "
         "try { thrower(); } catch (e) { ::log += \"a;\"; } "
         "try { thrower.call(this); } catch (e) { ::log += \"b;\"; } "
         "try { thrower.pcall(this); } catch (e) { ::log += \"c;\"; } "
         "p(::log);",
         "a;[H:x]b;c;\n"},
        {"debug hook calls and returns",
         "::log <- \"\"; function f() { return 1; } "
         "setdebughook(function(t, src, line, name) { if (name == \"f\") ::log += t.tochar(); }); "
         "f(); setdebughook(null); p(::log);",
         "cr\n"},
    };
    scripttest::runTable(cases);
}

} // namespace
