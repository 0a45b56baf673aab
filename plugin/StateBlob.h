// StateBlob: the instrument's state as little-endian 32-bit tagged records.
//
//   header word  = type << 24 | body length L (0..0xFFFFFF), then L bytes of body
//   0x81 param   body = key, NUL, NUL padding to a multiple of 4, float value (last 4 bytes)
//   0x82 chunk   body = name, NUL, NUL padding to a multiple of 4, data (not padded)
//   other types  skipped by readers
//   0x80000000   end word, no body; every stream closes with it
//
// Chunk data is not padded, so a record after a chunk may start at any byte.
#pragma once

#include <cstdint>

namespace tinelo {

constexpr uint32_t kStateEndWord = 0x80000000u;
constexpr uint32_t kStateTypeParam = 0x81;
constexpr uint32_t kStateTypeChunk = 0x82;
constexpr uint32_t kStateMaxBodyLength = 0xFFFFFF;
// A key (with its NUL) or chunk name is written from a buffer of this size.
constexpr int32_t kStateKeyCapacity = 256;

// Length of a key or name field: text, NUL, padding to a multiple of 4.
int32_t statePaddedTextLength(const char* text);

// Writes records one after another; with a NULL destination it only measures,
// so the same calls size a buffer and then fill it.
class StateWriter {
public:
    explicit StateWriter(void* dest) : cursor_(static_cast<uint8_t*>(dest)) {}

    // Keys are cut to kStateKeyCapacity - 1 bytes.
    void writeParam(const char* key, float value);
    void writeChunk(const char* name, const void* data, int32_t size);
    void writeEnd();
    // Bytes written (or measured) so far.
    int32_t length() const { return length_; }
    // Where the next record goes; NULL when only measuring.
    void* cursor() const { return cursor_; }
    // Accounts for bytes another writer put at cursor().
    void skip(int32_t bytes);

private:
    void putWord(uint32_t word);
    void putBytes(const void* bytes, int32_t count);

    uint8_t* cursor_;
    int32_t length_ = 0;
};

// What a reader hands on, record by record, after the whole stream has been checked.
class StateRecordHandler {
public:
    virtual ~StateRecordHandler() = default;
    // key is NUL-terminated inside the record.
    virtual void onParam(const char* key, float value) = 0;
    // name is NUL-terminated; data holds size bytes (size >= 0).
    virtual void onChunk(const char* name, const uint8_t* data, int32_t size) = 0;
};

// Checks the stream of size bytes at src: every record lies inside it, every
// parameter body holds a terminated key and its float, every chunk a terminated
// name within its body, and the end word follows. Answers the bytes up to and
// including the end word, or 0 when the stream is malformed (or src is NULL).
// Never reads a byte outside src..src+size.
int32_t stateMeasure(const void* src, int32_t size);

// Checks the stream as stateMeasure does and, only when it is well-formed, hands
// every parameter and chunk record to handler in stream order. A malformed
// stream is refused whole: the handler sees nothing and the answer is 0.
int32_t stateRead(const void* src, int32_t size, StateRecordHandler& handler);

// The index in a key of the form "#<decimal>", or -1 when key is not of that form.
int32_t stateIndexKey(const char* key);

} // namespace tinelo
