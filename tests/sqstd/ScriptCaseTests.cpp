// Scripts run through the sq tool's shell, with the VM and every standard library, each with
// the exact text it must leave on the tool's output: object lifetimes, deep recursion, threads,
// streams, number text, error texts, and the limits a script must not get past (memory, C
// stack, integer ranges) without a script error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "tests/sqstd/TestFiles.h"
#include "tools/sq/ScriptShell.h"

// The memory-limit cases ask for more than any machine here has: under the address sanitizer
// such a request must fail as it does without it, not end the run.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

struct ScriptCase {
    const char* name;
    const char* source;
    const char* output; // standard output and error as one stream would receive them
};

// Output and error on one file, the output buffered and the error not, as when both go
// to one pipe: whatever the shell does not flush in time comes out of order.
struct SharedStreams {
    FILE* file = std::tmpfile();
    FILE* out = fdopen(dup(fileno(file)), "w");
    FILE* err = fdopen(dup(fileno(file)), "w");
    SharedStreams() {
        setvbuf(out, nullptr, _IOFBF, 1 << 16);
        setvbuf(err, nullptr, _IONBF, 0);
    }
    ~SharedStreams() {
        std::fclose(out);
        std::fclose(err);
        std::fclose(file);
    }
    std::string Text() {
        std::fflush(out);
        std::string s;
        std::rewind(file);
        int c;
        while ((c = std::fgetc(file)) != EOF)
            s.push_back((char)c);
        return s;
    }
};

// "$SCRIPT" in a case stands for the script's own path.
std::string WithPath(std::string text, const std::string& path) {
    for (size_t at; (at = text.find("$SCRIPT")) != std::string::npos;)
        text.replace(at, 7, path);
    return text;
}

std::string RunThroughShell(const std::string& source, const std::string& path) {
    WriteFile(path, source);
    SharedStreams s;
    {
        sqshell::Shell shell(s.out, s.err, false);
        shell.Run(path, {});
    }
    return s.Text();
}

// Each table writes its scripts under its own name: the tables may run at the same time.
void RunTable(const char* table, const ScriptCase* cases, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const ScriptCase& c = cases[i];
        const std::string path = TestPath(std::string(table) + "_" + std::to_string(i) + ".nut");
        EXPECT_EQ(WithPath(c.output, path), RunThroughShell(WithPath(c.source, path), path))
            << c.name;
    }
}

template <size_t N>
void RunTable(const char* table, const ScriptCase (&cases)[N]) {
    RunTable(table, cases, N);
}

TEST(ScriptCases, LifetimesStackThreadsStreamsAndTexts) {
    static const ScriptCase cases[] = {
        // The call's target can be the constructor's own this slot, which dies when the
        // constructor returns: the instance must still reach the target.
        {"a class called through a local or a parameter gives its instance",
         "class A { v = 0; constructor(x) { v = x; } }\n"
         "class B extends blob { constructor(n) { ::blob.constructor(n); } }\n"
         "class C { v = 0; constructor(x) { v = x; return twice(x); } function twice(x) { return x "
         "* 2; } }\n"
         "function make(kind, x) { var o = kind(x); return o; }\n"
         "var k = A;\n"
         "var o = k(5);\n"
         "print(o.v + \" \" + make(A, 7).v + \" \" + make(B, 3).len() + \" \" + make(C, 4).v + \" "
         "\" + ::A(2).v + \"\\n\")\n",
         "5 7 3 4 2\n"},
        // A native's result slot lies inside the caller's frame (g's call needs the room):
        // once the call is over, that slot must not keep the table alive.
        {"a dead temporary releases its object",
         "function g(...) { return 0; }\n"
         "function f() {\n"
         "  var t = {v = 1}\n"
         "  var w = t.weakref()\n"
         "  print(w.ref().v)\n"
         "  t = null\n"
         "  var h = {k = w}\n"
         "  var dead = h.k == null\n"
         "  g(1, 2, 3, 4, 5, 6, 7, 8, 9)\n"
         "  return dead\n"
         "}\n"
         "print(\" \" + f() + \"\\n\")\n",
         "1 true\n"},
        {"deep recursion grows the stack",
         "function r(n) { if (n == 0) return 0; return 1 + r(n - 1); }\n"
         "print(r(5000) + \" \" + r(20000) + \"\\n\")\n",
         "5000 20000\n"},
        {"runaway recursion stops at the limit",
         "function down(n) { return down(n + 1) + 1; }\n"
         "try { down(0) } catch (e) { print(e + \"\\n\") }\n"
         "function r(n) { if (n == 0) return 0; return 1 + r(n - 1); }\n"
         "print(r(100) + \"\\n\")\n",
         "stack overflow\n100\n"},
        // Its caller writes the result through a slot reference: the failed _get becomes
        // the index error, and the same recursion then runs outside the metamethod.
        {"a metamethod cannot grow the stack",
         "function r(n) { if (n == 0) return 0; return 1 + r(n - 1); }\n"
         "var d = { _get = function(k) { return ::r(20000); } }\n"
         "var t = delegate d : {}\n"
         "try { print(t.x + \"\\n\") } catch (e) { print(e + \"\\n\") }\n"
         "print(r(20000) + \"\\n\")\n",
         "the index 'x' does not exist\n20000\n"},
        {"print in a thread", "newthread(function() { print(\"x\\n\") }).call()\n", "x\n"},
        {"a suspended thread refuses call",
         "var t = newthread(function() { suspend(1); return 2; })\n"
         "print(t.call() + \" \")\n"
         "try { t.call() } catch (e) { print(e + \" \") }\n"
         "print(t.wakeup() + \"\\n\")\n",
         "1 cannot call a suspended thread 2\n"},
        {"output comes before the error report", "print(\"before\\n\")\nthrow \"late\"\n",
         "before\n\nAN ERROR HAS OCCURED [late]\n\nCALLSTACK\n*FUNCTION [main()] $SCRIPT line "
         "[2]\n\nLOCALS\n[this] TABLE\nError [late]\n"},
        {"eos right after the last byte",
         "var f = file(\"$SCRIPT\", \"rb\")\n"
         "f.readblob(f.len() - 1)\n"
         "print((f.eos() == null) + \" \")\n"
         "f.readn('b')\n"
         "print((f.eos() != null) + \"\\n\")\n",
         "true true\n"},
        {"integer text saturates at 32 bits",
         "print(\"99999999999\".tointeger() + \" \" + \"-99999999999\".tointeger() + \" \" + "
         "\"2147483647\".tointeger() + \"\\n\")\n",
         "2147483647 -2147483648 2147483647\n"},
        {"array of a negative size",
         "try { array(-1) } catch (e) { print(e + \" \") }\n"
         "try { [].resize(-1) } catch (e) { print(e + \"\\n\") }\n",
         "negative size negative size\n"},
    };
    RunTable("lifetimes", cases);
}

// The loop runs some array and string builtins itself; where it cannot give the native's
// outcome (wrong this, wrong count, an empty array) the native runs and reports as ever.
TEST(ScriptCases, BuiltinsRunInPlaceAsTheirNatives) {
    static const ScriptCase cases[] = {
        {"append, push, pop and len",
         "var a = [1, 2]\n"
         "a.append(a)\n"
         "a.push(4)\n"
         "print(a.len() + \" \" + a.pop() + \" \" + a.pop().len() + \" \" + a.len() + \" \" + "
         "\"abc\".len() + \"\\n\")\n",
         "4 4 2 2 3\n"},
        {"a builtin's own errors",
         "function g(f) { return f(); }\n"
         "try { g.call(\"abcd\", [].len) } catch (e) { print(e + \"\\n\") }\n"
         "try { [].append() } catch (e) { print(e + \"\\n\") }\n"
         "try { [].pop() } catch (e) { print(e + \"\\n\") }\n",
         "\nAN ERROR HAS OCCURED [parameter 0 has an invalid type 'string' ; expected: "
         "'array']\n\nCALLSTACK\n*FUNCTION [g()] $SCRIPT line [1]\n*FUNCTION [call()] NATIVE line "
         "[-1]\n*FUNCTION [main()] $SCRIPT line [2]\n\nLOCALS\n[f] NATIVECLOSURE\n[this] "
         "\"abcd\"\n[this] TABLE\nparameter 0 has an invalid type 'string' ; expected: "
         "'array'\nwrong number of parameters\nempty array\n"},
        // The native reads its bound environment as this, so that is what gets checked.
        {"a builtin bound to another environment",
         "var env = {}\n"
         "var f = [].len.bindenv(env)\n"
         "try { f.call([1, 2]) } catch (e) { print(e + \"\\n\") }\n"
         "var gone = [].len.bindenv({})\n"
         "try { gone.call([1, 2]) } catch (e) { print(e + \"\\n\") }\n",
         "parameter 0 has an invalid type 'table' ; expected: 'array'\n"
         "parameter 0 has an invalid type 'null' ; expected: 'array'\n"},
        {"popping an empty array in a function", "function h() {\n  return [].pop()\n}\nh()\n",
         "\nAN ERROR HAS OCCURED [empty array]\n\nCALLSTACK\n*FUNCTION [h()] $SCRIPT line "
         "[2]\n*FUNCTION [main()] $SCRIPT line [4]\n\nLOCALS\n[this] TABLE\n[this] "
         "TABLE\nError [empty array]\n"},
    };
    RunTable("builtins", cases);
}

TEST(ScriptCases, LimitsEndInScriptErrors) {
    static const ScriptCase cases[] = {
        // Freed one after another, not by recursion that would overflow the C++ stack.
        {"long chains of nested containers are freed",
         "var n = 200000\n"
         "var a = null\n"
         "for (var i = 0; i < n; i++) a = [a]\n"
         "a = null\n"
         "var t = null\n"
         "for (var i = 0; i < n; i++) t = {next = t}\n"
         "t = null\n"
         "var f = null\n"
         "for (var i = 0; i < n; i++) { var g = f; f = function() { return g; } }\n"
         "f = null\n"
         "print(\"freed\\n\")\n",
         "freed\n"},
        {"regexp groups nest 200 deep at most",
         "function nested(depth) {\n"
         "  var open = \"\"; var close = \"\"\n"
         "  for (var i = 0; i < depth; i++) { open += \"(\"; close += \")\"; }\n"
         "  return open + \"a\" + close\n"
         "}\n"
         "print(regexp(nested(200)).match(\"a\") + \" \")\n"
         "try { regexp(nested(30000)) } catch (e) { print(e + \"\\n\") }\n",
         "true pattern nested too deeply\n"},
        {"arrays and strings past the memory limits",
         "try { array(2147483647, 0) } catch (e) { print(e + \"; \") }\n"
         "try { array(2147483647) } catch (e) { print(e + \"; \") }\n"
         "try { [].resize(2147483647) } catch (e) { print(e + \"; \") }\n"
         "var s = \"x\"\n"
         "try { while (true) s = s + s } catch (e) { print(e + \" at \" + s.len() + \"\\n\") }\n",
         "not enough memory; not enough memory; not enough memory; not enough memory at "
         "33554432\n"},
        {"a closure written to a full disk fails",
         "try { writeclosuretofile(\"/dev/full\", function() {}) } catch (e) { print(e + \"\\n\") "
         "}\n",
         "io error (write function failure)\n"},
        {"blob seek far from the position",
         "var b = blob(4)\n"
         "b.seek(4)\n"
         "print(b.seek(0x7fffffff, 'c') + \" \" + b.seek(-0x7fffffff - 1, 'e') + \" \" + b.tell() "
         "+ "
         "\"\\n\")\n",
         "-1 -1 4\n"},
        // Line numbers wrap past the largest integer, as in the 32-bit original.
        {"a line marker at the largest line",
         "#line 2147483647 \"big.nut\"\n"
         "print(\"a \")\n"
         "print(getstackinfos(1).line + \"\\n\")\n",
         "a -2147483648\n"},
    };
    RunTable("limits", cases);
}

TEST(ScriptCases, CompilingToAFullDiskFails) {
    const std::string path = TestPath("full_disk.nut");
    WriteFile(path, "print(1)\n");
    SharedStreams s;
    {
        sqshell::Shell shell(s.out, s.err, false);
        EXPECT_EQ(1, shell.Compile(path, "/dev/full"));
    }
    EXPECT_EQ("Error [io error (write function failure)]\n", s.Text());
}

} // namespace
