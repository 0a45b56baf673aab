// Compile speed. The generated scripts go through sq_compilebuffer, the whole way from source
// text to the VM's prototypes; the large widget script goes through the compiler alone (about
// 0.8 MB of source with thousands of functions, class bodies and table constructors).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "GeneratedScript.h"
#include "script/compiler/Compiler.h"
#include "script/include/squirrel.h"

namespace {

// Map-backed constant table given to the compiler, which stores the script's enum and const names
// through define and reads them back through find; a later define of the same name replaces the
// earlier value.
class Constants : public sqcompiler::ConstantTable {
public:
    bool find(const std::string& name, sqcompiler::ConstValue& out) override {
        auto found = values.find(name);
        if (found == values.end())
            return false;
        out = found->second;
        return true;
    }
    void define(const std::string& name, const sqcompiler::ConstValue& value) override {
        values[name] = value;
    }
    std::map<std::string, sqcompiler::ConstValue> values;
};

// Starts with the enum Keys and const LIMIT that every class refers to, then appends 4,000
// numbered Widget classes, each with its own label and y literal, a constructor with a default
// argument and a paint method with loops, a ternary and a table constructor.
std::string largeScript() {
    std::string s = "enum Keys { A, B, C }\nconst LIMIT = 10\n";
    for (int i = 0; i < 4000; i++) {
        std::string n = std::to_string(i);
        s += "class Widget" + n +
             " extends Base {\n"
             "  x = 0; y = " +
             n + "; label = \"w" + n +
             "\"\n"
             "  constructor(a, b = 2) { x = a; y = b }\n"
             "  function paint(ctx) {\n"
             "    var w = ctx.width, h = ctx.height\n"
             "    for (var i = 0; i < LIMIT; i++) { if (i % 2 == 0) ctx.line(i, w - i, h * 0.5); "
             "else continue }\n"
             "    foreach (k, v in { a = 1, b = \"s\" }) label += k + v\n"
             "    return x > y ? Keys.A : Keys.C\n"
             "  }\n"
             "}\n";
    }
    return s;
}

void compileLargeScript(benchmark::State& state) {
    const std::string source = largeScript();
    for (auto _ : state) {
        // A new table each iteration, so constants defined by one compile are not already present
        // in the next.
        Constants constants;
        sqcompiler::FunctionPrototype out;
        sqcompiler::CompileError error;
        // Runs the compiler alone on the source text, filling out on success and error on failure.
        bool ok = sqcompiler::compileText(source, "large.nut", false, constants, out, error);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError(error.message.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(source.size()));
}
BENCHMARK(compileLargeScript)->Unit(benchmark::kMillisecond);

// Compile of a generated script of state.range(0) lines into a closure on a VM's stack.
void compileGeneratedScript(benchmark::State& state) {
    // state.range(0) is the requested line count, 5,000 or 50,000.
    const std::string source = tinelo::bench::generatedScript(static_cast<int>(state.range(0)));
    HSQUIRRELVM v = sq_open(1024);
    for (auto _ : state) {
        SQRESULT result = sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()),
                                           "generated.nut", SQFalse);
        if (SQ_FAILED(result)) {
            state.SkipWithError("the generated script does not compile");
            break;
        }
        // Each successful compile pushes one closure; popping it keeps the VM's stack at the same
        // depth from iteration to iteration.
        sq_pop(v, 1);
    }
    sq_close(v);
    // Bytes per second are counted on the source size, so the two line counts compare as
    // throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(source.size()));
}
BENCHMARK(compileGeneratedScript)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
