// Counts the test program's allocations while asked to. All of them pass through the C
// allocators: the C++ library's operator new, each form, calls malloc or aligned_alloc, and the
// C library calls its own malloc (strdup, fopen). Who owns those allocators decides where the
// count is taken:
//
// - A plain build: the C library's. This program defines the C allocators itself, which puts
//   them in front of the C library's for the whole process (the modules it loads included); they
//   count and hand each call to the C library's own entry.
// - AddressSanitizer and ThreadSanitizer: their runtimes put their own allocator in the program,
//   and defining malloc here would take it away. They call an allocation hook for every
//   allocation instead, which counts; ThreadSanitizer's aligned C allocators skip the hook, so
//   those are defined here and hand on to its own.
#include "tests/support/CountingAllocator.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TINELO_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TINELO_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TINELO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TINELO_THREAD_SANITIZER 1
#endif
#endif

namespace {

// Constant-initialised: the C library allocates before any constructor runs.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

// The one cost every allocation pays while nothing counts: a relaxed load.
inline void noteAllocation() {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

#if !defined(TINELO_SANITIZER_ALLOCATOR)

// The C library's own allocators, which its public names normally stand for.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

extern "C" {

void* malloc(std::size_t size) noexcept {
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
    noteAllocation();
    return __libc_realloc(block, size);
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, bytes);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}

// The C library's aligned_alloc is its memalign.
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* aligned = __libc_memalign(alignment, size);
    if (!aligned)
        return ENOMEM;
    *block = aligned;
    return 0;
}

void* valloc(std::size_t size) noexcept {
    noteAllocation();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept {
    noteAllocation();
    return __libc_pvalloc(size);
}

} // extern "C"

namespace {
bool installCounting() {
    return true;
}
} // namespace

#else

// The sanitizer runtimes' allocation hooks (their public interface; not every compiler ships
// its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*allocated)(const volatile void* block, std::size_t size),
    void (*freed)(const volatile void* block));

namespace {

void allocated(const volatile void*, std::size_t) {
    noteAllocation();
}

void freed(const volatile void*) {}

bool installCounting() {
    if (__sanitizer_install_malloc_and_free_hooks(&allocated, &freed))
        return true;
    std::fputs("allocationsDuring: the sanitizer runtime took no allocation hook, so nothing "
               "can be counted\n",
               stderr);
    return false;
}

} // namespace

#if defined(TINELO_THREAD_SANITIZER)

// ThreadSanitizer's own entries behind the names defined here.
extern "C" {
void* __interceptor_memalign(std::size_t alignment, std::size_t size);
void* __interceptor_aligned_alloc(std::size_t alignment, std::size_t size);
int __interceptor_posix_memalign(void** block, std::size_t alignment, std::size_t size);
void* __interceptor_valloc(std::size_t size);
void* __interceptor_pvalloc(std::size_t size);
}

extern "C" {

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __interceptor_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __interceptor_aligned_alloc(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __interceptor_posix_memalign(block, alignment, size);
}

void* valloc(std::size_t size) noexcept {
    noteAllocation();
    return __interceptor_valloc(size);
}

void* pvalloc(std::size_t size) noexcept {
    noteAllocation();
    return __interceptor_pvalloc(size);
}

} // extern "C"

#endif
#endif

namespace tinelo::test {

int allocationsDuring(const std::function<void()>& work) {
    static const bool canCount = installCounting();
    if (!canCount)
        return -1;
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations;
}

} // namespace tinelo::test
