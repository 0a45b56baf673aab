// StateBlob writer and bounds-checked reader. Byte order is explicit so that a
// state saved on one machine loads on any other.
#include "plugin/StateBlob.h"

#include <cstring>

namespace tinelo {

namespace {

uint32_t loadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float loadFloat(const uint8_t* p) {
    uint32_t bits = loadWord(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t roundUpToWord(int32_t n) {
    return (n + 3) & ~3;
}

// Length of the NUL-terminated text at the start of a field of limit bytes,
// or -1 when the field holds no NUL.
int32_t boundedTextLength(const uint8_t* field, int32_t limit) {
    if (limit <= 0)
        return -1;
    const void* nul = std::memchr(field, 0, static_cast<size_t>(limit));
    return nul ? static_cast<int32_t>(static_cast<const uint8_t*>(nul) - field) : -1;
}

// One record as found in a stream; for param and chunk records the text field is
// known to be terminated inside the body.
struct Record {
    uint32_t type;
    const uint8_t* body;
    int32_t length;
};

// Walks the stream. visit(record) is called for each record before the end word;
// answers the bytes through the end word, or 0 on the first malformed record.
template <typename Visit>
int32_t walkStream(const void* src, int32_t size, Visit&& visit) {
    if (src == nullptr || size < 4)
        return 0;
    const uint8_t* base = static_cast<const uint8_t*>(src);
    int64_t pos = 0;
    while (true) {
        if (size - pos < 4)
            return 0; // no end word
        uint32_t header = loadWord(base + pos);
        pos += 4;
        if (header == kStateEndWord)
            return static_cast<int32_t>(pos);
        Record record{header >> 24, base + pos, static_cast<int32_t>(header & kStateMaxBodyLength)};
        if (record.length > size - pos)
            return 0; // body runs past the stream
        if (record.type == kStateTypeParam) {
            // The key must end before the float that closes the body.
            if (record.length < 4 || boundedTextLength(record.body, record.length - 4) < 0)
                return 0;
        } else if (record.type == kStateTypeChunk) {
            int32_t nameLength = boundedTextLength(record.body, record.length);
            if (nameLength < 0 || roundUpToWord(nameLength + 1) > record.length)
                return 0;
        }
        visit(record);
        pos += record.length;
    }
}

} // namespace

int32_t statePaddedTextLength(const char* text) {
    size_t length = text ? strnlen(text, kStateKeyCapacity - 1) : 0;
    return roundUpToWord(static_cast<int32_t>(length) + 1);
}

// ---- writer -----------------------------------------------------------------

void StateWriter::putWord(uint32_t word) {
    if (cursor_) {
        cursor_[0] = uint8_t(word);
        cursor_[1] = uint8_t(word >> 8);
        cursor_[2] = uint8_t(word >> 16);
        cursor_[3] = uint8_t(word >> 24);
        cursor_ += 4;
    }
    length_ += 4;
}

void StateWriter::putBytes(const void* bytes, int32_t count) {
    if (cursor_ && count > 0) {
        std::memcpy(cursor_, bytes, static_cast<size_t>(count));
        cursor_ += count;
    }
    length_ += count;
}

void StateWriter::skip(int32_t bytes) {
    if (cursor_)
        cursor_ += bytes;
    length_ += bytes;
}

void StateWriter::writeParam(const char* key, float value) {
    // A cleared buffer supplies the NUL padding.
    char field[kStateKeyCapacity] = {};
    if (key)
        std::strncpy(field, key, kStateKeyCapacity - 1);
    int32_t padded = statePaddedTextLength(field);
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putWord(kStateTypeParam << 24 | uint32_t(padded + 4));
    putBytes(field, padded);
    putWord(bits);
}

void StateWriter::writeChunk(const char* name, const void* data, int32_t size) {
    char field[kStateKeyCapacity] = {};
    if (name)
        std::strncpy(field, name, kStateKeyCapacity - 1);
    int32_t padded = statePaddedTextLength(field);
    if (size < 0 || data == nullptr)
        size = 0;
    putWord(kStateTypeChunk << 24 | ((uint32_t(padded) + uint32_t(size)) & kStateMaxBodyLength));
    putBytes(field, padded);
    putBytes(data, size);
}

void StateWriter::writeEnd() {
    putWord(kStateEndWord);
}

// ---- reader -----------------------------------------------------------------

int32_t stateMeasure(const void* src, int32_t size) {
    return walkStream(src, size, [](const Record&) {});
}

int32_t stateRead(const void* src, int32_t size, StateRecordHandler& handler) {
    // Check everything first, so a corrupt stream changes nothing at all.
    int32_t consumed = stateMeasure(src, size);
    if (consumed == 0)
        return 0;
    walkStream(src, consumed, [&handler](const Record& record) {
        const char* text = reinterpret_cast<const char*>(record.body);
        if (record.type == kStateTypeParam) {
            handler.onParam(text, loadFloat(record.body + record.length - 4));
        } else if (record.type == kStateTypeChunk) {
            int32_t padded = roundUpToWord(static_cast<int32_t>(std::strlen(text)) + 1);
            handler.onChunk(text, record.body + padded, record.length - padded);
        }
    });
    return consumed;
}

int32_t stateIndexKey(const char* key) {
    if (key == nullptr || key[0] != '#')
        return -1;
    const char* p = key + 1;
    if (*p < '0' || *p > '9')
        return -1;
    int64_t index = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        index = index * 10 + (*p - '0');
        if (index > INT32_MAX)
            return -1;
    }
    return static_cast<int32_t>(index);
}

} // namespace tinelo
