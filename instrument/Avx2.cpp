#include "instrument/Avx2.h"

namespace tinelo {
namespace {

// A static initialiser may run before the compiler's own processor probe: ask it first.
const bool kAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace

bool avx2Available() { return kAvx2; }

}  // namespace tinelo
