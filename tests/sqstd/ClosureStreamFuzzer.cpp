// libFuzzer target for sq_readclosure: any input is either refused with an error or yields a
// closure that writes back to a stream which reads again. Built by tools/fuzz-closure-stream.sh.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/include/squirrel.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

SQInteger Read(SQUserPointer up, SQUserPointer dst, SQInteger n) {
  auto* in = static_cast<Input*>(up);
  if (n <= 0) std::abort();   // the reader never asks for nothing
  if (in->pos >= in->size) return -1;
  size_t k = std::min((size_t)n, in->size - in->pos);
  std::memcpy(dst, in->data + in->pos, k);
  in->pos += k;
  return (SQInteger)k;
}

SQInteger Write(SQUserPointer up, SQUserPointer src, SQInteger n) {
  static_cast<std::string*>(up)->append(static_cast<const char*>(src), (size_t)n);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HSQUIRRELVM v = sq_open(1024);
  const SQInteger top = sq_gettop(v);
  Input in{data, size, 0};
  if (SQ_SUCCEEDED(sq_readclosure(v, Read, &in))) {
    std::string again;
    if (SQ_FAILED(sq_writeclosure(v, Write, &again))) std::abort();
    // The written form of an accepted stream reads again and writes back unchanged (only the
    // flags word's ignored bits may differ from the input).
    if (again.size() != in.pos) std::abort();
    Input second{reinterpret_cast<const uint8_t*>(again.data()), again.size(), 0};
    if (SQ_FAILED(sq_readclosure(v, Read, &second)) || second.pos != again.size()) std::abort();
    std::string third;
    if (SQ_FAILED(sq_writeclosure(v, Write, &third)) || third != again) std::abort();
  }
  sq_settop(v, top);
  return 0;
}
