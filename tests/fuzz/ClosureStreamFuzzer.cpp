// libFuzzer target for sq_readclosure: any input is either refused with an error or yields a
// closure that writes back to a stream which reads again. Accepted code whose run time is
// bounded by its length (no calls, no backward jumps, nothing that can reach a metamethod) is
// also run, so that the load checks are tried against the VM itself.
// Built by the fuzz build (tools/fuzz.sh); the ordinary build replays its seeds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/include/squirrel.h"
#include "script/sqclosure.h"
#include "script/sqvm.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

SQInteger Read(SQUserPointer up, SQUserPointer dst, SQInteger n) {
    auto* in = static_cast<Input*>(up);
    if (n <= 0)
        std::abort(); // the reader never asks for nothing
    if (in->pos >= in->size)
        return -1;
    size_t k = std::min((size_t)n, in->size - in->pos);
    std::memcpy(dst, in->data + in->pos, k);
    in->pos += k;
    return (SQInteger)k;
}

SQInteger Write(SQUserPointer up, SQUserPointer src, SQInteger n) {
    static_cast<std::string*>(up)->append(static_cast<const char*>(src), (size_t)n);
    return n;
}

// True when running the tree cannot loop or recurse: every instruction runs at most once per
// closure made, and without classes or delegates no metamethod can call script code.
bool RunsInBoundedTime(const SQFunctionProto& p) {
    const SQInteger n = (SQInteger)p._instructions.size();
    for (SQInteger pc = 0; pc < n; pc++) {
        const SQInstruction& in = p._instructions[pc];
        switch (in.op) {
        case OP_CALL:
        case OP_TAILCALL:
        case OP_DELEGATE:
        case OP_CLASS:
        case OP_NEWSLOTA: return false;
        case OP_JMP:
        case OP_JNZ:
        case OP_JZ:
        case OP_AND:
        case OP_OR:
        case OP_PUSHTRAP:
        case OP_FOREACH:
            if (in._arg1 < 0)
                return false;
            break;
        case OP_POSTFOREACH:
            if (in._arg1 < 1)
                return false;
            break;
        default: break;
        }
    }
    for (auto& f : p._functions)
        if (!RunsInBoundedTime(*_funcproto(f)))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HSQUIRRELVM v = sq_open(1024);
    const SQInteger top = sq_gettop(v);
    Input in{data, size, 0};
    if (SQ_SUCCEEDED(sq_readclosure(v, Read, &in))) {
        std::string again;
        if (SQ_FAILED(sq_writeclosure(v, Write, &again)))
            std::abort();
        // The written form of an accepted stream reads again and writes back unchanged (only the
        // flags word's ignored bits may differ from the input).
        if (again.size() != in.pos)
            std::abort();
        Input second{reinterpret_cast<const uint8_t*>(again.data()), again.size(), 0};
        if (SQ_FAILED(sq_readclosure(v, Read, &second)) || second.pos != again.size())
            std::abort();
        std::string third;
        if (SQ_FAILED(sq_writeclosure(v, Write, &third)) || third != again)
            std::abort();
        if (RunsInBoundedTime(*_closure(stack_get(v, -1))->proto())) {
            // A fresh VM, so that what one input leaves in the root table cannot affect the next.
            HSQUIRRELVM runner = sq_open(1024);
            Input copy{reinterpret_cast<const uint8_t*>(again.data()), again.size(), 0};
            if (SQ_FAILED(sq_readclosure(runner, Read, &copy)))
                std::abort();
            sq_pushroottable(runner);
            sq_call(runner, 1, SQFalse, SQFalse); // may fail with an error; must not misbehave
            sq_close(runner);
        }
    }
    sq_settop(v, top);
    return 0;
}
