// sqstdblob.cpp: the blob class (a growable memory stream with byte indexing) and the
// byte-order globals.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "script/stdlib/StdlibCommon.h"
#include "script/stdlib/StdlibErrors.h"
#include "script/stdlib/include/sqstdblob.h"
#include "script/stdlib/include/sqstdio.h"

namespace {

// A memory stream: writing past the end grows it; seeking never goes past the end.
class SQBlob : public SQStream {
public:
    SQBlob() = default;
    // Writes at the position and grows the buffer when the end passes Len: with Len 4, _ptr 2 and
    // size 5, end is 7, so the buffer grows to 7 zero-filled bytes before the copy. Answers 0 and
    // writes nothing when size is not positive or growth fails.
    SQInteger Write(void* buffer, SQInteger size) override {
        if (size <= 0)
            return 0;
        const int64_t end = (int64_t)_ptr + size;
        if (end > 0x7FFFFFFF)
            return 0; // beyond what a script integer can address
        if (end > Len() && !Grow((size_t)end))
            return 0;
        std::memcpy(_buf.data() + _ptr, buffer, (size_t)size);
        _ptr += size;
        return size;
    }
    // Copies at most what lies between the position and the end: with Len 10, _ptr 8 and size 5 it
    // reads 2 bytes; at the end it answers 0.
    SQInteger Read(void* buffer, SQInteger size) override {
        SQInteger n = size;
        if ((int64_t)_ptr + n > Len())
            n = Len() - _ptr;
        if (n <= 0)
            return 0;
        std::memcpy(buffer, _buf.data() + _ptr, (size_t)n);
        _ptr += n;
        return n;
    }
    // Sets the length, growing or truncating; a position beyond the new length is pulled back to
    // it, so later reads and writes stay inside the buffer.
    bool Resize(SQInteger n) {
        if (n < 0 || !Grow((size_t)n))
            return false;
        if (_ptr > n)
            _ptr = n;
        return true;
    }
    // Sizes the buffer (new bytes are zero); false when the memory is not there.
    bool Grow(size_t n) {
        try {
            _buf.resize(n, 0);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // Swaps the bytes of each whole 2-byte pair; with 5 bytes, pairs 0-1 and 2-3 swap and byte 4
    // stays where it is.
    void Swap2() {
        for (size_t i = 0; i + 1 < _buf.size(); i += 2)
            std::swap(_buf[i], _buf[i + 1]);
    }
    // Reverses each whole 4-byte group; the last Len mod 4 bytes are left in place.
    void Swap4() {
        for (size_t i = 0; i + 3 < _buf.size(); i += 4) {
            std::swap(_buf[i], _buf[i + 3]);
            std::swap(_buf[i + 1], _buf[i + 2]);
        }
    }
    SQInteger Seek(SQInteger offset, SQInteger origin) override {
        int64_t target; // 32-bit position plus offset must not overflow
        switch (origin) {
        case SQ_SEEK_SET: target = offset; break;
        case SQ_SEEK_CUR: target = (int64_t)_ptr + offset; break;
        case SQ_SEEK_END: target = (int64_t)Len() + offset; break;
        default: return -1;
        }
        // The end itself is a valid position (EOS is then true); a target outside 0..Len answers
        // -1 and leaves the position unchanged.
        if (target < 0 || target > Len())
            return -1;
        _ptr = (SQInteger)target;
        return 0;
    }
    bool IsValid() override { return true; }
    bool EOS() override { return _ptr == Len(); }
    SQInteger Flush() override { return 0; }
    SQInteger Tell() override { return _ptr; }
    SQInteger Len() override { return (SQInteger)_buf.size(); }
    unsigned char* Buffer() { return _buf.data(); }

private:
    // The vector's size is the blob's length, and _ptr stays within 0 to that size.
    std::vector<unsigned char> _buf;
    SQInteger _ptr = 0;
};

// Release hook: the VM calls it when the instance is freed, deleting the SQBlob set by the
// constructor or by _cloned.
SQInteger blob_release(SQUserPointer p, SQInteger) {
    delete static_cast<SQBlob*>(p);
    return 1;
}

// Binds self to the blob behind the instance at stack index 1, or throws from the calling function
// when index 1 is not an instance carrying the blob type tag.
#define SETUP_BLOB(v)                                                                           \
    SQBlob* self = nullptr;                                                                     \
    if (SQ_FAILED(sq_getinstanceup(v, 1, (SQUserPointer*)&self, SQSTD_BLOB_TYPE_TAG)) || !self) \
        return sq_throwerror(v, sqstderror::kInvalidTypeTag);

SQInteger blob_constructor(HSQUIRRELVM v) {
    // The size is optional and defaults to 0; Resize zero-fills new bytes, so blob(4) starts as
    // four zero bytes.
    SQInteger size = 0;
    if (sq_gettop(v) >= 2)
        sq_getinteger(v, 2, &size);
    if (size < 0)
        return sq_throwerror(v, "cannot create blob with negative size");
    SQBlob* b = new SQBlob();
    if (!b->Resize(size)) {
        delete b;
        return sq_throwerror(v, sqstderror::kCannotCreateBlob);
    }
    // On each failure the new SQBlob is deleted here, because only a successful sq_setinstanceup
    // followed by the release hook hands it to the instance.
    if (SQ_FAILED(sq_setinstanceup(v, 1, b))) {
        delete b;
        return sq_throwerror(v, sqstderror::kCannotCreateBlob);
    }
    sq_setreleasehook(v, 1, blob_release);
    return 0;
}

SQInteger blob_resize(HSQUIRRELVM v) {
    SETUP_BLOB(v);
    SQInteger size;
    sq_getinteger(v, 2, &size);
    if (!self->Resize(size))
        return sq_throwerror(v, "resize failed");
    return 0;
}

SQInteger blob_swap2(HSQUIRRELVM v) {
    SETUP_BLOB(v);
    self->Swap2();
    return 0;
}

SQInteger blob_swap4(HSQUIRRELVM v) {
    SETUP_BLOB(v);
    self->Swap4();
    return 0;
}

SQInteger blob__set(HSQUIRRELVM v) {
    SETUP_BLOB(v);
    SQInteger idx, val;
    sq_getinteger(v, 2, &idx);
    sq_getinteger(v, 3, &val);
    // Only existing bytes can be set, so indexing never grows the blob. The stored byte is the low
    // 8 bits: 300 stores 44 and -1 stores 255.
    if (idx < 0 || idx >= self->Len())
        return sq_throwerror(v, sqstderror::kIndexOutOfRange);
    self->Buffer()[idx] = (unsigned char)val;
    // Answers the assigned value itself as the result of the set.
    sq_push(v, 3);
    return 1;
}

SQInteger blob__get(HSQUIRRELVM v) {
    SETUP_BLOB(v);
    SQInteger idx;
    sq_getinteger(v, 2, &idx);
    if (idx < 0 || idx >= self->Len())
        return sq_throwerror(v, sqstderror::kIndexOutOfRange);
    // Bytes come back unsigned, from 0 to 255.
    sq_pushinteger(v, self->Buffer()[idx]);
    return 1;
}

// Iteration protocol for foreach: a null argument asks for the first index, an index asks for the
// next one, and null ends the loop. For a 3-byte blob: null gives 0, 0 gives 1, 1 gives 2, 2 gives
// null.
SQInteger blob__nexti(HSQUIRRELVM v) {
    SETUP_BLOB(v);
    if (sq_gettype(v, 2) == OT_NULL) {
        // An empty blob has no first byte: end the iteration at once.
        if (self->Len() > 0)
            sq_pushinteger(v, 0);
        else
            sq_pushnull(v);
        return 1;
    }
    SQInteger idx;
    if (SQ_SUCCEEDED(sq_getinteger(v, 2, &idx))) {
        if (idx + 1 < self->Len())
            sq_pushinteger(v, idx + 1);
        else
            sq_pushnull(v);
        return 1;
    }
    return sq_throwerror(v, "internal error (_nexti) wrong argument type");
}

SQInteger blob__typeof(HSQUIRRELVM v) {
    sq_pushstring(v, "blob", -1);
    return 1;
}

// Runs for clone with the new instance at index 1 and the original at 2; the bytes are copied into
// a fresh SQBlob whose position starts at 0, not at the original's position.
SQInteger blob__cloned(HSQUIRRELVM v) {
    SQBlob* other = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 2, (SQUserPointer*)&other, SQSTD_BLOB_TYPE_TAG)) || !other)
        return SQ_ERROR;
    SQBlob* copy = new SQBlob();
    if (!copy->Resize(other->Len())) {
        delete copy;
        return sq_throwerror(v, sqstderror::kCannotCreateBlob);
    }
    if (other->Len())
        std::memcpy(copy->Buffer(), other->Buffer(), (size_t)other->Len());
    if (SQ_FAILED(sq_setinstanceup(v, 1, copy))) {
        delete copy;
        return SQ_ERROR;
    }
    sq_setreleasehook(v, 1, blob_release);
    return 0;
}

// Each count includes this, a negative count means at least that many arguments, and the mask
// checks types by position (x an instance, n a number, . any value).
const SQRegFunction blob_methods[] = {{"constructor", blob_constructor, -1, "xn"},
                                      {"resize", blob_resize, 2, "xn"},
                                      {"swap2", blob_swap2, 1, "x"},
                                      {"swap4", blob_swap4, 1, "x"},
                                      {"_set", blob__set, 3, "xnn"},
                                      {"_get", blob__get, 2, "xn"},
                                      {"_typeof", blob__typeof, 1, "x"},
                                      {"_nexti", blob__nexti, 2, "x"},
                                      {"_cloned", blob__cloned, 2, "xx"},
                                      {nullptr, nullptr, 0, nullptr}};

// ---- globals -------------------------------------------------------------------------------

SQInteger g_blob_casti2f(HSQUIRRELVM v) {
    SQInteger i;
    sq_getinteger(v, 2, &i);
    SQFloat f;
    // Copies raw bits, so the result is the float whose bit pattern the integer holds, not the
    // integer's numeric value.
    std::memcpy(&f, &i, sizeof f);
    sq_pushfloat(v, f);
    return 1;
}

SQInteger g_blob_castf2i(HSQUIRRELVM v) {
    SQFloat f;
    sq_getfloat(v, 2, &f);
    SQInteger i;
    std::memcpy(&i, &f, sizeof i);
    sq_pushinteger(v, i);
    return 1;
}

SQInteger g_blob_swap2(HSQUIRRELVM v) {
    SQInteger i;
    sq_getinteger(v, 2, &i);
    // Swaps the bytes of the low 16 bits and sign-extends the result: 0x1234 gives 0x3412, and
    // 0x00FF gives 0xFF00, which reads as -256.
    unsigned short s = (unsigned short)i;
    s = (unsigned short)((s >> 8) | (s << 8));
    sq_pushinteger(v, (short)s);
    return 1;
}

SQInteger g_blob_swap4(HSQUIRRELVM v) {
    SQInteger i;
    sq_getinteger(v, 2, &i);
    // Reverses the bytes of the low 32 bits: 0x11223344 gives 0x44332211.
    sq_pushinteger(v, (SQInteger)__builtin_bswap32((unsigned int)i));
    return 1;
}

SQInteger g_blob_swapfloat(HSQUIRRELVM v) {
    SQFloat f;
    sq_getfloat(v, 2, &f);
    unsigned int bits;
    // Reverses the byte order of the float's 32-bit pattern, for values stored in the other byte
    // order.
    std::memcpy(&bits, &f, sizeof bits);
    bits = __builtin_bswap32(bits);
    std::memcpy(&f, &bits, sizeof f);
    sq_pushfloat(v, f);
    return 1;
}

const SQRegFunction blob_globals[] = {
    {"casti2f", g_blob_casti2f, 2, ".n"},     {"castf2i", g_blob_castf2i, 2, ".n"},
    {"swap2", g_blob_swap2, 2, ".n"},         {"swap4", g_blob_swap4, 2, ".n"},
    {"swapfloat", g_blob_swapfloat, 2, ".n"}, {nullptr, nullptr, 0, nullptr}};

} // namespace

// Hands out the blob's byte storage; the pointer is invalidated when the blob later grows or is
// resized, since the vector may then move its storage.
SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr) {
    SQBlob* blob = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, (SQUserPointer*)&blob, SQSTD_BLOB_TYPE_TAG)) || !blob)
        return SQ_ERROR;
    *ptr = blob->Buffer();
    return SQ_OK;
}

// -1 marks a value that is not a blob.
SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx) {
    SQBlob* blob = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, (SQUserPointer*)&blob, SQSTD_BLOB_TYPE_TAG)) || !blob)
        return -1;
    return blob->Len();
}

// Builds a blob by calling the registered class with the root table as this and the size. On
// success the instance is left on top of the stack; on failure the stack is restored and null is
// returned.
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size) {
    SQInteger top = sq_gettop(v);
    if (!sqstd_push_registered_class(v, "std_blob"))
        return nullptr;
    sq_pushroottable(v);
    sq_pushinteger(v, size);
    if (SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse))) {
        sq_remove(v, -2); // the class
        SQBlob* blob = nullptr;
        if (SQ_SUCCEEDED(sq_getinstanceup(v, -1, (SQUserPointer*)&blob, SQSTD_BLOB_TYPE_TAG)) &&
            blob) {
            // A zero-length blob still answers a usable (never dereferenced) address.
            return blob->Len() ? (SQUserPointer)blob->Buffer() : (SQUserPointer)blob;
        }
    }
    sq_settop(v, top);
    return nullptr;
}

// Declares the stream class named blob; the registered name std_blob must match the name
// sqstd_createblob looks up.
SQRESULT sqstd_register_bloblib(HSQUIRRELVM v) {
    return sqstd_declare_stream(v, "blob", SQSTD_BLOB_TYPE_TAG, "std_blob", blob_methods,
                                blob_globals);
}
