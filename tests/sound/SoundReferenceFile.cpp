// The stored form of a sound reference: a gzip stream of little-endian fields.
#include <zlib.h>

#include "tests/sound/SoundReference.h"

namespace tinelo::test {
namespace {

// Written without its terminating zero, and checked by the reader before any field.
constexpr char kMagic[] = "TINELO-SOUND-2";

// Little-endian: the lowest byte first.
void put(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 255u));
}

void put(std::string& out, std::int16_t value) {
    out.push_back(char(std::uint16_t(value) & 255u));
    out.push_back(char(std::uint16_t(value) >> 8));
}

// A cursor over the decompressed bytes. Once a read runs short, ok stays false and that read
// yields 0 or an empty vector, so the caller checks ok once at the end.
struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
    bool ok = true;

    std::uint32_t word() {
        // Compared as the bytes remaining, since at never passes size, so no sum can overflow.
        if (bytes.size() - at < 4) {
            ok = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (int k = 3; k >= 0; --k)
            value = value << 8 | std::uint8_t(bytes[at + std::size_t(k)]);
        at += 4;
        return value;
    }
    std::vector<std::int16_t> halves(std::size_t count) {
        std::vector<std::int16_t> values;
        // Counts come from the file, so the length is checked before any value is pushed.
        if ((bytes.size() - at) / 2 < count) {
            ok = false;
            return values;
        }
        for (std::size_t k = 0; k < count; ++k, at += 2)
            values.push_back(
                std::int16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8));
        return values;
    }
    std::vector<std::int32_t> words(std::size_t count) {
        std::vector<std::int32_t> values;
        if ((bytes.size() - at) / 4 < count) {
            ok = false;
            return values;
        }
        // Cannot fail here: the check above already covered every count word.
        for (std::size_t k = 0; k < count; ++k)
            values.push_back(std::int32_t(word()));
        return values;
    }
};

} // namespace

bool operator==(const SoundReference& a, const SoundReference& b) {
    return a.sampleRate == b.sampleRate && a.frames == b.frames &&
           a.windowFrames == b.windowFrames && a.levels == b.levels &&
           a.sumsPerWindow == b.sumsPerWindow && a.sums == b.sums;
}

bool writeSoundReference(const SoundReference& reference, const std::string& path) {
    std::string bytes(kMagic, sizeof kMagic - 1);
    put(bytes, reference.sampleRate);
    put(bytes, reference.frames);
    put(bytes, reference.windowFrames);
    put(bytes, std::uint32_t(reference.levels.size()));
    for (std::int16_t level : reference.levels)
        put(bytes, level);
    put(bytes, reference.sumsPerWindow);
    put(bytes, std::uint32_t(reference.sums.size()));
    // Negative sums are stored as the same 32 bits, unsigned.
    for (std::int32_t sum : reference.sums)
        put(bytes, std::uint32_t(sum));
    gzFile file = gzopen(path.c_str(), "wb9");
    if (!file)
        return false;
    const bool written = gzwrite(file, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
    // gzclose can still fail while writing buffered data, so both it and gzwrite must succeed.
    return gzclose(file) == Z_OK && written;
}

bool readSoundReference(const std::string& path, SoundReference& reference) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string bytes;
    char buffer[65536];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, std::size_t(n));
    // gzread returns 0 at the end of the stream and a negative value on an error.
    const bool complete = n == 0;
    gzclose(file);
    if (!complete || bytes.compare(0, sizeof kMagic - 1, kMagic) != 0)
        return false;

    Reader in{bytes, sizeof kMagic - 1};
    SoundReference read;
    read.sampleRate = in.word();
    read.frames = in.word();
    read.windowFrames = in.word();
    // The count word is read first, as the call's argument.
    read.levels = in.halves(in.word());
    read.sumsPerWindow = in.word();
    read.sums = in.words(in.word());
    // Trailing bytes fail the read just as missing ones do.
    if (!in.ok || in.at != bytes.size())
        return false;
    // Only a complete read replaces reference; on failure it is left as it was.
    reference = std::move(read);
    return true;
}

} // namespace tinelo::test
