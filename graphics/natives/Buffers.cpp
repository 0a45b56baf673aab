// Size-prefixed buffers, matrix blocks and region blocks.
#include "graphics/natives/Buffers.h"

#include <cstring>
#include <limits>

namespace tinelo {

namespace {

// Bytes 0 to 3 of the prefix hold the block's total size. Bytes 4 to 7 stay zero from the memset,
// and the payload handed out starts right after them.
constexpr uint32_t kPrefixBytes = 8;
constexpr uint32_t kMatrixBytes = sizeof(cairo_matrix_t);
constexpr uint32_t kRegionBlockBytes = kPrefixBytes + sizeof(pixman_region32_t);
// Fails the build where cairo's matrix or pixman's region has another size, since the 48-byte and
// 32-byte layouts and every size passed to sq_free depend on them.
static_assert(kMatrixBytes == 48 && kRegionBlockBytes == 32);

// Allocates a zeroed size-prefixed block of `size` bytes; answers its payload.
unsigned char* createSizedBlock(uint64_t size) {
    // Below 8 bytes there is no room for the prefix. Above 32 bits the size word could not hold
    // the total, so sq_free would later receive a wrong size.
    if (size < kPrefixBytes || size > std::numeric_limits<uint32_t>::max())
        return nullptr;
    auto* block = static_cast<unsigned char*>(sq_malloc(static_cast<SQUnsignedInteger>(size)));
    if (!block)
        return nullptr;
    // Clears the prefix's upper four bytes as well as the payload.
    std::memset(block, 0, size);
    const uint32_t sizeWord = static_cast<uint32_t>(size);
    std::memcpy(block, &sizeWord, sizeof sizeWord);
    // Every pointer later given to sizeWordOf or destroySizedBlock must be one this function
    // returned, since both step back 8 bytes to reach the size word.
    return block + kPrefixBytes;
}

uint32_t sizeWordOf(const void* payload) {
    uint32_t sizeWord = 0;
    std::memcpy(&sizeWord, static_cast<const unsigned char*>(payload) - kPrefixBytes,
                sizeof sizeWord);
    return sizeWord;
}

void destroySizedBlock(void* payload) {
    if (!payload)
        return;
    unsigned char* block = static_cast<unsigned char*>(payload) - kPrefixBytes;
    // The size word is read while the argument is evaluated, before sq_free runs. sq_free receives
    // the total size, prefix included.
    sq_free(block, sizeWordOf(payload));
}

// The address a pointer userdata's payload holds.
void* heldAddress(SQUserPointer payload) {
    void* address = nullptr;
    // memcpy reads the stored address without requiring the payload to be aligned for a pointer.
    std::memcpy(&address, payload, sizeof address);
    return address;
}

} // namespace

void* cairo_byteptr_create(int32_t n) {
    if (n < 0)
        return nullptr;
    // Adds the prefix in 64 bits. Even n = 2147483647 gives 2147483655, which is within 32 bits,
    // so here only a failing allocator returns null.
    return createSizedBlock(uint64_t{static_cast<uint32_t>(n)} + kPrefixBytes);
}

int32_t cairo_byteptr_size(const void* p) {
    // A block made for n = 5 has size word 13, which gives 5.
    return static_cast<int32_t>(sizeWordOf(p) - kPrefixBytes);
}

void cairo_byteptr_destroy(void* p) {
    destroySizedBlock(p);
}

SQInteger release_byteptr(SQUserPointer payload, SQInteger) {
    destroySizedBlock(heldAddress(payload));
    return 1;
}

double* cairo_doubleptr_create(int32_t n) {
    if (n < 0)
        return nullptr;
    // One extra double's worth of bytes is the prefix. n = 3 gives 32 bytes, while n = 2147483647
    // gives 2^34, which is over 32 bits and so answers null.
    const uint64_t size = (uint64_t{static_cast<uint32_t>(n)} + 1) * sizeof(double);
    return reinterpret_cast<double*>(createSizedBlock(size));
}

int32_t cairo_doubleptr_length(const double* p) {
    // Size word 32 gives 32 / 8 - 1 = 3.
    return static_cast<int32_t>(sizeWordOf(p) / sizeof(double) - 1);
}

void cairo_doubleptr_destroy(double* p) {
    destroySizedBlock(p);
}

SQInteger release_doubleptr(SQUserPointer payload, SQInteger) {
    destroySizedBlock(heldAddress(payload));
    return 1;
}

// A matrix block has no prefix, so sizeWordOf must never be used on it; it is freed with the fixed
// 48 bytes.
cairo_matrix_t* cairo_matrixptr_create() {
    void* block = sq_malloc(kMatrixBytes);
    if (block)
        std::memset(block, 0, kMatrixBytes);
    return static_cast<cairo_matrix_t*>(block);
}

void cairo_matrixptr_destroy(cairo_matrix_t* m) {
    if (m)
        sq_free(m, kMatrixBytes);
}

SQInteger release_matrixptr(SQUserPointer payload, SQInteger) {
    cairo_matrixptr_destroy(static_cast<cairo_matrix_t*>(heldAddress(payload)));
    return 1;
}

pixman_region32_t* createRegionBlock() {
    auto* region = reinterpret_cast<pixman_region32_t*>(createSizedBlock(kRegionBlockBytes));
    if (region)
        pixman_region32_init(region);
    return region;
}

void destroyRegionBlock(pixman_region32_t* region) {
    if (!region)
        return;
    // The region's own storage is released before the block holding it goes back to the allocator.
    pixman_region32_fini(region);
    destroySizedBlock(region);
}

SQInteger release_region(SQUserPointer payload, SQInteger) {
    destroyRegionBlock(static_cast<pixman_region32_t*>(heldAddress(payload)));
    return 1;
}

void pushBufferPointer(HSQUIRRELVM v, const void* payload) {
    pushPointer(v, payload, PointerKind::SizedBuffer);
}

int64_t knownLength(const PointerArg& arg) {
    if (!arg.address)
        return 0;
    switch (arg.kind) {
    // Computed in 64 bits. A doubleptr of 3 doubles has size word 32 and so designates 24 bytes.
    case PointerKind::SizedBuffer: return int64_t{sizeWordOf(arg.address)} - kPrefixBytes;
    case PointerKind::Matrix: return kMatrixBytes;
    case PointerKind::Region: return sizeof(pixman_region32_t);
    case PointerKind::Payload:
    case PointerKind::Pixels: return arg.payloadLength;
    case PointerKind::HeldAddress: return sizeof(void*);
    // Kinds without a known extent answer -1.
    default: return -1;
    }
}

} // namespace tinelo
