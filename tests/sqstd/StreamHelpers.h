// StreamHelpers.h: closure streams in memory and hand-built prototypes, for the stream tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "script/sqclosure.h"
#include "script/sqstring.h"
#include "script/squserdata.h"
#include "script/sqvm.h"

struct MemoryWriter {
    std::string bytes;
    static SQInteger Write(SQUserPointer up, SQUserPointer p, SQInteger n) {
        static_cast<MemoryWriter*>(up)->bytes.append(static_cast<const char*>(p), (size_t)n);
        return n;
    }
};

// Delivers at most what is left; -1 once nothing is left. Records every call's size.
struct MemoryReader {
    explicit MemoryReader(const std::string& b) : bytes(b) {}
    const std::string& bytes;
    size_t pos = 0;
    std::vector<SQInteger> calls;
    static SQInteger Read(SQUserPointer up, SQUserPointer p, SQInteger n) {
        auto* r = static_cast<MemoryReader*>(up);
        r->calls.push_back(n);
        if (r->pos >= r->bytes.size())
            return -1;
        size_t k = std::min((size_t)n, r->bytes.size() - r->pos);
        std::memcpy(p, r->bytes.data() + r->pos, k);
        r->pos += k;
        return (SQInteger)k;
    }
};

// Writes the closure on top of the stack; on failure answers "ERROR: <message>".
inline std::string WriteTop(HSQUIRRELVM v) {
    MemoryWriter w;
    if (SQ_FAILED(sq_writeclosure(v, MemoryWriter::Write, &w))) {
        sq_getlasterror(v);
        const SQChar* s = "";
        sq_getstring(v, -1, &s);
        std::string e = std::string("ERROR: ") + s;
        sq_pop(v, 1);
        return e;
    }
    return w.bytes;
}

// Reads a stream; answers "" and leaves the closure on the stack, or the error text.
inline std::string ReadStream(HSQUIRRELVM v, const std::string& bytes,
                              MemoryReader* reader = nullptr) {
    MemoryReader local(bytes);
    MemoryReader& r = reader ? *reader : local;
    if (SQ_SUCCEEDED(sq_readclosure(v, MemoryReader::Read, &r)))
        return "";
    sq_getlasterror(v);
    const SQChar* s = "";
    sq_getstring(v, -1, &s);
    std::string e = s;
    sq_pop(v, 1);
    return e;
}

inline SQObjectPtr Str(HSQUIRRELVM v, const std::string& s) {
    return SQObjectPtr(SQString::Create(_ss(v), s.data(), (SQInteger)s.size()));
}

inline SQObjectPtr Userdata(HSQUIRRELVM v, const std::string& bytes) {
    SQUserData* ud = SQUserData::Create(_ss(v), (SQInteger)bytes.size());
    if (!bytes.empty())
        std::memcpy(ud->_val, bytes.data(), bytes.size());
    return SQObjectPtr(ud);
}

// The smallest valid function: `this` only, one RETURN of null.
inline SQObjectPtr MinimalProto(HSQUIRRELVM v, const char* name) {
    SQObjectPtr holder(SQFunctionProto::Create());
    SQFunctionProto& p = *_funcproto(holder);
    p._sourcename = Str(v, "t");
    if (name)
        p._name = Str(v, name);
    p._parameters.push_back(Str(v, "this"));
    p._instructions.push_back(SQInstruction(OP_RETURN, 0xFF, 0, 0, 0));
    p._stacksize = 1;
    return holder;
}

inline void PushClosureOver(HSQUIRRELVM v, const SQObjectPtr& proto) {
    v->Push(SQObjectPtr(SQClosure::Create(_ss(v), _funcproto(proto))));
}

// A hand-built main function with one literal of each stored type and an anonymous generator.
inline SQObjectPtr SmallTree(HSQUIRRELVM v) {
    SQObjectPtr main = MinimalProto(v, "main");
    SQFunctionProto& p = *_funcproto(main);
    p._literals = {Str(v, "ab"), SQObjectPtr((SQInteger)7), SQObjectPtr(1.5f), SQObjectPtr(),
                   Userdata(v, std::string("\x00\xFF", 2))};
    SQLocalVarInfo lv;
    lv._name = Str(v, "this");
    lv._end_op = 1;
    p._localvarinfos.push_back(lv);
    p._lineinfos.push_back(SQLineInfo{3, 0});
    p._instructions = {SQInstruction(OP_LOAD, 1, 0, 0, 0), SQInstruction(OP_RETURN, 1, 1, 0, 0)};
    p._stacksize = 2;
    p._varparams = true;
    SQObjectPtr nested = MinimalProto(v, nullptr);
    _funcproto(nested)->_bgenerator = true;
    p._functions.push_back(nested);
    return main;
}

inline std::string U32(uint32_t x) {
    return std::string(reinterpret_cast<const char*>(&x), 4);
}
