// C API round trips: values through the stack, slots, natives with parameter checks,
// classes and instances from the host, calls and error reporting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/TestScript.h"

namespace {

// Each test gets its own VM with no libraries; `script` is declared before `v`, so it is already
// constructed when `v` is initialized from script.vm().
class ScriptApi : public ::testing::Test {
protected:
    // Pushes the last error and reads it as a string (left "" if it is not one), then pops it so
    // the stack height is unchanged.
    std::string lastError() {
        sq_getlasterror(v);
        const SQChar* e = "";
        sq_getstring(v, -1, &e);
        std::string s = e;
        sq_poptop(v);
        return s;
    }
    tinelo::test::TestScript script{tinelo::test::ScriptLibraries::none};
    HSQUIRRELVM v = script.vm();
};

TEST_F(ScriptApi, ValuesRoundTripThroughTheStack) {
    sq_pushinteger(v, -5);
    sq_pushfloat(v, 2.5f);
    sq_pushbool(v, SQTrue);
    sq_pushstring(v, "ab\0c", 4);
    sq_pushnull(v);
    sq_pushuserpointer(v, (SQUserPointer)this);
    EXPECT_EQ(sq_gettop(v), 6);
    SQInteger i = 0;
    SQFloat f = 0;
    SQBool b = SQFalse;
    const SQChar* s = nullptr;
    SQUserPointer p = nullptr;
    EXPECT_EQ(sq_getinteger(v, 1, &i), SQ_OK);
    EXPECT_EQ(i, -5);
    EXPECT_EQ(sq_getfloat(v, 1, &f), SQ_OK); // numbers convert either way
    EXPECT_EQ(f, -5.0f);
    // Float to integer truncates: 2.5 reads as 2.
    EXPECT_EQ(sq_getinteger(v, 2, &i), SQ_OK);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(sq_getbool(v, 3, &b), SQ_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(sq_getstring(v, 4, &s), SQ_OK);
    // The size counts the embedded zero byte, giving 4 rather than 2.
    EXPECT_EQ(sq_getsize(v, 4), 4);
    EXPECT_EQ(std::memcmp(s, "ab\0c", 4), 0);
    EXPECT_EQ(sq_gettype(v, 5), OT_NULL);
    EXPECT_EQ(sq_getuserpointer(v, -1, &p), SQ_OK);
    EXPECT_EQ(p, (SQUserPointer)this);
    // The message quotes the offending value (-5), not its type name.
    EXPECT_EQ(sq_getstring(v, 1, &s), SQ_ERROR);
    EXPECT_EQ(lastError(), "wrong argument type, expected 'string' got '-5'");
    sq_remove(v, 1);
    EXPECT_EQ(sq_gettype(v, 1), OT_FLOAT);
    // After the removal the top is 5, so raising it to 8 pads three nulls.
    sq_settop(v, 8);
    EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
    sq_settop(v, 0);
    EXPECT_EQ(sq_gettop(v), 0);
}

TEST_F(ScriptApi, TableSlotsAndIterationOrder) {
    sq_newtable(v);
    const char* keys[] = {"a", "b", "c", "d", "e"};
    for (int k = 0; k < 5; k++) {
        sq_pushstring(v, keys[k], -1);
        sq_pushinteger(v, k + 1);
        ASSERT_EQ(sq_newslot(v, -3, SQFalse), SQ_OK);
    }
    EXPECT_EQ(sq_getsize(v, -1), 5);
    std::string order;
    // Null starts the iteration; each successful sq_next pushes key and value above the iterator,
    // and popping those two keeps the iterator for the next step.
    sq_pushnull(v);
    while (SQ_SUCCEEDED(sq_next(v, -2))) {
        const SQChar* k;
        sq_getstring(v, -2, &k);
        order += k;
        sq_pop(v, 2);
    }
    sq_poptop(v);
    // Order follows the table's internal layout, not the insertion order a..e.
    EXPECT_EQ(order, "acbed");
    sq_pushstring(v, "c", -1);
    ASSERT_EQ(sq_get(v, -2), SQ_OK);
    SQInteger i;
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 3);
    sq_poptop(v);
    sq_pushstring(v, "zz", -1);
    EXPECT_EQ(sq_get(v, -2), SQ_ERROR); // a failed get pops the key
    EXPECT_EQ(lastError(), "the index doesn't exist");
    sq_pushstring(v, "zz", -1);
    sq_pushinteger(v, 1);
    EXPECT_EQ(sq_set(v, -3), SQ_ERROR); // set needs an existing slot
    EXPECT_EQ(lastError(), "the index 'zz' does not exist");
    sq_pop(v, 2); // a failed set leaves key and value
    sq_pushstring(v, "c", -1);
    // pushval SQTrue pushes the removed value, 3, which is read and popped below.
    ASSERT_EQ(sq_deleteslot(v, -2, SQTrue), SQ_OK);
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 3);
    sq_poptop(v);
    EXPECT_EQ(sq_getsize(v, -1), 4);
    sq_pushnull(v);
    sq_pushinteger(v, 1);
    EXPECT_EQ(sq_newslot(v, -3, SQFalse), SQ_ERROR);
    EXPECT_EQ(lastError(), "null is not a valid key");
}

// Index 1 is `this`, so arguments start at 2; floats are truncated by sq_getinteger, so sum3(1,
// 2.5) yields 3.
SQInteger nativeSum(HSQUIRRELVM vm) {
    SQInteger n = sq_gettop(vm), sum = 0;
    for (SQInteger k = 2; k <= n; k++) {
        SQInteger x;
        sq_getinteger(vm, k, &x);
        sum += x;
    }
    sq_pushinteger(vm, sum);
    return 1;
}

SQInteger nativeFreeVar(HSQUIRRELVM vm) {
    // The free variables follow the arguments on the native's stack.
    sq_push(vm, -1);
    // Returning 1 makes that copy, the free variable "captured", the call's result.
    return 1;
}

SQInteger nativeFails(HSQUIRRELVM vm) {
    // sq_throwerror yields SQ_ERROR, which the native returns so the message becomes the script
    // error.
    return sq_throwerror(vm, "native says no");
}

// Builds root, name and closure on the stack; the check and name apply to the closure at the top
// before sq_newslot moves it into root, and the final pop removes root.
void registerNative(HSQUIRRELVM v, const char* name, SQFUNCTION f, SQInteger nparams,
                    const char* mask) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    sq_setparamscheck(v, nparams, mask);
    sq_setnativeclosurename(v, -1, name);
    sq_newslot(v, -3, SQFalse);
    sq_poptop(v);
}

TEST_F(ScriptApi, NativeClosuresCheckTheirParameters) {
    // Counts include `this`: 3 means `this` plus two arguments, "." accepts anything for `this`
    // and "n" integer or float; SQ_MATCHTYPEMASKSTRING takes the count from the mask, three
    // entries here.
    registerNative(v, "sum3", nativeSum, 3, ".nn");
    registerNative(v, "sumany", nativeSum, -1, nullptr);
    registerNative(v, "summask", nativeSum, SQ_MATCHTYPEMASKSTRING, ".i|f i");
    registerNative(v, "fails", nativeFails, 0, nullptr);
    sq_pushroottable(v);
    sq_pushstring(v, "fv", -1);
    sq_pushstring(v, "captured", -1);
    sq_newclosure(v, nativeFreeVar, 1);
    sq_newslot(v, -3, SQFalse);
    sq_poptop(v);
    // sum3(1, 2.5) is 1+2=3, sumany(1,2,3) is 6, summask(1.5, 2) is 1+2=3.
    EXPECT_EQ(script.run("print(sum3(1, 2.5) + \" \" + sumany(1, 2, 3) + \" \" + "
                         "summask(1.5, 2) + \" \" + fv());"),
              "3 6 3 captured");
    EXPECT_EQ(script.run("sum3(1);"), "ERROR: wrong number of parameters");
    // Three arguments plus `this` make four, one more than the mask's three entries.
    EXPECT_EQ(script.run("summask(1, 2, 3);"), "ERROR: wrong number of parameters");
    EXPECT_EQ(script.run("sum3(1, \"x\");"),
              "ERROR: parameter 2 has an invalid type 'string' ; expected: 'integer|float'");
    EXPECT_EQ(script.run("fails();"), "ERROR: native says no");
    sq_newclosure(v, nativeSum, 0);
    // "q" is no type letter, and "n|" ends on a bar with no type after it.
    EXPECT_EQ(sq_setparamscheck(v, 1, "q"), SQ_ERROR);
    EXPECT_EQ(lastError(), "invalid typemask");
    EXPECT_EQ(sq_setparamscheck(v, 1, "n|"), SQ_ERROR);
    sq_poptop(v);
}

int g_hookRuns = 0;
// Counts how often a release hook runs.
SQInteger countHook(SQUserPointer, SQInteger) {
    g_hookRuns++;
    return 1;
}

TEST_F(ScriptApi, UserdataTagsAndReleaseHooks) {
    g_hookRuns = 0;
    int tag = 0;
    SQUserPointer mem = sq_newuserdata(v, 16);
    std::memset(mem, 0xAB, 16);
    // The tag is stored by address and returned unchanged by sq_getuserdata.
    sq_settypetag(v, -1, &tag);
    sq_setreleasehook(v, -1, countHook);
    SQUserPointer p, t;
    ASSERT_EQ(sq_getuserdata(v, -1, &p, &t), SQ_OK);
    EXPECT_EQ(p, mem);
    EXPECT_EQ(t, (SQUserPointer)&tag);
    EXPECT_EQ(sq_getsize(v, -1), 16);
    EXPECT_EQ(sq_gettype(v, -1), OT_USERDATA);
    sq_poptop(v);
    // Popping the only reference frees the userdata at once, so the hook has run exactly once.
    EXPECT_EQ(g_hookRuns, 1);
}

// The optional integer argument sets the start; the instance's user memory, sized by
// sq_setclassudsize, holds the count, and the nullptr tag skips the tag check.
SQInteger counterConstructor(HSQUIRRELVM vm) {
    SQInteger start = 0;
    if (sq_gettop(vm) > 1)
        sq_getinteger(vm, 2, &start);
    SQUserPointer up;
    sq_getinstanceup(vm, 1, &up, nullptr);
    *(SQInteger*)up = start;
    return 0;
}

int g_counterTag;

SQInteger counterNext(HSQUIRRELVM vm) {
    SQUserPointer up;
    // Only instances tagged with g_counterTag pass; others end the call with the error set by
    // sq_getinstanceup.
    if (SQ_FAILED(sq_getinstanceup(vm, 1, &up, &g_counterTag)))
        return SQ_ERROR;
    // Pre-increment: Counter(10) gives 11 then 12 on successive next() calls.
    sq_pushinteger(vm, ++*(SQInteger*)up);
    return 1;
}

TEST_F(ScriptApi, HostClassesAndInstances) {
    sq_pushroottable(v);
    sq_pushstring(v, "Counter", -1);
    ASSERT_EQ(sq_newclass(v, SQFalse), SQ_OK);
    sq_settypetag(v, -1, &g_counterTag);
    sq_setclassudsize(v, -1, sizeof(SQInteger));
    sq_pushstring(v, "constructor", -1);
    sq_newclosure(v, counterConstructor, 0);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "next", -1);
    sq_newclosure(v, counterNext, 0);
    sq_newslot(v, -3, SQFalse);
    // Methods went into the class at -3; this newslot moves the class into root under "Counter",
    // and the pop removes root.
    sq_newslot(v, -3, SQFalse);
    sq_poptop(v);
    EXPECT_EQ(script.run("var c = Counter(10); c.next(); print(c.next());"), "12");
    // The tag check of sq_getinstanceup refuses an instance of another class.
    EXPECT_EQ(script.run("class X {}\nCounter.next.call(X());"), "ERROR: invalid type tag");
    EXPECT_EQ(script.run("Counter.sq <- 1;"),
              "ERROR: trying to modify a class that has already been instantiated");
}

int g_handlerCalls = 0;
std::string g_compileReport;

// Counts invocations; returning 0 gives no value back.
SQInteger errorHandler(HSQUIRRELVM vm) {
    g_handlerCalls++;
    return 0;
}

void compileErrorHandler(HSQUIRRELVM, const SQChar* desc, const SQChar* source, SQInteger line,
                         SQInteger column) {
    g_compileReport = std::string(source) + ":" + std::to_string(line) + ":" +
                      std::to_string(column) + " " + desc;
}

TEST_F(ScriptApi, CallsAndErrorHandlers) {
    g_handlerCalls = 0;
    ASSERT_EQ(script.run("function add(a, b) { return a + b; } function bad() { throw \"bad\"; }"),
              "");
    sq_pushroottable(v);
    sq_pushstring(v, "add", -1);
    // Replaces the key "add" with the closure; root, 2 and 3 follow as `this` and the two
    // arguments.
    sq_get(v, -2);
    sq_pushroottable(v);
    sq_pushinteger(v, 2);
    sq_pushinteger(v, 3);
    ASSERT_EQ(sq_call(v, 3, SQTrue, SQFalse), SQ_OK);
    SQInteger r;
    sq_getinteger(v, -1, &r);
    EXPECT_EQ(r, 5);
    // With retval SQTrue the result sits above the closure; popping both leaves only the root
    // table.
    sq_pop(v, 2); // result and the closure
    EXPECT_EQ(sq_gettop(v), 1);

    sq_newclosure(v, errorHandler, 0);
    // Pops the handler closure off the stack and installs it.
    sq_seterrorhandler(v);
    sq_pushstring(v, "bad", -1);
    sq_get(v, -2);
    sq_pushroottable(v);
    // raiseerror SQTrue sends the thrown "bad" to the installed handler before sq_call returns.
    EXPECT_EQ(sq_call(v, 1, SQFalse, SQTrue), SQ_ERROR);
    EXPECT_EQ(g_handlerCalls, 1);
    EXPECT_EQ(lastError(), "bad");
    sq_pushroottable(v);
    // The closure stays on the stack after a call, so pushing root again calls bad once more.
    EXPECT_EQ(sq_call(v, 1, SQFalse, SQFalse), SQ_ERROR); // no handler without raiseerror
    EXPECT_EQ(g_handlerCalls, 1);
    sq_settop(v, 0);

    sq_setcompilererrorhandler(v, compileErrorHandler);
    const char* src = "var a = 1;\nvar b = ;";
    EXPECT_EQ(sq_compilebuffer(v, src, (SQInteger)std::strlen(src), "unit.nut", SQTrue), SQ_ERROR);
    // Only source and line are compared, the column is left out.
    EXPECT_EQ(g_compileReport.substr(0, 11), "unit.nut:2:");
    EXPECT_EQ(lastError(), "expression expected");
}

TEST_F(ScriptApi, ForeignPointerStackInfosAndVmState) {
    int marker;
    sq_setforeignptr(v, &marker);
    EXPECT_EQ(sq_getforeignptr(v), (SQUserPointer)&marker);
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
    SQStackInfos si;
    // Level 0 does not exist while no code runs.
    EXPECT_EQ(sq_stackinfos(v, 0, &si), SQ_ERROR);
    registerNative(
        v, "where",
        [](HSQUIRRELVM vm) -> SQInteger {
            SQStackInfos a, b;
            // Level 0 is the native itself, reported with source NATIVE and line -1; level 1 is
            // the script function that called it.
            sq_stackinfos(vm, 0, &a);
            sq_stackinfos(vm, 1, &b);
            std::string s = std::string(a.funcname) + " " + a.source + " " +
                            std::to_string(a.line) + " / " + (b.funcname ? b.funcname : "?") + " " +
                            b.source;
            sq_pushstring(vm, s.c_str(), -1);
            return 1;
        },
        1, nullptr);
    EXPECT_EQ(script.run("function here() { return where(); } print(here());"),
              "where NATIVE -1 / here test.nut");
}

TEST_F(ScriptApi, WeakReferencesAndHostReferences) {
    sq_newtable(v);
    HSQOBJECT obj;
    sq_getstackobj(v, -1, &obj);
    // The host reference keeps the table alive once its stack copy is removed.
    sq_addref(v, &obj);
    sq_weakref(v, -1);
    sq_remove(v, -2); // only the weak reference and the host reference remain
    ASSERT_EQ(sq_getweakrefval(v, -1), SQ_OK);
    EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
    sq_poptop(v);
    // Dropping the last strong reference frees the table, so the weak reference's value becomes
    // null.
    EXPECT_EQ(sq_release(v, &obj), SQTrue);
    ASSERT_EQ(sq_getweakrefval(v, -1), SQ_OK);
    EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
    sq_settop(v, 0);
}

} // namespace

namespace {

// sq_suspendvm's return value is what suspends the call when the native returns it.
SQInteger hostSuspend(HSQUIRRELVM vm) {
    sq_pushinteger(vm, 99); // handed to the host as the suspended call's value
    return sq_suspendvm(vm);
}

TEST_F(ScriptApi, HostSuspendsAndWakesTheVm) {
    registerNative(v, "pause", hostSuspend, 1, nullptr);
    const char* src = "var got = pause(); ::result <- got * 2; return got;";
    ASSERT_EQ(sq_compilebuffer(v, src, (SQInteger)std::strlen(src), "susp", SQFalse), SQ_OK);
    sq_pushroottable(v);
    // sq_call returns while the script is parked inside pause(), with 99 on top.
    ASSERT_EQ(sq_call(v, 1, SQTrue, SQFalse), SQ_OK);
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_SUSPENDED);
    SQInteger i = 0;
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 99);
    sq_poptop(v);
    sq_pushinteger(v, 21); // becomes the value of pause() inside the script
    // retval and resumedret are on: the script continues with got = 21, stores 42 in ::result and
    // returns 21, left on the stack.
    ASSERT_EQ(sq_wakeupvm(v, SQTrue, SQTrue, SQFalse, SQFalse), SQ_OK);
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 21);
    sq_settop(v, 0);
    EXPECT_EQ(script.run("print(::result);"), "42");
    // The script already finished, so waking has nothing to resume.
    EXPECT_EQ(sq_wakeupvm(v, SQFalse, SQFalse, SQFalse, SQFalse), SQ_ERROR);
    EXPECT_EQ(lastError(), "cannot resume a vm that is not running any code");
}

TEST_F(ScriptApi, HostResumesGeneratorsAndReadsLocals) {
    ASSERT_EQ(script.run("function gen() { yield 1; yield 2; } ::g <- gen();"), "");
    sq_pushroottable(v);
    sq_pushstring(v, "g", -1);
    sq_get(v, -2);
    SQInteger a = 0, b = 0;
    // Resumes the generator at the top and pushes its next yielded value.
    ASSERT_EQ(sq_resume(v, SQTrue, SQFalse), SQ_OK);
    sq_getinteger(v, -1, &a);
    sq_poptop(v);
    ASSERT_EQ(sq_resume(v, SQTrue, SQFalse), SQ_OK);
    sq_getinteger(v, -1, &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    sq_settop(v, 0);

    registerNative(
        v, "locals",
        [](HSQUIRRELVM vm) -> SQInteger {
            std::string names;
            for (SQUnsignedInteger k = 0;; k++) {
                // Level 1 is the script function f (level 0 is the native); each hit pushes the
                // local's value, popped at once, and null ends the walk. Only presence is checked,
                // not order.
                const SQChar* n = sq_getlocal(vm, 1, k);
                if (!n)
                    break;
                names += n;
                names += " ";
                sq_poptop(vm);
            }
            sq_pushstring(vm, names.c_str(), -1);
            return 1;
        },
        1, nullptr);
    const std::string names =
        script.run("function f(x) { var y = x; return locals(); } print(f(1));");
    EXPECT_NE(names.find("x"), std::string::npos);
    EXPECT_NE(names.find("y"), std::string::npos);
    EXPECT_NE(names.find("this"), std::string::npos);
}

} // namespace

namespace {

TEST_F(ScriptApi, ContainersThroughTheApi) {
    sq_newarray(v, 2); // [null, null]
    sq_pushinteger(v, 5);
    ASSERT_EQ(sq_arrayappend(v, -2), SQ_OK);
    sq_pushinteger(v, 7);
    ASSERT_EQ(sq_arrayinsert(v, -2, 0), SQ_OK); // [7, null, null, 5]
    EXPECT_EQ(sq_getsize(v, -1), 4);
    ASSERT_EQ(sq_arrayremove(v, -1, 1), SQ_OK); // [7, null, 5]
    ASSERT_EQ(sq_arrayreverse(v, -1), SQ_OK);   // [5, null, 7]
    ASSERT_EQ(sq_arraypop(v, -1, SQTrue), SQ_OK);
    SQInteger i = 0;
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 7);
    sq_poptop(v);
    // The array was [5, null]; resizing to 5 appends three nulls.
    ASSERT_EQ(sq_arrayresize(v, -1, 5), SQ_OK);
    EXPECT_EQ(sq_getsize(v, -1), 5);
    EXPECT_EQ(sq_arrayremove(v, -1, 9), SQ_ERROR);
    EXPECT_EQ(lastError(), "index out of range");
    sq_pushinteger(v, 0);
    ASSERT_EQ(sq_rawget(v, -2), SQ_OK);
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 5);
    sq_poptop(v);
    // The clone is pushed above; clearing the original at -2 leaves the clone's five elements.
    ASSERT_EQ(sq_clone(v, -1), SQ_OK);
    ASSERT_EQ(sq_clear(v, -2), SQ_OK);
    EXPECT_EQ(sq_getsize(v, -2), 0);
    EXPECT_EQ(sq_getsize(v, -1), 5); // the clone kept its elements
    sq_settop(v, 0);

    // Delegates and raw access on tables.
    sq_newtable(v); // delegate with a slot
    sq_pushstring(v, "inherited", -1);
    sq_pushinteger(v, 1);
    sq_newslot(v, -3, SQFalse);
    sq_newtable(v);
    sq_push(v, -2);
    // Pops the copy at -1 and makes it the delegate of the new table, now at -2.
    ASSERT_EQ(sq_setdelegate(v, -2), SQ_OK);
    sq_pushstring(v, "inherited", -1);
    ASSERT_EQ(sq_get(v, -2), SQ_OK);
    sq_poptop(v);
    sq_pushstring(v, "inherited", -1);
    // The slot exists only in the delegate: sq_get finds it, a raw get does not.
    EXPECT_EQ(sq_rawget(v, -2), SQ_ERROR);
    EXPECT_EQ(lastError(), "the index doesn't exist");
    sq_pushstring(v, "own", -1);
    sq_pushinteger(v, 2);
    ASSERT_EQ(sq_rawset(v, -3), SQ_OK);
    sq_pushstring(v, "own", -1);
    // pushval SQTrue pushes the removed value, 2.
    ASSERT_EQ(sq_rawdeleteslot(v, -2, SQTrue), SQ_OK);
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 2);
    sq_poptop(v);
    ASSERT_EQ(sq_getdelegate(v, -1), SQ_OK);
    EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
    sq_settop(v, 0);

    // Registry and constant tables are tables of their own.
    sq_pushregistrytable(v);
    sq_pushconsttable(v);
    sq_pushroottable(v);
    EXPECT_EQ(sq_gettype(v, 1), OT_TABLE);
    EXPECT_EQ(sq_gettype(v, 2), OT_TABLE);
    HSQOBJECT a, b;
    sq_getstackobj(v, 1, &a);
    sq_getstackobj(v, 3, &b);
    // Registry (index 1) and root (index 3) differ by pointer; the constant table is only checked
    // for type.
    EXPECT_NE(a._unVal.pTable, b._unVal.pTable);
    sq_settop(v, 0);
}

TEST_F(ScriptApi, ClassesClosuresAndConversions) {
    ASSERT_EQ(
        script.run("class Base { x = 1 } class Derived extends Base </ tag = 7 /> { function "
                   "f(a, b) { return a; } } "
                   "::D <- Derived; ::d <- Derived(); ::fv <- function() : (d) { return d; };"),
        "");
    sq_pushroottable(v);
    sq_pushstring(v, "D", -1);
    sq_get(v, -2);
    ASSERT_EQ(sq_getbase(v, -1), SQ_OK);
    EXPECT_EQ(sq_gettype(v, -1), OT_CLASS);
    sq_poptop(v);
    sq_pushnull(v);
    // Null as the member key selects the class's own attributes rather than those of a member.
    ASSERT_EQ(sq_getattributes(v, -2), SQ_OK); // the class's own attributes
    sq_pushstring(v, "tag", -1);
    ASSERT_EQ(sq_get(v, -2), SQ_OK);
    SQInteger i = 0;
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 7);
    sq_pop(v, 2);
    sq_pushstring(v, "d", -1);
    sq_get(v, 1); // [root, D, d]
    // Compares the instance at -1 with the class D at -2.
    EXPECT_TRUE(sq_instanceof(v));
    ASSERT_EQ(sq_getclass(v, -1), SQ_OK);
    EXPECT_EQ(sq_gettype(v, -1), OT_CLASS);
    sq_settop(v, 1);
    sq_pushstring(v, "fv", -1);
    sq_get(v, 1);
    SQUnsignedInteger np = 0, nf = 0;
    ASSERT_EQ(sq_getclosureinfo(v, -1, &np, &nf), SQ_OK);
    // The parameter count includes `this`, the one parameter of the function; d is its one free
    // variable.
    EXPECT_EQ(np, 1u);
    EXPECT_EQ(nf, 1u);
    // Pushes the free variable's value and returns its name.
    const SQChar* name = sq_getfreevariable(v, -1, 0);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "d");
    EXPECT_EQ(sq_gettype(v, -1), OT_INSTANCE);
    sq_poptop(v);
    sq_pushinteger(v, 3);
    // Pops 3 into free variable 0, so the call below returns 3 instead of the instance.
    ASSERT_EQ(sq_setfreevariable(v, -2, 0), SQ_OK);
    sq_pushroottable(v);
    ASSERT_EQ(sq_call(v, 1, SQTrue, SQFalse), SQ_OK);
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 3);
    sq_settop(v, 0);

    sq_pushfloat(v, 2.5f);
    sq_tostring(v, -1);
    const SQChar* s;
    sq_getstring(v, -1, &s);
    EXPECT_STREQ(s, "2.5");
    SQBool b;
    sq_pushinteger(v, 0);
    sq_tobool(v, -1, &b);
    EXPECT_FALSE(b);
    sq_pushinteger(v, 2147483647);
    sq_pushinteger(v, -1);
    // Compares -2 with -1: 2147483647 against -1 gives a positive result.
    EXPECT_GT(sq_cmp(v), 0);
    sq_settop(v, 0);
    EXPECT_EQ(sq_getdefaultdelegate(v, OT_STRING), SQ_OK);
    sq_pushstring(v, "slice", -1);
    EXPECT_EQ(sq_rawget(v, -2), SQ_OK);
    EXPECT_EQ(sq_gettype(v, -1), OT_NATIVECLOSURE);
    // The default delegate of strings holds slice as a native closure; userdata has none.
    EXPECT_EQ(sq_getdefaultdelegate(v, OT_USERDATA), SQ_ERROR);
    sq_settop(v, 0);
}

} // namespace

namespace {

// Pushes 40000 values from inside a native, forcing the stack to grow during the call.
SQInteger pushMany(HSQUIRRELVM vm) {
    for (SQInteger k = 0; k < 40000; k++)
        sq_pushinteger(vm, k);
    return 1; // the last value pushed
}

TEST_F(ScriptApi, NativeMayPushPastTheWholeStack) {
    registerNative(v, "many", pushMany, 1, nullptr);
    // Count 0 skips the parameter check, so the native can serve as the _get metamethod, which
    // receives `this` and the key.
    registerNative(v, "manyany", pushMany, 0, nullptr);
    // r is the last value pushed, 39999, so f returns 1 + 39999 = 40000.
    EXPECT_EQ(script.run("function f() { var a = 1; var r = many(); return a + r; } print(f());"),
              "40000");
    // Inside a metamethod the same growth must stay memory-safe (the old stack is retired).
    EXPECT_EQ(
        script.run("var t = delegate { _get = manyany } : {};\nvar x = t.zz;\nprint(\"done\");"),
        "done");
}

} // namespace

namespace {

TEST_F(ScriptApi, WakingWithAnErrorThrowsAtTheSuspensionPoint) {
    registerNative(v, "pause", hostSuspend, 1, nullptr);
    const char* src =
        "var r = null;\ntry { r = pause(); } catch (e) { r = \"caught \" + e; }\n::res <- r;";
    ASSERT_EQ(sq_compilebuffer(v, src, (SQInteger)std::strlen(src), "susp", SQFalse), SQ_OK);
    sq_pushroottable(v);
    ASSERT_EQ(sq_call(v, 1, SQFalse, SQFalse), SQ_OK);
    ASSERT_EQ(sq_getvmstate(v), SQ_VMSTATE_SUSPENDED);
    // Sets the error the wake-up will raise.
    sq_throwerror(v, "boom");
    // throwerror SQTrue raises "boom" at the pause() call, where the script's try catches it and
    // stores "caught boom".
    ASSERT_EQ(sq_wakeupvm(v, SQFalse, SQFalse, SQFalse, SQTrue), SQ_OK);
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
    sq_settop(v, 0);
    EXPECT_EQ(script.run("print(::res);"), "caught boom");
}

} // namespace
