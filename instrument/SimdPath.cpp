#include "instrument/SimdPath.h"

namespace tinelo {
namespace {

// A static initialiser may run before the compiler's own processor probe: ask it first.
const bool kAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// The compiler's check also asks the system whether it saves the wide registers.
const bool kAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2");
}();

} // namespace

bool avx2Available() {
    return kAvx2;
}
bool avx512Available() {
    return kAvx512;
}

} // namespace tinelo
