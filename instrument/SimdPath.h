// Which vector instructions the engine's lane kernels may use on this processor.
#pragma once

namespace tinelo {

// Whether this processor runs AVX2. Decided once while the library loads, so the render
// thread never pays for (or locks around) a first-use initialisation.
bool avx2Available();

// Whether this processor (and the system) runs the AVX-512 subsets the wide kernels use:
// F, DQ and VL. Decided while the library loads, like avx2Available.
bool avx512Available();

} // namespace tinelo
