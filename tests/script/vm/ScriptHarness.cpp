/*
 * Runs script text in a fresh VM and reports what it printed and the error it ended with.
 * capturePrints points a VM's print callback at a caller's string through a shared map keyed by
 * VM; runIn compiles and calls with the root table as this; runScript opens a VM, captures, runs,
 * then erases its map entry before closing; runCases does this per table row.
 */
#include "tests/script/vm/ScriptHarness.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>

namespace scripttest {
namespace {

// Keyed by VM handle; runScript erases its entry before sq_close so no entry outlives its VM.
std::map<HSQUIRRELVM, std::string*>& sinks() {
    static std::map<HSQUIRRELVM, std::string*> s;
    return s;
}

void printToSink(HSQUIRRELVM v, const SQChar* format, ...) {
    // A single print longer than 4095 characters is cut off by vsnprintf.
    char buf[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    auto it = sinks().find(v);
    if (it != sinks().end())
        it->second->append(buf);
}

} // namespace

void capturePrints(HSQUIRRELVM v, std::string* sink) {
    sinks()[v] = sink;
    sq_setprintfunc(v, printToSink);
}

std::string runIn(HSQUIRRELVM v, const std::string& source) {
    // Restoring this top afterwards drops the compiled closure and any error object, whichever
    // branch ran.
    SQInteger top = sq_gettop(v);
    std::string error;
    if (SQ_FAILED(sq_compilebuffer(v, source.c_str(), (SQInteger)source.size(), "test", SQFalse))) {
        sq_getlasterror(v);
        const SQChar* e = "";
        sq_getstring(v, -1, &e);
        error = std::string("compile: ") + e;
    } else {
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) {
            sq_getlasterror(v);
            const SQChar* e = "(not a string)";
            sq_getstring(v, -1, &e);
            error = e;
        }
    }
    sq_settop(v, top);
    return error;
}

ScriptResult runScript(const std::string& source) {
    ScriptResult r;
    HSQUIRRELVM v = sq_open(1024);
    capturePrints(v, &r.output);
    r.error = runIn(v, source);
    // False only when the message carries the compile prefix; a runtime error still counts as
    // compiled.
    r.compiled = r.error.rfind("compile: ", 0) != 0;
    r.ran = r.error.empty();
    sinks().erase(v);
    sq_close(v);
    return r;
}

namespace {

const char* const kPrelude = "function p(...) { for (var i = 0; i < vargc; i++) { if (i) "
                             "::print(\" \"); ::print(vargv[i]); } "
                             "::print(\"\\n\"); }\n";

} // namespace

void runCases(const ScriptCase* cases, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const ScriptCase& c = cases[i];
        // At the top level a statement may not follow "};" on the same line: one per line.
        std::string src = c.source;
        // "a; b" becomes "a;\nb"; a "; " inside a string literal is rewritten the same way.
        for (size_t at = 0; (at = src.find("; ", at)) != std::string::npos;)
            src[at + 1] = '\n';
        ScriptResult r = runScript(std::string(kPrelude) + src);
        if (c.fails) {
            EXPECT_EQ(r.error, c.expected) << c.name;
        } else {
            EXPECT_EQ(r.error, "") << c.name;
            EXPECT_EQ(r.output, c.expected) << c.name;
        }
    }
}

} // namespace scripttest
