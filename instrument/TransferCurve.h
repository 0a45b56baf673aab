// The voices' saturation: a 1,025-point table of a degree-20 polynomial over -1..1.
#pragma once

#include <array>

namespace tinelo {

inline constexpr int kTransferCurveSize = 1025;

namespace detail {

// Coefficients c0..c20 of the curve; both ends are positive, so a voice driven hard in
// either direction gives a positive output.
inline constexpr double kTransferPolynomial[21] = {
    0.0,
    1.84344001942,
    4.57971408888,
    -13.876896919,
    -37.7390756423,
    84.2055190232,
    219.377044855,
    -419.385517868,
    -823.551090616,
    1409.64855993,
    2113.17137175,
    -3006.62679436,
    -3743.91943949,
    4015.71162995,
    4464.86608696,
    -3259.7946231,
    -3394.60519713,
    1472.4634235,
    1477.9698908,
    -284.164212167,
    -279.445911582,
};

// One guard entry past the end repeats T[1024]: just below y = 1 the index 512y + 512
// rounds up to 1024 in single precision, and the interpolation then reads T[j + 1].
constexpr std::array<float, kTransferCurveSize + 1> makeTransferCurve() {
    std::array<float, kTransferCurveSize + 1> table{};
    for (int j = 0; j < kTransferCurveSize; ++j) {
        double y = double(j - 512) / 512.0;
        double sum = 0.0;
        for (int k = 20; k >= 0; --k)
            sum = sum * y + kTransferPolynomial[k];
        table[j] = float(sum);
    }
    table[kTransferCurveSize] = table[kTransferCurveSize - 1];
    return table;
}

} // namespace detail

// T[j] is the curve at y = (j - 512) / 512.
inline constexpr std::array<float, kTransferCurveSize + 1> kTransferCurve =
    detail::makeTransferCurve();

// The curve at y: clamped to its end values outside -1..1, linear between table points.
// A NaN input reads the lower end rather than an index computed from it.
inline float transferCurveAt(float y) {
    if (y >= 1.0f)
        return kTransferCurve[1024];
    if (!(y > -1.0f))
        return kTransferCurve[0];
    float p = 512.0f * y + 512.0f;
    int j = int(p);
    return kTransferCurve[j] + (kTransferCurve[j + 1] - kTransferCurve[j]) * (p - float(j));
}

} // namespace tinelo
