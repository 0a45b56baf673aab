// The standard error handlers: the compile-error line and the run-time report with its call
// stack and locals, all through the VM's print function.
#include <gtest/gtest.h>

#include "script/stdlib/include/sqstdaux.h"
#include "tests/support/TestScript.h"

using tinelo::test::TestScript;

namespace {

// A VM with the standard libraries and the standard error handlers, as the editor sets one up.
struct HandledScript : TestScript {
    // Installs the standard compile and run-time handlers, which report through the VM's print
    // function into printed.
    HandledScript() { sqstd_seterrorhandlers(vm()); }
};

TEST(ErrorHandlers, RuntimeErrorReportListsFramesAndLocals) {
    HandledScript vm;
    const char* script = "function inner(t, b) {\n"
                         "  var s = \"str\";\n"
                         "  var x = 1.5;\n"
                         "  var n = 3, f = false;\n"
                         "  return t.nofield;\n"
                         "}\n"
                         "function outer() {\n"
                         "  var q = null;\n"
                         "  var r = inner({}, [1]);\n"
                         "  return r;\n"
                         "}\n"
                         "outer();\n";
    EXPECT_EQ("ERROR: the index 'nofield' does not exist", vm.run(script, "p1.nut"));
    // run() calls without raising, so call again with the handler.
    ASSERT_EQ(vm.compile(script, "p1.nut"), "");
    vm.printed.clear();
    sq_pushroottable(vm.vm());
    // The last argument raises the error, so the run-time handler prints its report.
    EXPECT_TRUE(SQ_FAILED(sq_call(vm.vm(), 1, SQFalse, SQTrue)));
    sq_pop(vm.vm(), 1);
    // Frames run innermost first; each frame's locals are listed last declared first, so inner's f
    // leads, then its parameters and this, then outer's locals, then main's this.
    EXPECT_EQ("\nAN ERROR HAS OCCURED [the index 'nofield' does not exist]\n"
              "\nCALLSTACK\n"
              "*FUNCTION [inner()] p1.nut line [5]\n"
              "*FUNCTION [outer()] p1.nut line [9]\n"
              "*FUNCTION [main()] p1.nut line [12]\n"
              "\nLOCALS\n"
              "[f] false\n"
              "[n] 3\n"
              "[x] 1.5\n"
              "[s] \"str\"\n"
              "[b] ARRAY\n"
              "[t] TABLE\n"
              "[this] TABLE\n"
              "[q] NULL\n"
              "[this] TABLE\n"
              "[this] TABLE\n",
              vm.printed);
}

TEST(ErrorHandlers, NonStringErrorAndCompileError) {
    HandledScript vm;
    HSQUIRRELVM v = vm.vm();
    ASSERT_EQ(vm.compile("throw 5;", "t.nut"), "");
    vm.printed.clear();
    sq_pushroottable(v);
    // A thrown integer carries no message text, so the report shows unknown.
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)));
    sq_pop(v, 1);
    EXPECT_EQ("\nAN ERROR HAS OCCURED [unknown]\n\nCALLSTACK\n*FUNCTION [main()] t.nut line "
              "[1]\n\nLOCALS\n[this] TABLE\n",
              vm.printed);

    vm.printed.clear();
    EXPECT_EQ(vm.compile("x = = 1", "c.nut"), "COMPILE ERROR: expression expected");
    // The compile handler prints the source name, then the line and column of the error.
    EXPECT_EQ("c.nut line = (1) column = (6) : error expression expected\n", vm.printed);
}

TEST(ErrorHandlers, PrintCallStackFromANative) {
    HandledScript vm;
    HSQUIRRELVM v = vm.vm();
    sq_pushroottable(v);
    sq_pushstring(v, "dump", -1);
    sq_newclosure(
        v,
        [](HSQUIRRELVM vm) -> SQInteger {
            // Prints the script frames above this native with their locals; the report goes
            // through print, so run returns it as output.
            sqstd_printcallstack(vm);
            return 0;
        },
        0);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    EXPECT_EQ("\nCALLSTACK\n*FUNCTION [f()] d.nut line [1]\n*FUNCTION [main()] d.nut line [2]\n"
              "\nLOCALS\n[a] 2\n[this] TABLE\n[this] TABLE\n",
              vm.run("function f(a) { dump(); }\nf(2);\n", "d.nut"));
}

} // namespace
