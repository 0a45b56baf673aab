// The object-model natives: release hooks by kind name, userdata payloads, and the script
// forms of the buffer operations (which refuse what the machine forms leave to the caller).
#pragma once

#include <cstdint>

#include <cairo.h>
#include <squirrel.h>

#include "graphics/natives/NativeThunk.h"

namespace tinelo::natives {

// autodelete (ud, kind): sets, replaces or (kind "") clears ud's release hook. An unknown kind
// only prints the standard-error line. A hook that would misread ud is refused with a script
// error: on a userdata that is not a pointer userdata of ours, or on a pointer known to be of
// another kind than the hook releases.
SQInteger autodelete(HSQUIRRELVM v);
// userdata_ptr (ud): the address of ud's payload; userdata_size (ud): its length.
SQInteger userdataPtr(HSQUIRRELVM v);
SQInteger userdataSize(HSQUIRRELVM v);

// Script errors for a negative count or a block whose size does not fit in 32 bits.
NewPointer byteptrCreate(int32_t n);
int32_t byteptrSize(SizedArg<void> p);
void byteptrDestroy(SizedArg<void> p); // nothing for null

NewPointer doubleptrCreate(int32_t n);
int32_t doubleptrLength(SizedArg<double> p);
// Script errors for an index outside 0 to n - 1.
double doubleptrGetValue(SizedArg<double> p, int32_t i);
void doubleptrSetValue(SizedArg<double> p, int32_t i, double value);
void doubleptrDestroy(SizedArg<double> p); // nothing for null

NewPointer matrixptrCreate();
void matrixptrDestroy(MatrixBlockArg m); // nothing for null
double matrixptrGetXx(const cairo_matrix_t* m);
double matrixptrGetYx(const cairo_matrix_t* m);
double matrixptrGetXy(const cairo_matrix_t* m);
double matrixptrGetYy(const cairo_matrix_t* m);
double matrixptrGetX0(const cairo_matrix_t* m);
double matrixptrGetY0(const cairo_matrix_t* m);
void matrixptrSetXx(cairo_matrix_t* m, double value);
void matrixptrSetYx(cairo_matrix_t* m, double value);
void matrixptrSetXy(cairo_matrix_t* m, double value);
void matrixptrSetYy(cairo_matrix_t* m, double value);
void matrixptrSetX0(cairo_matrix_t* m, double value);
void matrixptrSetY0(cairo_matrix_t* m, double value);

} // namespace tinelo::natives
