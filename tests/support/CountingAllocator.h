// Counts the allocations made while a piece of code runs: the audio paths allocate nothing.
//
// Every way of allocating counts, once a call: each form of operator new and new[] (aligned,
// nothrow, both) and each C allocator (malloc, calloc, realloc, reallocarray, posix_memalign,
// aligned_alloc, memalign, valloc, pvalloc), also when the C or C++ library or a module the
// program loaded makes the call. Frees count nothing. Allocations on every thread count while
// the work runs, so the work's helpers are seen too, and so is anything else running then.
#pragma once

#include <functional>

namespace tinelo::test {

// The number of allocations while work ran; -1 (with the reason on standard error) when this
// build cannot count them.
int allocationsDuring(const std::function<void()>& work);

} // namespace tinelo::test
