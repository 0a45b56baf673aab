// sqstdmath.cpp: the math library. Results are computed in double and narrowed to the
// script's float.
#include <cmath>
#include <cstdlib>

#include "script/stdlib/StdlibCommon.h"
#include "script/stdlib/include/sqstdmath.h"

namespace {

// Adapts a one-argument double function to a native call: reads argument 2 as a float (the n mask
// also admits integers), computes in double and narrows the result to SQFloat.
template <double (*F)(double)>
SQInteger Unary(HSQUIRRELVM v) {
    SQFloat f;
    sq_getfloat(v, 2, &f);
    sq_pushfloat(v, (SQFloat)F((double)f));
    return 1;
}

// The same for two arguments, read from stack indices 2 and 3 in order, so atan2 takes y first.
template <double (*F)(double, double)>
SQInteger Binary(HSQUIRRELVM v) {
    SQFloat a, b;
    sq_getfloat(v, 2, &a);
    sq_getfloat(v, 3, &b);
    sq_pushfloat(v, (SQFloat)F((double)a, (double)b));
    return 1;
}

double Sqrt(double x) {
    return std::sqrt(x);
}
double Sin(double x) {
    return std::sin(x);
}
double Cos(double x) {
    return std::cos(x);
}
double Asin(double x) {
    return std::asin(x);
}
double Acos(double x) {
    return std::acos(x);
}
double Log(double x) {
    return std::log(x);
}
double Log10(double x) {
    return std::log10(x);
}
double Tan(double x) {
    return std::tan(x);
}
double Atan(double x) {
    return std::atan(x);
}
double Atan2(double y, double x) {
    return std::atan2(y, x);
}
double Pow(double x, double y) {
    return std::pow(x, y);
}
double Floor(double x) {
    return std::floor(x);
}
double Ceil(double x) {
    return std::ceil(x);
}
double Exp(double x) {
    return std::exp(x);
}
double Fabs(double x) {
    return std::fabs(x);
}

SQInteger math_srand(HSQUIRRELVM v) {
    SQInteger seed;
    if (SQ_FAILED(sq_getinteger(v, 2, &seed)))
        return sq_throwerror(v, "invalid param");
    // The seed is truncated to unsigned int, and the C library generator it seeds is shared by the
    // whole process rather than kept per VM.
    std::srand((unsigned int)seed);
    return 0;
}

SQInteger math_rand(HSQUIRRELVM v) {
    // Answers a value from 0 to RAND_MAX, the constant registered below.
    sq_pushinteger(v, std::rand());
    return 1;
}

SQInteger math_abs(HSQUIRRELVM v) {
    SQInteger n;
    sq_getinteger(v, 2, &n);
    // The most negative integer is its own absolute value, as in two's complement.
    sq_pushinteger(v, n < 0 ? (SQInteger)(0u - (unsigned int)n) : n);
    return 1;
}

// Counts include this, so 2 means one argument; rand's null mask checks no types.
const SQRegFunction math_funcs[] = {
    {"sqrt", Unary<Sqrt>, 2, ".n"},   {"sin", Unary<Sin>, 2, ".n"},
    {"cos", Unary<Cos>, 2, ".n"},     {"asin", Unary<Asin>, 2, ".n"},
    {"acos", Unary<Acos>, 2, ".n"},   {"log", Unary<Log>, 2, ".n"},
    {"log10", Unary<Log10>, 2, ".n"}, {"tan", Unary<Tan>, 2, ".n"},
    {"atan", Unary<Atan>, 2, ".n"},   {"atan2", Binary<Atan2>, 3, ".nn"},
    {"pow", Binary<Pow>, 3, ".nn"},   {"floor", Unary<Floor>, 2, ".n"},
    {"ceil", Unary<Ceil>, 2, ".n"},   {"exp", Unary<Exp>, 2, ".n"},
    {"srand", math_srand, 2, ".n"},   {"rand", math_rand, 1, nullptr},
    {"fabs", Unary<Fabs>, 2, ".n"},   {"abs", math_abs, 2, ".n"},
    {nullptr, nullptr, 0, nullptr}};

} // namespace

SQRESULT sqstd_register_mathlib(HSQUIRRELVM v) {
    // Adds the functions to the value at -1, which must be the target table. Each sq_newslot then
    // uses -3, the same table sitting under the pushed key and value.
    sqstd_register_functions(v, -1, math_funcs);
    sq_pushstring(v, "RAND_MAX", -1);
    sq_pushinteger(v, RAND_MAX);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "PI", -1);
    // PI is narrowed to SQFloat precision.
    sq_pushfloat(v, (SQFloat)3.14159265358979323846);
    sq_newslot(v, -3, SQFalse);
    return SQ_OK;
}
