#include "tests/script/vm/ScriptCases.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestScript.h"

namespace scripttest {
namespace {

const char* const kPrelude = "function p(...) { for (var i = 0; i < vargc; i++) { if (i) "
                             "::print(\" \"); ::print(vargv[i]); } "
                             "::print(\"\\n\"); }\n";

} // namespace

void runCases(const ScriptCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; i++) {
        const ScriptCase& c = cases[i];
        // At the top level a statement may not follow "};" on the same line: one per line.
        std::string source = c.source;
        for (std::size_t at = 0; (at = source.find("; ", at)) != std::string::npos;)
            source[at + 1] = '\n';
        tinelo::test::TestScript script(tinelo::test::ScriptLibraries::none);
        EXPECT_EQ(script.run(kPrelude + source), c.expected) << c.name;
    }
}

} // namespace scripttest
