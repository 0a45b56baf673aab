// The natives' own memory blocks: byte buffers, double arrays, matrices and region blocks.
//
// Byte buffers (byteptr) and double arrays (doubleptr) are size-prefixed: a block from the
// script allocator (sq_malloc) whose bytes 0 to 3 hold the block's total size in bytes, this
// 8-byte prefix included, bytes 4 to 7 zero, and the payload from byte 8 on. The address
// handed out is the payload's; the block goes back to sq_free with the size from its size
// word. A region block is a 32-byte size-prefixed block holding one pixman region; a matrixptr
// is a bare 48-byte block holding one cairo matrix.
//
// The release hooks receive the payload of the pointer userdata (which holds the address) and
// do nothing for a null address.
#pragma once

#include <cstdint>

#include <cairo.h>
#include <pixman.h>
#include <squirrel.h>

#include "graphics/natives/PointerUserdata.h"

namespace tinelo {

void* cairo_byteptr_create(int32_t n);     // n zeroed bytes; NULL when n < 0 or too large
int32_t cairo_byteptr_size(const void* p); // n
void cairo_byteptr_destroy(void* p);
SQInteger release_byteptr(SQUserPointer payload, SQInteger size); // the "byteptr" release hook

// n zeroed doubles; NULL when n < 0, when the block's size does not fit in 32 bits, or when
// the allocator has no memory.
double* cairo_doubleptr_create(int32_t n);
int32_t cairo_doubleptr_length(const double* p); // n
void cairo_doubleptr_destroy(double* p);
SQInteger release_doubleptr(SQUserPointer payload, SQInteger size);

// A 48-byte block for one cairo matrix, zeroed; NULL when the allocator has no memory.
cairo_matrix_t* cairo_matrixptr_create();
void cairo_matrixptr_destroy(cairo_matrix_t* m);
SQInteger release_matrixptr(SQUserPointer payload, SQInteger size);

// A region block with an empty region; NULL when the allocator has no memory.
pixman_region32_t* createRegionBlock();
// Finishes the region and frees its block.
void destroyRegionBlock(pixman_region32_t* region);
SQInteger release_region(SQUserPointer payload, SQInteger size);

// Pushes a pointer userdata for a byteptr or doubleptr, so that natives check reads and writes
// against its length (pushPointer leaves the length unknown).
void pushBufferPointer(HSQUIRRELVM v, const void* payload);

// The number of bytes a pointer argument designates, or -1 when the natives cannot know it.
int64_t knownLength(const PointerArg& arg);

} // namespace tinelo
