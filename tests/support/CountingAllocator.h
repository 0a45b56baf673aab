// Counts the test binary's operator new calls while a piece of code runs: the audio paths of
// the adapters allocate nothing.
#pragma once

#include <functional>

namespace tinelo::test {

int allocationsDuring(const std::function<void()>& work);

} // namespace tinelo::test
