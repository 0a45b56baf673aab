// libFuzzer target for the script compiler (what `sq` and the GUI VM compile source with): any
// source text is refused with a compile error or compiles to a closure, which writes to the
// closure stream, reads again and writes back the same bytes. The first byte chooses whether
// line information is emitted. Compiled code is not run: a script may loop for ever.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/include/squirrel.h"

namespace {

struct Reader {
    const std::string* bytes;
    size_t pos;
};

SQInteger readStream(SQUserPointer up, SQUserPointer dst, SQInteger n) {
    auto* in = static_cast<Reader*>(up);
    if (in->pos >= in->bytes->size())
        return -1;
    const size_t k = std::min(static_cast<size_t>(n), in->bytes->size() - in->pos);
    std::memcpy(dst, in->bytes->data() + in->pos, k);
    in->pos += k;
    return static_cast<SQInteger>(k);
}

SQInteger writeStream(SQUserPointer up, SQUserPointer src, SQInteger n) {
    static_cast<std::string*>(up)->append(static_cast<const char*>(src), static_cast<size_t>(n));
    return n;
}

void ignoreCompileError(HSQUIRRELVM, const SQChar*, const SQChar*, SQInteger, SQInteger) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1u << 16)
        return 0;
    static HSQUIRRELVM v = [] {
        HSQUIRRELVM vm = sq_open(1024);
        sq_setcompilererrorhandler(vm, ignoreCompileError);
        return vm;
    }();
    const SQInteger top = sq_gettop(v);
    sq_enabledebuginfo(v, data[0] & 1 ? SQTrue : SQFalse);
    const auto* source = reinterpret_cast<const SQChar*>(data + 1);
    if (SQ_SUCCEEDED(
            sq_compilebuffer(v, source, static_cast<SQInteger>(size - 1), "fuzz", SQTrue))) {
        std::string stream;
        if (SQ_FAILED(sq_writeclosure(v, writeStream, &stream)))
            std::abort();
        Reader reader{&stream, 0};
        if (SQ_FAILED(sq_readclosure(v, readStream, &reader)) || reader.pos != stream.size())
            std::abort(); // what the compiler makes the stream must carry
        std::string again;
        if (SQ_FAILED(sq_writeclosure(v, writeStream, &again)) || again != stream)
            std::abort();
    }
    sq_settop(v, top);
    return 0;
}
