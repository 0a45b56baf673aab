// StateBlob records: exact bytes written, records read in order, and a table of
// corrupt streams that must be refused whole without reading past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "plugin/StateBlob.h"

using namespace tinelo;

namespace {

using Bytes = std::vector<uint8_t>;

// Lowest byte first: the header 0x81000008 becomes 08 00 00 81.
void appendWord(Bytes& b, uint32_t w) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(w >> (8 * i)));
}
// Zeros fill the text up to padded bytes; a text that long or longer gets no NUL and is cut.
void appendText(Bytes& b, const char* text, size_t padded) {
    size_t n = std::strlen(text);
    for (size_t i = 0; i < padded; ++i)
        b.push_back(i < n ? uint8_t(text[i]) : 0);
}
// 0.5f goes out as 00 00 00 3F, and 1.0f as 00 00 80 3F.
void appendFloat(Bytes& b, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    appendWord(b, w);
}
void appendRaw(Bytes& b, std::initializer_list<uint8_t> bytes) {
    b.insert(b.end(), bytes);
}

// A header word with type byte 0x81 and the body length in its low bits, then the zero-padded key,
// then the float; "q" gives 0x81000008.
Bytes paramRecord(const char* key, float value) {
    Bytes b;
    // The next multiple of four above the key length, so there is always at least one NUL: "q"
    // gives 4 and "dgain" gives 8.
    size_t padded = (std::strlen(key) + 4) & ~size_t(3);
    appendWord(b, 0x81000000u | uint32_t(padded + 4));
    appendText(b, key, padded);
    appendFloat(b, value);
    return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Every accepted stream here closes with this word; without it the stream is refused.
Bytes endWord() {
    Bytes b;
    appendWord(b, kStateEndWord);
    return b;
}

// Chunk bytes are copied because readExact frees the buffer they point into before the checks run.
struct Recorder : StateRecordHandler {
    std::vector<std::pair<std::string, float>> params;
    std::vector<std::pair<std::string, Bytes>> chunks;
    void onParam(const char* key, float value) override { params.emplace_back(key, value); }
    void onChunk(const char* name, const uint8_t* data, int32_t size) override {
        chunks.emplace_back(name, Bytes(data, data + size));
    }
};

// The stream is copied into a buffer of exactly its size, so the address
// sanitizer catches any read past the end.
int32_t readExact(const Bytes& stream, Recorder& recorder) {
    // An empty stream still gets a one-byte buffer, so a real pointer goes in with size 0.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[stream.size() ? stream.size() : 1]);
    if (!stream.empty())
        std::memcpy(exact.get(), stream.data(), stream.size());
    // Returns the bytes consumed through the end word, or 0 when the stream is refused.
    return stateRead(exact.get(), int32_t(stream.size()), recorder);
}

TEST(StateWriter, WritesTheDocumentedBytes) {
    Bytes buffer(64, 0xEE);
    StateWriter writer(buffer.data());
    writer.writeParam("q", 0.5f);
    writer.writeParam("dgain", 1.0f);
    writer.writeEnd();
    // 12 for "q" (header, 4 key bytes, float), 16 for "dgain" (8 key bytes), and 4 for the end
    // word.
    ASSERT_EQ(12 + 16 + 4, writer.length());
    Bytes expected = {0x08, 0x00, 0x00, 0x81, 'q',  0,    0,    0,    0x00, 0x00, 0x00,
                      0x3F, 0x0C, 0x00, 0x00, 0x81, 'd',  'g',  'a',  'i',  'n',  0,
                      0,    0,    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(expected, Bytes(buffer.begin(), buffer.begin() + writer.length()));
    // The 0xEE just past the length shows that nothing beyond it is written.
    EXPECT_EQ(0xEE, buffer[writer.length()]);

    // With a null buffer the writer only counts, which gives the size to allocate.
    StateWriter measure(nullptr);
    measure.writeParam("q", 0.5f);
    measure.writeParam("dgain", 1.0f);
    measure.writeEnd();
    EXPECT_EQ(writer.length(), measure.length());
}

TEST(StateWriter, ChunkIsNotPadded) {
    Bytes buffer(32, 0xEE);
    StateWriter writer(buffer.data());
    const uint8_t data[3] = {1, 2, 3};
    // Header 11 is "abcd" padded to 8 plus 3 unpadded data bytes, 15 bytes in all.
    writer.writeChunk("abcd", data, 3);
    EXPECT_EQ(4 + 8 + 3, writer.length());
    Bytes expected = {11, 0, 0, 0x82, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(expected, Bytes(buffer.begin(), buffer.begin() + 15));
}

TEST(StateReader, ReadsRecordsInOrderAndSkipsUnknownTypes) {
    Bytes unknown;
    // Type byte 0x83 with a 9-byte body: it is stepped over by its length, with no callback.
    appendWord(unknown, 0x83000009u);
    appendRaw(unknown, {9, 9, 9, 9, 9, 9, 9, 9, 9});
    // The record after the 9-byte body starts at an odd offset.
    Bytes stream =
        join({paramRecord("rel1", 0.25f), unknown, paramRecord("#7", 0.125f), endWord()});
    Recorder r;
    EXPECT_EQ(int32_t(stream.size()), readExact(stream, r));
    ASSERT_EQ(2u, r.params.size());
    EXPECT_EQ("rel1", r.params[0].first);
    EXPECT_EQ(0.25f, r.params[0].second);
    EXPECT_EQ("#7", r.params[1].first);
    EXPECT_EQ(0.125f, r.params[1].second);
}

TEST(StateReader, ReadsUnalignedRecordsAfterAChunk) {
    Bytes buffer(128);
    StateWriter writer(buffer.data());
    const uint8_t data[5] = {10, 20, 30, 40, 50};
    writer.writeParam("room", 1.0f);
    // "room" takes 16 bytes and this chunk 4 + 4 + 5 = 13, so the next parameter starts at offset
    // 29.
    writer.writeChunk("ext", data, 5);
    writer.writeParam("roomsize", 0.75f);
    writer.writeEnd();
    buffer.resize(size_t(writer.length()));
    buffer.push_back(0x55); // bytes after the end word are not consumed

    Recorder r;
    // The result is the writer's length, one byte short of the buffer.
    EXPECT_EQ(writer.length(), readExact(buffer, r));
    ASSERT_EQ(2u, r.params.size());
    EXPECT_EQ("roomsize", r.params[1].first);
    EXPECT_EQ(0.75f, r.params[1].second);
    ASSERT_EQ(1u, r.chunks.size());
    EXPECT_EQ("ext", r.chunks[0].first);
    EXPECT_EQ(Bytes(data, data + 5), r.chunks[0].second);
}

TEST(StateReader, EndWordAloneIsAnEmptyState) {
    Recorder r;
    EXPECT_EQ(4, readExact(endWord(), r));
    EXPECT_TRUE(r.params.empty());
}

// Only '#' followed by decimal digits alone gives an index. No digits, a sign, another character,
// a number too large, a missing '#' or null each give -1.
TEST(StateReader, IndexKeys) {
    EXPECT_EQ(7, stateIndexKey("#7"));
    EXPECT_EQ(12, stateIndexKey("#12"));
    EXPECT_EQ(-1, stateIndexKey("#"));
    EXPECT_EQ(-1, stateIndexKey("#x"));
    EXPECT_EQ(-1, stateIndexKey("#-1"));
    EXPECT_EQ(-1, stateIndexKey("#99999999999"));
    EXPECT_EQ(-1, stateIndexKey("7"));
    EXPECT_EQ(-1, stateIndexKey(nullptr));
}

struct CorruptCase {
    const char* what;
    Bytes stream;
};

std::vector<CorruptCase> corruptStreams() {
    Bytes good = paramRecord("freq", 0.5f);
    // The good record, then only three of the end word's four bytes.
    Bytes cutHeader = good;
    appendRaw(cutHeader, {0x00, 0x00, 0x80});
    Bytes bodyPastEnd;
    // Claims 16 body bytes where only 4 bytes and the end word follow.
    appendWord(bodyPastEnd, 0x83000010u);
    appendRaw(bodyPastEnd, {1, 2, 3, 4});
    Bytes shortParam; // body of 3 bytes cannot hold a float
    appendWord(shortParam, 0x81000003u);
    appendRaw(shortParam, {'q', 0, 0});
    Bytes floatOnly; // 4 bytes: a float and no key
    appendWord(floatOnly, 0x81000004u);
    appendFloat(floatOnly, 1.0f);
    Bytes keyWithoutNul; // NUL only inside the float
    appendWord(keyWithoutNul, 0x81000008u);
    appendRaw(keyWithoutNul, {'r', 'o', 'o', 'm', 0, 0, 0, 0});
    Bytes chunkNameWithoutNul;
    appendWord(chunkNameWithoutNul, 0x82000004u);
    appendRaw(chunkNameWithoutNul, {'a', 'b', 'c', 'd'});
    Bytes chunkNegativeData; // name padded to 8 bytes in a body of 5
    appendWord(chunkNegativeData, 0x82000005u);
    appendRaw(chunkNegativeData, {'a', 'b', 'c', 'd', 0});
    Bytes maxLength;
    // The largest length 24 bits hold, 16777215, with only 4 body bytes behind it.
    appendWord(maxLength, 0x81FFFFFFu);
    appendRaw(maxLength, {'q', 0, 0, 0});

    return {
        {"empty", {}},
        {"three bytes", {0x00, 0x00, 0x00}},
        {"no end word", good},
        {"end word cut short", cutHeader},
        {"body runs past the end", join({bodyPastEnd, endWord()})},
        {"parameter body shorter than its float", join({shortParam, endWord()})},
        {"parameter body without key", join({floatOnly, endWord()})},
        {"key without NUL", join({keyWithoutNul, endWord()})},
        {"chunk name without NUL", join({chunkNameWithoutNul, endWord()})},
        {"chunk data length negative", join({chunkNegativeData, endWord()})},
        {"largest body length", join({maxLength, endWord()})},
        {"good record then garbage", join({good, Bytes{0x01, 0x02}})},
    };
}

TEST(StateReader, RefusesCorruptStreamsWhole) {
    for (const CorruptCase& c : corruptStreams()) {
        // A good record first shows that nothing is applied from a refused stream.
        Bytes stream = join({paramRecord("rel2", 0.75f), c.stream});
        Recorder r;
        // Refused whole: the result is 0 and there is no callback, not even for the good record
        // ahead of the fault.
        EXPECT_EQ(0, readExact(stream, r)) << c.what;
        EXPECT_TRUE(r.params.empty()) << c.what;
        EXPECT_TRUE(r.chunks.empty()) << c.what;
        // stateMeasure refuses the same streams, read here from the vector rather than the
        // exact-size copy.
        EXPECT_EQ(0, stateMeasure(stream.data(), int32_t(stream.size()))) << c.what;
    }
}

TEST(StateReader, RefusesNullAndNegativeSizes) {
    Recorder r;
    Bytes end = endWord();
    // Null data, a negative size and size 0 each give 0; the last two point at a valid end word.
    EXPECT_EQ(0, stateRead(nullptr, 4, r));
    EXPECT_EQ(0, stateRead(end.data(), -4, r));
    EXPECT_EQ(0, stateRead(end.data(), 0, r));
}

} // namespace
