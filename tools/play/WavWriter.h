// A stereo WAV file written block by block (libsndfile).
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

namespace tinelo {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or truncates) path as 24-bit stereo WAV. False with a message on failure.
    bool open(const std::string& path, std::int32_t sampleRate, std::string& error);
    // Appends frames of two separate channel buffers.
    bool write(const float* left, const float* right, std::int32_t frames, std::string& error);
    // Finishes the file; false when the last writes could not be completed.
    bool close(std::string& error);

private:
    SNDFILE* file = nullptr;
    float interleaved[2 * 4096];
};

} // namespace tinelo
