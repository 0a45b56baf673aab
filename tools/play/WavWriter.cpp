// Stereo WAV output through libsndfile.
#include "tools/play/WavWriter.h"

#include <sndfile.h>

#include <algorithm>

namespace tinelo {

namespace {

constexpr std::int64_t kBytesPerFrame = 2 * 3; // stereo, 24 bits
// A WAV file's RIFF size counts everything after its first 8 bytes in 32 bits; keep
// clear of the limit by more than any header libsndfile writes.
constexpr std::int64_t kLargestWavData = 0xFFFFFFFFll - 4096;

// One line naming the file and why it could not be written. libsndfile words what the system
// said as "System error : <the system's words>."; the system's words are all a user needs.
std::string cannotWrite(const std::string& path, const char* why) {
    std::string reason = why;
    const std::string systemError = "System error : ";
    if (reason.compare(0, systemError.size(), systemError) == 0) {
        reason.erase(0, systemError.size());
        if (!reason.empty() && reason.back() == '.')
            reason.pop_back();
    }
    return "cannot write " + path + ": " + reason;
}

} // namespace

bool WavWriter::needsRf64(std::int64_t frames) {
    return frames * kBytesPerFrame > kLargestWavData;
}

WavWriter::~WavWriter() {
    if (file)
        sf_close(file);
}

bool WavWriter::open(const std::string& path, std::int32_t sampleRate, std::int64_t plannedFrames,
                     std::string& error) {
    filePath = path;
    rf64 = needsRf64(plannedFrames);
    framesWritten = 0;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_24;
    file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = cannotWrite(path, sf_strerror(nullptr));
        return false;
    }
    // Out-of-range samples clip instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool WavWriter::write(const float* left, const float* right, std::int32_t frames,
                      std::string& error) {
    if (!rf64 && needsRf64(framesWritten + frames)) {
        error = "the rendering is longer than a WAV file can hold";
        return false;
    }
    constexpr std::int32_t kChunk =
        static_cast<std::int32_t>(sizeof interleaved / sizeof(float) / 2);
    for (std::int32_t done = 0; done < frames;) {
        const std::int32_t n = std::min(kChunk, frames - done);
        for (std::int32_t i = 0; i < n; ++i) {
            interleaved[2 * i] = left[done + i];
            interleaved[2 * i + 1] = right[done + i];
        }
        if (sf_writef_float(file, interleaved, n) != n) {
            error = cannotWrite(filePath, sf_strerror(file));
            return false;
        }
        done += n;
    }
    framesWritten += frames;
    return true;
}

bool WavWriter::close(std::string& error) {
    if (!file)
        return true;
    const int status = sf_close(file);
    file = nullptr;
    if (status != 0) {
        error = cannotWrite(filePath, sf_error_number(status));
        return false;
    }
    return true;
}

} // namespace tinelo
