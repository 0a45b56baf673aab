// Cycles are reclaimed by collectgarbage and at close; release hooks run exactly once.
#include <gtest/gtest.h>

#include "tests/support/TestScript.h"

namespace {

int g_released = 0;
SQInteger countRelease(SQUserPointer, SQInteger) {
    g_released++;
    return 1;
}

// A native that makes a hooked userdata, so scripts can put one inside a cycle.
SQInteger makeHooked(HSQUIRRELVM v) {
    sq_newuserdata(v, 8);
    sq_setreleasehook(v, -1, countRelease);
    return 1;
}

using tinelo::test::ScriptLibraries;
using tinelo::test::TestScript;

// Adds the native as `name` to the root table.
void addNative(TestScript& script, const char* name, SQFUNCTION native) {
    HSQUIRRELVM v = script.vm();
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, native, 0);
    sq_newslot(v, -3, SQFalse);
    sq_poptop(v);
}

// A bare VM with the native hooked(), the release count set back to 0.
struct HookedScript : TestScript {
    HookedScript() : TestScript(ScriptLibraries::none) {
        g_released = 0;
        addNative(*this, "hooked", makeHooked);
    }
};

TEST(ScriptCollector, CollectGarbageFreesUnreachableCycles) {
    HookedScript script;
    // A widget-like tree whose children point back at their parent, and a closure stored in
    // the table it captured: both cycles become unreachable when the function returns.
    EXPECT_EQ(script.run(
                  "function build() {"
                  "  var top = { children = [], res = hooked() };"
                  "  for (var i = 0; i < 3; i++) top.children.append({ up = top, res = hooked() });"
                  "  var owner = { res = hooked() };"
                  "  owner.f <- function() : (owner) { return owner; };"
                  "}"
                  "build();"
                  "print(collectgarbage() > 0);"),
              "true");
    EXPECT_EQ(g_released, 5);
    script.close();
    EXPECT_EQ(g_released, 5); // nothing runs twice at close
}

TEST(ScriptCollector, CloseFreesCyclesAndRunsHooksOnce) {
    HookedScript script;
    EXPECT_EQ(script.run("class Widget { up = null; kids = null; res = null;"
                         "  constructor(p) { up = p; kids = []; res = ::hooked(); if (p) "
                         "p.kids.append(this); } }\n"
                         "::root <- Widget(null); Widget(root); Widget(root);\n"
                         "::self <- {};\nself.me <- self; self.r <- hooked();"),
              "");
    EXPECT_EQ(g_released, 0);
    script.close();
    EXPECT_EQ(g_released, 4);
}

TEST(ScriptCollector, SuspendedThreadsAndGeneratorsInCyclesAreCollected) {
    HookedScript script;
    EXPECT_EQ(script.run("function mkthread() { var holder = {}; "
                         "var th = newthread(function(h) : (holder) { var r = "
                         "::hooked(); suspend(h); return r; }); "
                         "holder.t <- th; th.call(holder); }\n"
                         "mkthread();\n"
                         "function mkgen() { var box = {}; "
                         "var g = (function(b) { var r = ::hooked(); yield b; yield r; "
                         "})(box); box.g <- g; resume g; }\n"
                         "mkgen();\n"
                         "collectgarbage();\n"),
              "");
    EXPECT_EQ(g_released, 2);
    script.close();
    EXPECT_EQ(g_released, 2);
}

int g_instanceReleases = 0;
SQInteger countInstance(SQUserPointer, SQInteger) {
    g_instanceReleases++;
    return 1;
}

SQInteger hookThis(HSQUIRRELVM v) {
    sq_setreleasehook(v, 1, countInstance);
    return 0;
}

TEST(ScriptCollector, InstanceHooksRunOnceWhetherFreedByCountOrCollector) {
    g_instanceReleases = 0;
    TestScript script(ScriptLibraries::none);
    addNative(script, "hookthis", hookThis);
    EXPECT_EQ(script.run("class H { me = null; constructor() { hookthis.call(this); } }\n"
                         "function plain() { var h = H(); }\n"
                         "function cyclic() { var h = H(); h.me = h; }\n"
                         "plain(); cyclic(); collectgarbage();"),
              "");
    EXPECT_EQ(g_instanceReleases, 2);
    script.close();
    EXPECT_EQ(g_instanceReleases, 2);
}

} // namespace
