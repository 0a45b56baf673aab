// Typical script work on the VM: recursive calls, method calls on an instance, loops over
// arrays and tables, string building. Each benchmark compiles its script once and times
// one call of its `run` function per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "script/include/squirrel.h"

namespace {

const char* const kFib =
    "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
    "function run() { return fib(30); }\n";

const char* const kMethodCalls = "class Counter { n = 0; function add(d) { n += d; return n; } }\n"
                                 "function run() { var c = Counter(); for (var i = 0; i < 3000000; "
                                 "i++) c.add(1); return c.n; }\n";

const char* const kLoops = "function run() {\n"
                           "  var a = array(1000, 1); var t = {};\n"
                           "  for (var i = 0; i < 1000; i++) t[i] <- i;\n"
                           "  var sum = 0;\n"
                           "  for (var r = 0; r < 300; r++) {\n"
                           "    for (var i = 0; i < a.len(); i++) sum += a[i];\n"
                           "    foreach (k, v in t) sum += v;\n"
                           "  }\n"
                           "  return sum;\n"
                           "}\n";

const char* const kStrings =
    "function run() {\n"
    "  var s = \"\";\n"
    "  for (var i = 0; i < 20000; i++) { s += \"x\" + i; if (s.len() > 1000) s = s.slice(500); }\n"
    "  var parts = [];\n"
    "  for (var i = 0; i < 20000; i++) parts.append(i.tostring());\n"
    "  return s.len() + parts.len();\n"
    "}\n";

struct ScriptFixture {
    HSQUIRRELVM v;
    explicit ScriptFixture(const char* src) {
        v = sq_open(1024);
        if (SQ_FAILED(sq_compilebuffer(v, src, (SQInteger)std::strlen(src), "bench", SQTrue)))
            std::abort();
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)))
            std::abort();
        sq_poptop(v);
    }
    ~ScriptFixture() { sq_close(v); }
    void run() {
        sq_pushroottable(v);
        sq_pushstring(v, "run", -1);
        sq_get(v, -2);
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)))
            std::abort();
        sq_pop(v, 3);
    }
};

void runBench(benchmark::State& state, const char* src) {
    ScriptFixture f(src);
    for (auto _ : state)
        f.run();
}

void BM_Fib30(benchmark::State& s) {
    runBench(s, kFib);
}
void BM_MethodCalls3M(benchmark::State& s) {
    runBench(s, kMethodCalls);
}
void BM_ArrayAndTableLoops(benchmark::State& s) {
    runBench(s, kLoops);
}
void BM_StringBuilding(benchmark::State& s) {
    runBench(s, kStrings);
}

BENCHMARK(BM_Fib30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodCalls3M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayAndTableLoops)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringBuilding)->Unit(benchmark::kMillisecond);

} // namespace
