// Tables of scripts for the VM tests: each case runs in a fresh bare VM after a prelude that
// defines p(...), which prints its arguments separated by blanks and then a newline.
#pragma once

#include <cstddef>

namespace scripttest {

struct ScriptCase {
    const char* name;
    const char* source;
    const char* expected; // what TestScript::run answers: the printed text, then any error
};

void runCases(const ScriptCase* cases, std::size_t count);

template <std::size_t N>
void runTable(const ScriptCase (&cases)[N]) {
    runCases(cases, N);
}

} // namespace scripttest
