// Standard MIDI File input of tinelo-play: the file's bytes, then the reader.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/play/PlayEvents.h"
#include "tools/play/StandardMidiFile.h"

namespace tinelo {

namespace {

// Larger than any performance the reader would take (its event limit needs at most
// about 8 MB); anything bigger is not read into memory.
constexpr std::size_t kLargestMidiFile = 32u << 20;

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

bool readMidiFile(const std::string& path, std::vector<TimedEvent>& events, std::string& error) {
    events.clear();
    std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get())) {
        if (bytes.size() + got > kLargestMidiFile) {
            error = path + ": larger than 32 MB; not taken for a MIDI file";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (std::ferror(file.get())) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string problem;
    if (!readStandardMidiFile(bytes.data(), bytes.size(), events, problem)) {
        error = path + ": " + problem;
        return false;
    }
    return true;
}

} // namespace tinelo
