// sqstdstream.cpp: the `stream` class, the script face of SQStream shared by blob and file.
#include <cstring>
#include <vector>

#include "script/stdlib/StdlibCommon.h"
#include "script/stdlib/StdlibErrors.h"
#include "script/stdlib/include/sqstdblob.h"
#include "script/stdlib/include/sqstdio.h"

// Adds each entry of a table terminated by a null name as a native closure to the object at idx,
// with the entry's parameter count and type mask checked by the VM before the call. idx must be a
// negative stack index: the name and closure pushed above the target shift it by two, so -1
// becomes -3 at sq_newslot.
void sqstd_register_functions(HSQUIRRELVM v, SQInteger idx, const SQRegFunction* funcs,
                              SQBool bstatic) {
    for (; funcs->name; funcs++) {
        sq_pushstring(v, funcs->name, -1);
        sq_newclosure(v, funcs->f, 0);
        sq_setparamscheck(v, funcs->nparamscheck, funcs->typemask);
        sq_setnativeclosurename(v, -1, funcs->name);
        // sq_newslot pops the name and the closure, so the target is back at idx for the next
        // entry; bstatic decides whether each slot is created as static.
        sq_newslot(v, idx - 2, bstatic);
    }
}

// Leaves registry[reg_name] on top and returns true; when the key is absent the stack is put back
// to its height on entry and false is returned, so the caller must not pop anything.
bool sqstd_push_registered_class(HSQUIRRELVM v, const SQChar* reg_name) {
    SQInteger top = sq_gettop(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, reg_name, -1);
    if (SQ_FAILED(sq_rawget(v, -2))) {
        sq_settop(v, top);
        return false;
    }
    // Drops the registry table under the found value, so success adds exactly one slot to the
    // stack.
    sq_remove(v, -2);
    return true;
}

namespace {

// The stream under `this`, or a raised error.
#define SETUP_STREAM(v)                                                                           \
    SQStream* self = nullptr;                                                                     \
    if (SQ_FAILED(sq_getinstanceup(v, 1, (SQUserPointer*)&self, SQSTD_STREAM_TYPE_TAG)) || !self) \
        return sq_throwerror(v, sqstderror::kInvalidTypeTag);                                     \
    if (!self->IsValid())                                                                         \
        return sq_throwerror(v, "the stream is invalid");

// The requested size is clamped to [0, Len()], read into a temporary buffer, and only the bytes
// actually read are copied into a new blob. Reading 0 bytes, whether from a request of 0 or at end
// of data, raises an error instead of returning an empty blob.
SQInteger stream_readblob(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    SQInteger size;
    sq_getinteger(v, 2, &size);
    // Len() is the whole length, not what remains after Tell(), so Read may return fewer bytes
    // than size; for example, asking for 8 with 3 bytes left gives a 3-byte blob when Read returns
    // 3.
    if (size > self->Len())
        size = self->Len();
    if (size < 0)
        size = 0;
    std::vector<char> data((size_t)size);
    SQInteger res = size > 0 ? self->Read(data.data(), size) : 0;
    if (res <= 0)
        return sq_throwerror(v, "no data left to read");
    SQUserPointer blob = sqstd_createblob(v, res);
    if (!blob)
        return SQ_ERROR;
    std::memcpy(blob, data.data(), res);
    return 1;
}

// Succeeds only when all sizeof(T) bytes arrive; a partial read counts as failure. Bytes are taken
// in the host's byte order.
template <typename T>
bool ReadValue(SQStream* s, T& out) {
    return s->Read(&out, sizeof(T)) == (SQInteger)sizeof(T);
}

// The format argument is a character code: 'l' and 'i' read 32 bits, 's'/'w' 16 bits
// signed/unsigned, 'c'/'b' 8 bits signed/unsigned, and 'f'/'d' a 4- or 8-byte float.
SQInteger stream_readn(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    SQInteger format;
    sq_getinteger(v, 2, &format);
    switch (format) {
    case 'l':
    case 'i': {
        SQInt32 i;
        if (!ReadValue(self, i))
            return sq_throwerror(v, sqstderror::kIoError);
        sq_pushinteger(v, i);
        break;
    }
    case 's': {
        short s;
        if (!ReadValue(self, s))
            return sq_throwerror(v, sqstderror::kIoError);
        sq_pushinteger(v, s);
        break;
    }
    case 'w': {
        unsigned short w;
        if (!ReadValue(self, w))
            return sq_throwerror(v, sqstderror::kIoError);
        sq_pushinteger(v, w);
        break;
    }
    case 'c': {
        signed char c;
        if (!ReadValue(self, c))
            return sq_throwerror(v, sqstderror::kIoError);
        sq_pushinteger(v, c);
        break;
    }
    case 'b': {
        unsigned char b;
        if (!ReadValue(self, b))
            return sq_throwerror(v, sqstderror::kIoError);
        sq_pushinteger(v, b);
        break;
    }
    case 'f': {
        float f;
        if (!ReadValue(self, f))
            return sq_throwerror(v, sqstderror::kIoError);
        sq_pushfloat(v, f);
        break;
    }
    case 'd': {
        double d;
        if (!ReadValue(self, d))
            return sq_throwerror(v, sqstderror::kIoError);
        sq_pushfloat(v, (SQFloat)d);
        break;
    }
    default: return sq_throwerror(v, sqstderror::kInvalidFormat);
    }
    return 1;
}

// Writes the entire content of the blob at argument 2 and returns its size; a short write raises
// an I/O error.
SQInteger stream_writeblob(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    SQUserPointer data;
    if (SQ_FAILED(sqstd_getblob(v, 2, &data)))
        return sq_throwerror(v, "invalid parameter");
    SQInteger size = sqstd_getblobsize(v, 2);
    if (self->Write(data, size) != size)
        return sq_throwerror(v, sqstderror::kIoError);
    sq_pushinteger(v, size);
    return 1;
}

// Returns 0, so the script call yields no value, or the error result from sq_throwerror when fewer
// than sizeof(T) bytes are written.
template <typename T>
SQInteger WriteValue(HSQUIRRELVM v, SQStream* s, T value) {
    if (s->Write(&value, sizeof(T)) != (SQInteger)sizeof(T))
        return sq_throwerror(v, sqstderror::kIoError);
    return 0;
}

// Unlike readn, the value comes first and the format code second. Integers are narrowed by the C++
// cast, so writing 300 with 'b' stores 44.
SQInteger stream_writen(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    SQInteger format, i;
    SQFloat f;
    sq_getinteger(v, 3, &format);
    switch (format) {
    case 'l':
    case 'i': sq_getinteger(v, 2, &i); return WriteValue(v, self, (SQInt32)i);
    case 's': sq_getinteger(v, 2, &i); return WriteValue(v, self, (short)i);
    case 'w': sq_getinteger(v, 2, &i); return WriteValue(v, self, (unsigned short)i);
    case 'c': sq_getinteger(v, 2, &i); return WriteValue(v, self, (signed char)i);
    case 'b': sq_getinteger(v, 2, &i); return WriteValue(v, self, (unsigned char)i);
    case 'f': sq_getfloat(v, 2, &f); return WriteValue(v, self, (float)f);
    case 'd': sq_getfloat(v, 2, &f); return WriteValue(v, self, (double)f);
    default: return sq_throwerror(v, sqstderror::kInvalidFormat);
    }
}

// Origin codes are 'b' (start), 'e' (end) and 'c' (current); without a third argument the offset
// is taken from the start. The result of SQStream::Seek is returned as is.
SQInteger stream_seek(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    SQInteger offset, origin = SQ_SEEK_SET;
    sq_getinteger(v, 2, &offset);
    // The stack holds this, the offset and, when given, the origin, so a top above 2 means an
    // origin was passed.
    if (sq_gettop(v) > 2) {
        SQInteger t;
        sq_getinteger(v, 3, &t);
        switch (t) {
        case 'b': origin = SQ_SEEK_SET; break;
        case 'e': origin = SQ_SEEK_END; break;
        case 'c': origin = SQ_SEEK_CUR; break;
        default: return sq_throwerror(v, "invalid origin");
        }
    }
    sq_pushinteger(v, self->Seek(offset, origin));
    return 1;
}

SQInteger stream_tell(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    sq_pushinteger(v, self->Tell());
    return 1;
}

SQInteger stream_len(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    sq_pushinteger(v, self->Len());
    return 1;
}

// A false result from Flush() is reported as 1 and any other result as null.
SQInteger stream_flush(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    if (!self->Flush())
        sq_pushinteger(v, 1);
    else
        sq_pushnull(v);
    return 1;
}

// 1 at end of stream, null otherwise, so a script can test the result directly.
SQInteger stream_eos(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    if (self->EOS())
        sq_pushinteger(v, 1);
    else
        sq_pushnull(v);
    return 1;
}

// A negative count means at least that many arguments, which lets seek take an optional origin.
// 'x' requires an instance and 'n' a number.
const SQRegFunction stream_methods[] = {{"readblob", stream_readblob, 2, "xn"},
                                        {"readn", stream_readn, 2, "xn"},
                                        {"writeblob", stream_writeblob, -2, "xx"},
                                        {"writen", stream_writen, 3, "xnn"},
                                        {"seek", stream_seek, -2, "xnn"},
                                        {"tell", stream_tell, 1, "x"},
                                        {"len", stream_len, 1, "x"},
                                        {"eos", stream_eos, 1, "x"},
                                        {"flush", stream_flush, 1, "x"},
                                        {nullptr, nullptr, 0, nullptr}};

// Creates the `stream` base class once per VM: in the registry as std_stream and in the root
// table as `stream`.
void InitStreamClass(HSQUIRRELVM v) {
    SQInteger top = sq_gettop(v);
    // Already created for this VM: the lookup pushed the class, so the stack is reset before
    // returning.
    if (sqstd_push_registered_class(v, "std_stream")) {
        sq_settop(v, top);
        return;
    }
    sq_pushregistrytable(v);
    sq_pushstring(v, "std_stream", -1);
    sq_newclass(v, SQFalse);
    // sq_getinstanceup in SETUP_STREAM checks this tag, which also lets instances of classes
    // derived from this one pass.
    sq_settypetag(v, -1, SQSTD_STREAM_TYPE_TAG);
    sqstd_register_functions(v, -1, stream_methods);
    // The stack is registry, name, class, so -3 is the registry. sq_newslot pops the name and the
    // class.
    sq_newslot(v, -3, SQFalse);
    sq_pushroottable(v);
    sq_pushstring(v, "stream", -1);
    // The class was popped into the registry, so it is fetched again to be stored in the root
    // table.
    sqstd_push_registered_class(v, "std_stream");
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
}

} // namespace

// The table at the top of the stack receives the class under name and the optional globals. The
// class derives from the shared stream class, so InitStreamClass must run first.
SQRESULT sqstd_declare_stream(HSQUIRRELVM v, const SQChar* name, SQUserPointer typetag,
                              const SQChar* reg_name, const SQRegFunction* methods,
                              const SQRegFunction* globals) {
    if (sq_gettype(v, -1) != OT_TABLE)
        return sq_throwerror(v, "table expected");
    SQInteger top = sq_gettop(v);
    InitStreamClass(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, reg_name, -1);
    // sq_newclass with SQTrue pops this base from the stack.
    sqstd_push_registered_class(v, "std_stream");
    sq_newclass(v, SQTrue);
    sq_settypetag(v, -1, typetag);
    sqstd_register_functions(v, -1, methods);
    sq_newslot(v, -3, SQFalse); // registry[reg_name]
    sq_settop(v, top);

    // Stack is back to the caller's table at the top, so after the name and class are pushed it
    // sits at -3.
    sq_pushstring(v, name, -1);
    sqstd_push_registered_class(v, reg_name);
    sq_newslot(v, -3, SQFalse);
    if (globals)
        sqstd_register_functions(v, -1, globals);
    sq_settop(v, top);
    return SQ_OK;
}
