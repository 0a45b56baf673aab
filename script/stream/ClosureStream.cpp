// ClosureStream.cpp: writer and reader of the compact closure stream, and the two C API
// entries sq_writeclosure / sq_readclosure.
#include "script/stream/ClosureStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/sqapi_aux.h"
#include "script/sqclosure.h"
#include "script/sqstring.h"
#include "script/squserdata.h"
#include "script/sqvm.h"
#include "script/stream/ProtoVerifier.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the stream stores host words as little-endian");
static_assert(sizeof(SQLineInfo) == 8 && sizeof(SQInteger) == 4 && sizeof(SQFloat) == 4,
              "line records, default parameters and numbers are stored as raw 4-byte words");

namespace sqstream {
namespace {

// A read of more than this many bytes is split into pieces, and the destination grows piece
// by piece: a corrupt count then costs at most one piece of memory before the stream runs dry.
constexpr uint32_t kReadPiece = 64 * 1024;
// Nested prototypes deeper than this are refused: each level is a recursion of the reader,
// the verifier and the VM's closure creation.
constexpr int kMaxNesting = 200;

// Always returns false, so callers can write `return Fail(...)` inside boolean chains while the
// VM's last error holds the message.
bool Fail(HSQUIRRELVM v, const char* message) {
    sq_throwerror(v, message);
    return false;
}

// ---- writing -------------------------------------------------------------------------------

struct Writer {
    HSQUIRRELVM v;
    SQUserPointer up;
    SQWRITEFUNC write;

    // A zero length never reaches the callback, so empty vectors whose data() may be null are
    // passed safely; any short write becomes kWriteFailure.
    bool Bytes(const void* p, size_t n) {
        if (n == 0)
            return true;
        if (write(up, const_cast<void*>(p), (SQInteger)n) != (SQInteger)n)
            return Fail(v, kWriteFailure);
        return true;
    }
    // Written in host order, which the static_assert pins to little-endian.
    bool U32(uint32_t x) { return Bytes(&x, 4); }
};

// Emits a type word and then the payload; ReadObj must accept exactly this layout.
bool WriteObj(Writer& w, const SQObject& o) {
    switch (sqtype(o)) {
    case OT_NULL: return w.U32(OT_NULL);
    case OT_INTEGER: return w.U32(OT_INTEGER) && w.Bytes(&o._unVal.nInteger, 4);
    case OT_FLOAT: return w.U32(OT_FLOAT) && w.Bytes(&o._unVal.fFloat, 4);
    case OT_STRING:
        return w.U32(OT_STRING) && w.U32((uint32_t)_string(o)->_len) &&
               w.Bytes(_string(o)->_val, _string(o)->_len);
    case OT_USERDATA:
        // Only the payload: type tag, delegate and release hook have no stored form.
        return w.U32(OT_USERDATA) && w.U32((uint32_t)_userdata(o)->_size) &&
               w.Bytes(_userdata(o)->_val, _userdata(o)->_size);
    default: {
        // IdType2Name may give null, and then the message says "unknown".
        const char* name = IdType2Name(sqtype(o));
        std::string msg = std::string("cannot serialize a ") + (name ? name : "unknown");
        return Fail(w.v, msg.c_str());
    }
    }
}

// The order of every field here must match LoadTree step for step; a nested prototype is written
// in full before its parent's stack size and flags.
bool SaveTree(Writer& w, const SQFunctionProto& p) {
    if (!WriteObj(w, p._sourcename) || !WriteObj(w, p._name))
        return false;
    // One 32-byte block; LoadTree reads it back as c[0]..c[7] in this same order.
    const uint32_t counts[8] = {(uint32_t)p._literals.size(),     (uint32_t)p._parameters.size(),
                                (uint32_t)p._outervalues.size(),  (uint32_t)p._localvarinfos.size(),
                                (uint32_t)p._lineinfos.size(),    (uint32_t)p._defaultparams.size(),
                                (uint32_t)p._instructions.size(), (uint32_t)p._functions.size()};
    if (!w.Bytes(counts, sizeof counts))
        return false;
    for (auto& l : p._literals)
        if (!WriteObj(w, l))
            return false;
    for (auto& n : p._parameters)
        if (!WriteObj(w, n))
            return false;
    for (auto& ov : p._outervalues) {
        if (!w.U32((uint32_t)ov._type) || !WriteObj(w, ov._src) || !WriteObj(w, ov._name))
            return false;
    }
    for (auto& lv : p._localvarinfos) {
        if (!WriteObj(w, lv._name) || !w.U32(lv._pos) || !w.U32(lv._start_op) || !w.U32(lv._end_op))
            return false;
    }
    // Line records, default parameters and instructions go out as raw memory, for example three
    // instructions as 24 bytes.
    if (!w.Bytes(p._lineinfos.data(), p._lineinfos.size() * sizeof(SQLineInfo)))
        return false;
    if (!w.Bytes(p._defaultparams.data(), p._defaultparams.size() * sizeof(SQInteger)))
        return false;
    if (!w.Bytes(p._instructions.data(), p._instructions.size() * sizeof(SQInstruction)))
        return false;
    // Depth-first: each nested prototype is written recursively at its parent's position in the
    // stream.
    for (auto& f : p._functions) {
        if (sqtype(f) != OT_FUNCPROTO)
            return WriteObj(w, f); // reports "cannot serialize a ..."
        if (!SaveTree(w, *_funcproto(f)))
            return false;
    }
    // A generator that also takes variable arguments stores 3; LoadTree reads bit 1 and bit 0
    // back.
    const uint32_t flags = (p._bgenerator ? 2u : 0u) | (p._varparams ? 1u : 0u);
    return w.U32((uint32_t)p._stacksize) && w.U32(flags);
}

// ---- reading -------------------------------------------------------------------------------

struct Reader {
    HSQUIRRELVM v;
    SQUserPointer up;
    SQREADFUNC read;

    // A short read, for example a stream that ends early, becomes kReadFailure.
    bool Bytes(void* p, size_t n) {
        if (n == 0)
            return true;
        if (read(up, p, (SQInteger)n) != (SQInteger)n)
            return Fail(v, kReadFailure);
        return true;
    }
    bool U32(uint32_t& x) { return Bytes(&x, 4); }

    // Reads count elements of T as one block, growing `out` only as the bytes arrive.
    template <typename T>
    bool Block(std::vector<T>& out, uint32_t count) {
        // Computed in 64 bits, so a forged count of 0xFFFFFFFF with 8-byte elements cannot wrap.
        const uint64_t total = (uint64_t)count * sizeof(T);
        if (total <= kReadPiece) {
            out.resize(count);
            return Bytes(out.data(), (size_t)total);
        }
        // For 8-byte instructions this gives 65536 / 8 = 8192 per piece, so a count of 20000 is
        // read as 8192, 8192 and 3616.
        const uint32_t perPiece = kReadPiece / sizeof(T);
        // Earlier contents are dropped, because the loop below resizes from `done`.
        out.clear();
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = std::min(perPiece, count - done);
            // The vector grows only by the piece about to be read, so a stream that runs dry
            // leaves at most one unused piece allocated.
            out.resize(done + n);
            if (!Bytes(out.data() + done, (size_t)n * sizeof(T)))
                return false;
            done += n;
        }
        return true;
    }
};

bool ReadObj(Reader& r, SQObjectPtr& o) {
    uint32_t type;
    if (!r.U32(type))
        return false;
    switch (type) {
    case OT_NULL: o.Null(); return true;
    case OT_INTEGER: {
        SQInteger i;
        if (!r.Bytes(&i, 4))
            return false;
        o = i;
        return true;
    }
    case OT_FLOAT: {
        SQFloat f;
        if (!r.Bytes(&f, 4))
            return false;
        o = f;
        return true;
    }
    case OT_STRING:
    case OT_USERDATA: {
        uint32_t len;
        if (!r.U32(len))
            return false;
        // A larger length cannot be held in the 4-byte signed SQInteger used for sizes.
        if (len > 0x7FFFFFFFu)
            return Fail(r.v, kCorrupted); // beyond the VM's sizes
        SQSharedState* ss = _ss(r.v);
        const SQChar* bytes = nullptr;
        std::vector<SQChar> big;
        // Small payloads use the VM scratchpad, which is read into and consumed at once; larger
        // ones grow piece by piece in `big`.
        if (len <= kReadPiece) {
            // A zero length asks for no scratchpad, so `bytes` stays null; the two branches below
            // handle that case.
            SQChar* pad = len ? sq_getscratchpad(r.v, (SQInteger)len) : nullptr;
            if (!r.Bytes(pad, len))
                return false;
            bytes = pad;
        } else {
            if (!r.Block(big, len))
                return false;
            bytes = big.data();
        }
        if (type == OT_STRING) {
            o = SQObjectPtr(SQString::Create(ss, bytes ? bytes : "", (SQInteger)len));
        } else {
            SQUserData* ud = SQUserData::Create(ss, (SQInteger)len);
            // Skipped for an empty payload, when `bytes` is null.
            if (len)
                std::memcpy(ud->_val, bytes, len);
            o = SQObjectPtr(ud);
        }
        return true;
    }
    default: break;
    }
    // A known type without stored form is named; a word that names no type at all is corruption.
    static const SQObjectType kNamed[] = {
        OT_BOOL,        OT_TABLE,  OT_ARRAY,     OT_CLOSURE, OT_NATIVECLOSURE, OT_GENERATOR,
        OT_USERPOINTER, OT_THREAD, OT_FUNCPROTO, OT_CLASS,   OT_INSTANCE,      OT_WEAKREF};
    // A known type without stored form gets the same message WriteObj gives.
    for (SQObjectType t : kNamed) {
        if ((uint32_t)t == type) {
            std::string msg = std::string("cannot serialize a ") + IdType2Name(t);
            return Fail(r.v, msg.c_str());
        }
    }
    return Fail(r.v, kCorrupted);
}

// `depth` is 0 for the main prototype, so the main one plus 200 nested levels load, and level 201
// fails.
bool LoadTree(Reader& r, SQObjectPtr& out, int depth) {
    if (depth > kMaxNesting)
        return Fail(r.v, kCorrupted);
    SQObjectPtr holder(SQFunctionProto::Create()); // releases the partial prototype on failure
    SQFunctionProto& p = *_funcproto(holder);
    if (!ReadObj(r, p._sourcename) || !ReadObj(r, p._name))
        return false;
    uint32_t c[8];
    if (!r.Bytes(c, sizeof c))
        return false;
    const uint32_t nliterals = c[0], nparams = c[1], nouters = c[2], nlocals = c[3], nlines = c[4],
                   ndefaults = c[5], ninstructions = c[6], nfunctions = c[7];
    // Element-wise arrays grow as elements arrive (each element costs stream bytes), so their
    // counts need no limit of their own.
    for (uint32_t i = 0; i < nliterals; i++) {
        SQObjectPtr o;
        if (!ReadObj(r, o))
            return false;
        p._literals.push_back(o);
    }
    for (uint32_t i = 0; i < nparams; i++) {
        SQObjectPtr o;
        if (!ReadObj(r, o))
            return false;
        p._parameters.push_back(o);
    }
    for (uint32_t i = 0; i < nouters; i++) {
        uint32_t kind;
        SQOuterVar ov;
        if (!r.U32(kind) || !ReadObj(r, ov._src) || !ReadObj(r, ov._name))
            return false;
        // The kind is checked only after its two objects are read; any value above otOUTER is
        // refused.
        if (kind > otOUTER)
            return Fail(r.v, kCorrupted);
        ov._type = (SQOuterType)kind;
        p._outervalues.push_back(ov);
    }
    for (uint32_t i = 0; i < nlocals; i++) {
        SQLocalVarInfo lv;
        uint32_t f[3];
        if (!ReadObj(r, lv._name) || !r.Bytes(f, sizeof f))
            return false;
        lv._pos = f[0];
        lv._start_op = f[1];
        lv._end_op = f[2];
        p._localvarinfos.push_back(lv);
    }
    // The raw arrays go through Block, where a forged count would otherwise size a vector at once.
    if (!r.Block(p._lineinfos, nlines) || !r.Block(p._defaultparams, ndefaults) ||
        !r.Block(p._instructions, ninstructions)) {
        return false;
    }
    for (uint32_t i = 0; i < nfunctions; i++) {
        SQObjectPtr f;
        if (!LoadTree(r, f, depth + 1))
            return false;
        p._functions.push_back(f);
    }
    uint32_t tail[2];
    if (!r.Bytes(tail, sizeof tail))
        return false;
    // Values above 0x7FFFFFFF are clamped to 0x7FFFFFFF, so the cast to the 4-byte SQInteger stays
    // non-negative.
    p._stacksize = (SQInteger)(tail[0] > 0x7FFFFFFFu ? 0x7FFFFFFFu : tail[0]);
    p._bgenerator = (tail[1] & 2u) != 0;
    // Only bits 1 and 0 are read; any other flag bits are ignored.
    p._varparams = (tail[1] & 1u) != 0;
    // `out` is assigned only after a complete read, so a failed load leaves it untouched.
    out = holder;
    return true;
}

} // namespace

} // namespace sqstream

// Writes one object with no marker.
bool WriteObject(HSQUIRRELVM v, SQUserPointer up, SQWRITEFUNC write, SQObjectPtr& o) {
    sqstream::Writer w{v, up, write};
    return sqstream::WriteObj(w, o);
}

bool ReadObject(HSQUIRRELVM v, SQUserPointer up, SQREADFUNC read, SQObjectPtr& o) {
    sqstream::Reader r{v, up, read};
    return sqstream::ReadObj(r, o);
}

// The marker is not written here; sq_writeclosure writes it before calling this.
bool SQFunctionProto::Save(SQVM* v, SQUserPointer up, SQWRITEFUNC write) {
    sqstream::Writer w{v, up, write};
    return sqstream::SaveTree(w, *this);
}

// The loaded tree is not verified here; SQClosure::Load runs VerifyMainProto before any closure is
// made.
bool SQFunctionProto::Load(SQVM* v, SQUserPointer up, SQREADFUNC read, SQObjectPtr& ret) {
    sqstream::Reader r{v, up, read};
    return sqstream::LoadTree(r, ret, 0);
}

bool SQClosure::Save(SQVM* v, SQUserPointer up, SQWRITEFUNC write) {
    // Only the prototype tree is written; the closure's outer values and environment are not part
    // of the stream.
    return proto()->Save(v, up, write);
}

// Reads a main prototype and makes a closure over it (no outer values, no environment); a
// prototype that fails the load checks never becomes a closure.
bool SQClosure::Load(SQVM* v, SQUserPointer up, SQREADFUNC read, SQObjectPtr& ret) {
    SQObjectPtr proto;
    if (!SQFunctionProto::Load(v, up, read, proto))
        return false;
    // The verifier's reason string is dropped, and the error is always the generic kCorrupted
    // text.
    if (sqstream::VerifyMainProto(*_funcproto(proto)) != nullptr) {
        sq_throwerror(v, sqstream::kCorrupted);
        return false;
    }
    ret = SQObjectPtr(SQClosure::Create(_ss(v), _funcproto(proto)));
    return true;
}

SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC writef, SQUserPointer up) {
    if (sq_gettop(v) < 1)
        return sq_throwerror(v, "not enough params in the stack");
    SQObjectPtr* o = nullptr;
    // Returns an error when the top of the stack is not a closure.
    SQ_GETSAFE_OBJ(v, -1, OT_CLOSURE, o);
    const SQObjectPtr closure = *o; // the write function may run code that moves the stack
    const unsigned short marker = sqstream::kMarker;
    // A short marker write reports kIoError rather than the write-failure text.
    if (writef(up, (SQUserPointer)&marker, 2) != 2)
        return sq_throwerror(v, sqstream::kIoError);
    // Save has already set the last error, so only the result code is returned here.
    if (!_closure(closure)->Save(v, up, writef))
        return SQ_ERROR;
    return SQ_OK;
}

SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC readf, SQUserPointer up) {
    unsigned short marker = 0;
    if (readf(up, &marker, 2) != 2)
        return sq_throwerror(v, sqstream::kIoError);
    // The marker is checked before any prototype byte is read.
    if (marker != sqstream::kMarker)
        return sq_throwerror(v, sqstream::kInvalidStream);
    SQObjectPtr closure;
    if (!SQClosure::Load(v, up, readf, closure))
        return SQ_ERROR;
    // The closure is pushed only on success; after a failure nothing is added to the stack.
    v->Push(closure);
    return SQ_OK;
}
