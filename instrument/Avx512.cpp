#include "instrument/Avx512.h"

namespace tinelo {
namespace {

// A static initialiser may run before the compiler's own processor probe: ask it first.
const bool kAvx512 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("avx512f") != 0 &&
         __builtin_cpu_supports("avx512vl") != 0;
}();

}  // namespace

bool avx512Available() { return kAvx512; }

}  // namespace tinelo
