// ImageBlitter: puts 32-bit 0x00RRGGBB images into one window. Through a shared-memory segment
// when the server offers one (the pixels cross no socket), else through XPutImage straight from
// the caller's memory; a window whose visual is not 24-bit true colour gets converted pixels.
#pragma once

#include <cstdint>
#include <vector>

struct _XDisplay;
struct _XImage;

namespace tinelo::x11 {

class ImageBlitter {
public:
    ImageBlitter(_XDisplay* display, unsigned long window);
    ~ImageBlitter();
    ImageBlitter(const ImageBlitter&) = delete;
    ImageBlitter& operator=(const ImageBlitter&) = delete;

    void put(const std::uint32_t* pixels, int width, int height, int strideBytes);
    // The server has finished reading the shared segment (its completion event arrived).
    void completed() { pending = false; }
    int completionEventType() const { return completionType; }
    bool usesSharedMemory() const { return shmImage != nullptr; }

private:
    bool makeSharedImage(int width, int height);
    void dropSharedImage();
    void putConverted(const std::uint32_t* pixels, int width, int height, int strideBytes);

    _XDisplay* display;
    unsigned long window;
    void* gc = nullptr;
    void* visual = nullptr;
    int depth = 0;
    bool directLayout = false;
    bool shmAvailable = false;
    int completionType = -1;
    _XImage* shmImage = nullptr;
    void* shmInfo = nullptr;
    bool pending = false;
    std::vector<char> converted;
};

} // namespace tinelo::x11
