// Typical script work on the VM: recursive calls, method calls on instances, loops over
// arrays and tables, string building, list handling, hashing, a sieve and matrix products.
// Each benchmark compiles its script once and times one call of its `run` function per
// iteration, so the figures are comparable from run to run (pin the process with taskset).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "script/include/squirrel.h"

namespace {

// fib(30) returns 832,040 and makes 2·F(31) − 1 = 2,692,537 calls of fib, so the time is almost
// all call and return overhead.
const char* const kFib =
    "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
    "function run() { return fib(30); }\n";

// Each of the 3,000,000 iterations looks up add on the instance and updates the member n through
// it, so run returns 3,000,000.
const char* const kMethodCalls = "class Counter { n = 0; function add(d) { n += d; return n; } }\n"
                                 "function run() { var c = Counter(); for (var i = 0; i < 3000000; "
                                 "i++) c.add(1); return c.n; }\n";

// Each of the 300 rounds adds the 1,000 ones of the array by index and the values 0 to 999 of the
// integer-keyed table by iteration, 500,500 per round, so run returns 150,150,000.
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

// Whenever s grows past 1,000 characters, slice(500) drops its first 500, which keeps s short so
// the cost stays in concatenating and copying short strings; the second loop turns 20,000 integers
// into strings appended to a list.
const char* const kStrings =
    "function run() {\n"
    "  var s = \"\";\n"
    "  for (var i = 0; i < 20000; i++) { s += \"x\" + i; if (s.len() > 1000) s = s.slice(500); }\n"
    "  var parts = [];\n"
    "  for (var i = 0; i < 20000; i++) parts.append(i.tostring());\n"
    "  return s.len() + parts.len();\n"
    "}\n";

// ack(3, 8) is 2^(8+3) − 3 = 2,045, and the nested call ack(m - 1, ack(m, n - 1)) makes the
// recursion both deep and long.
const char* const kAckermann = "function ack(m, n) {\n"
                               "  if (m == 0) return n + 1;\n"
                               "  if (n == 0) return ack(m - 1, 1);\n"
                               "  return ack(m - 1, ack(m, n - 1));\n"
                               "}\n"
                               "function run() { return ack(3, 8); }\n";

// Two classes, the second derived, each call dispatched on the instance.
const char* const kMethCall = "class Toggle {\n"
                              "  state = false;\n"
                              "  constructor(s) { state = s; }\n"
                              "  function value() { return state; }\n"
                              "  function activate() { state = !state; return this; }\n"
                              "}\n"
                              "class NthToggle extends Toggle {\n"
                              "  max = 0; count = 0;\n"
                              "  constructor(s, m) { ::Toggle.constructor(s); max = m; }\n"
                              "  function activate() {\n"
                              "    if (++count >= max) { state = !state; count = 0; }\n"
                              "    return this;\n"
                              "  }\n"
                              "}\n"
                              "function run() {\n"
                              "  var n = 200000; var v = true;\n"
                              "  var t = Toggle(true);\n"
                              "  for (var i = 0; i < n; i++) v = t.activate().value();\n"
                              "  var nt = NthToggle(true, 3);\n"
                              "  for (var i = 0; i < n; i++) v = nt.activate().value();\n"
                              "  return v;\n"
                              "}\n";

// mkmatrix fills a rows × cols matrix with 1, 2, 3, … row by row; each of the 20 products of two
// 30 × 30 matrices does 30^3 = 27,000 multiply-adds, 540,000 in all, and holding a[i] in ai saves
// one index per inner step.
const char* const kMatrix = "function mkmatrix(rows, cols) {\n"
                            "  var m = array(rows); var count = 1;\n"
                            "  for (var i = 0; i < rows; i++) {\n"
                            "    var row = array(cols);\n"
                            "    for (var j = 0; j < cols; j++) row[j] = count++;\n"
                            "    m[i] = row;\n"
                            "  }\n"
                            "  return m;\n"
                            "}\n"
                            "function mmult(n, a, b) {\n"
                            "  var c = array(n);\n"
                            "  for (var i = 0; i < n; i++) {\n"
                            "    var row = array(n); var ai = a[i];\n"
                            "    for (var j = 0; j < n; j++) {\n"
                            "      var sum = 0;\n"
                            "      for (var k = 0; k < n; k++) sum += ai[k] * b[k][j];\n"
                            "      row[j] = sum;\n"
                            "    }\n"
                            "    c[i] = row;\n"
                            "  }\n"
                            "  return c;\n"
                            "}\n"
                            "function run() {\n"
                            "  var n = 30; var a = mkmatrix(n, n); var b = mkmatrix(n, n); var c;\n"
                            "  for (var r = 0; r < 20; r++) c = mmult(n, a, b);\n"
                            "  return c[0][0] + c[n - 1][n - 1];\n"
                            "}\n";

// Tables keyed by strings and by integers: insertions, hits and misses.
const char* const kHash = "function run() {\n"
                          "  var n = 20000; var h = {}; var hits = 0;\n"
                          "  for (var i = 1; i <= n; i++) h[\"k\" + i] <- i;\n"
                          "  for (var i = n; i > 0; i--) if ((\"k\" + i * 2) in h) hits++;\n"
                          "  var g = {};\n"
                          "  for (var i = 0; i < n; i++) g[i] <- i;\n"
                          "  for (var i = 0; i < n; i++) hits += g[i];\n"
                          "  return hits;\n"
                          "}\n";

// flags has 8,193 entries so that index 8,192 exists; entries 0 and 1 are never read. Each of the
// 20 rounds rebuilds the array and counts the primes up to 8,192, so run returns 1,028.
const char* const kSieve = "function run() {\n"
                           "  var count = 0;\n"
                           "  for (var r = 0; r < 20; r++) {\n"
                           "    var flags = array(8193, true); count = 0;\n"
                           "    for (var i = 2; i <= 8192; i++) {\n"
                           "      if (flags[i]) {\n"
                           "        for (var k = i + i; k <= 8192; k += i) flags[k] = false;\n"
                           "        count++;\n"
                           "      }\n"
                           "    }\n"
                           "  }\n"
                           "  return count;\n"
                           "}\n";

// Lists built by appending, copied, drained from the end into another list and reversed.
const char* const kList = "function run() {\n"
                          "  var size = 10000; var ok = 0;\n"
                          "  for (var r = 0; r < 10; r++) {\n"
                          "    var l1 = [];\n"
                          "    for (var i = 1; i <= size; i++) l1.append(i);\n"
                          "    var l2 = clone l1; var l3 = [];\n"
                          "    while (l2.len() > 0) l3.append(l2.pop());\n"
                          "    while (l3.len() > 0) l2.append(l3.pop());\n"
                          "    l1.reverse();\n"
                          "    if (l1[0] == size && l2[0] == 1) ok++;\n"
                          "  }\n"
                          "  return ok;\n"
                          "}\n";

// Long lists grown one append at a time: storage growth dominates.
const char* const kListAppend = "function run() {\n"
                                "  var total = 0;\n"
                                "  for (var r = 0; r < 3; r++) {\n"
                                "    var l = [];\n"
                                "    for (var i = 0; i < 300000; i++) l.append(i);\n"
                                "    total += l.len();\n"
                                "  }\n"
                                "  return total;\n"
                                "}\n";

// sq_getlasterror pushes the VM's last error; when that is not a string, sq_getstring leaves e at
// its default text. Aborting ends the whole benchmark binary instead of timing a script that
// failed to compile or run.
[[noreturn]] void failWithLastError(HSQUIRRELVM v) {
    const SQChar* e = "(no message)";
    sq_getlasterror(v);
    sq_getstring(v, -1, &e);
    std::fprintf(stderr, "script failed: %s\n", e);
    std::abort();
}

// Holds one VM for a benchmark's whole run: the constructor compiles the script and runs its top
// level once, which defines its functions and classes in the root table, and run then only looks
// up and calls run, keeping compile and setup out of the timing.
struct ScriptFixture {
    HSQUIRRELVM v;
    explicit ScriptFixture(const char* src) {
        // 1024 is the initial stack size given to sq_open.
        v = sq_open(1024);
        // On success the compiled main closure is left on top of the stack.
        if (SQ_FAILED(sq_compilebuffer(v, src, (SQInteger)std::strlen(src), "bench", SQTrue)))
            failWithLastError(v);
        // The root table is the this argument of the main closure, so the top-level function and
        // class declarations land in the root table, where run looks them up.
        sq_pushroottable(v);
        // One argument, the this pushed above; no return value is kept.
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)))
            failWithLastError(v);
        // sq_call leaves the closure on the stack; popping it empties the stack, so every call of
        // run starts from the same depth.
        sq_poptop(v);
    }
    ~ScriptFixture() { sq_close(v); }
    // Stack after each step: root; root, "run"; root, closure (sq_get replaces the key with its
    // value); root, closure, root as this; then sq_call consumes the argument and pushes the
    // result, leaving root, closure, result.
    void run() {
        sq_pushroottable(v);
        sq_pushstring(v, "run", -1);
        sq_get(v, -2);
        sq_pushroottable(v);
        // SQTrue keeps the return value on the stack, and with raiseerror off a failure is
        // reported only through failWithLastError.
        if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)))
            failWithLastError(v);
        // Pops result, closure and root table; without this each iteration would leave three more
        // values behind and the stack would keep growing over a run.
        sq_pop(v, 3);
    }
};

// The fixture is built before the timed loop, so each iteration costs exactly one call of run.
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

void BM_Ackermann(benchmark::State& s) {
    runBench(s, kAckermann);
}
void BM_MethCall(benchmark::State& s) {
    runBench(s, kMethCall);
}
void BM_Matrix(benchmark::State& s) {
    runBench(s, kMatrix);
}
void BM_Hash(benchmark::State& s) {
    runBench(s, kHash);
}
void BM_Sieve(benchmark::State& s) {
    runBench(s, kSieve);
}
void BM_List(benchmark::State& s) {
    runBench(s, kList);
}
void BM_ListAppend(benchmark::State& s) {
    runBench(s, kListAppend);
}

// Results are shown in milliseconds per call of run.
BENCHMARK(BM_Fib30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodCalls3M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayAndTableLoops)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ackermann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Matrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sieve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAppend)->Unit(benchmark::kMillisecond);

} // namespace
