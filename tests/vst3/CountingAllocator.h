// Counts the test binary's operator new calls while a piece of code runs.
#pragma once

#include <functional>

namespace vst3test {

int allocationsDuring(const std::function<void()>& work);

} // namespace vst3test
