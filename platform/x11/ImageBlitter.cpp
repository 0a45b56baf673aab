#include "platform/x11/ImageBlitter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/x11/Connections.h"
#include "platform/x11/ErrorTrap.h"

namespace tinelo::x11 {

namespace {

GC asGc(void* gc) {
    return static_cast<GC>(gc);
}

// Whether images of 0x00RRGGBB words go to this visual unchanged.
bool isDirectLayout(Display* display, Visual* visual, int depth) {
    // A 32-bit visual would take the words' top byte as alpha: it goes the converting way.
    if (depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF)
        return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool thirtyTwo = false;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth)
            thirtyTwo = formats[i].bits_per_pixel == 32;
    }
    if (formats)
        XFree(formats);
    // The server's byte order must be ours for the words to be taken as they are.
    const int ours = [] {
        const std::uint16_t probe = 1;
        return *reinterpret_cast<const std::uint8_t*>(&probe) == 1 ? LSBFirst : MSBFirst;
    }();
    return thirtyTwo && ImageByteOrder(display) == ours;
}

} // namespace

ImageBlitter::ImageBlitter(Display* display, unsigned long window)
    : display(display), window(window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    visual = attributes.visual;
    depth = attributes.depth;
    gc = XCreateGC(display, window, 0, nullptr);
    directLayout = isDirectLayout(display, attributes.visual, depth);
    // Shared memory only reaches a server on this machine; the extension says whether it can.
    int major = 0, minor = 0;
    Bool pixmaps = False;
    shmAvailable = directLayout && XShmQueryVersion(display, &major, &minor, &pixmaps);
    if (shmAvailable)
        completionType = XShmGetEventBase(display) + ShmCompletion;
}

ImageBlitter::~ImageBlitter() {
    dropSharedImage();
    if (gc)
        XFreeGC(display, asGc(gc));
}

bool ImageBlitter::makeSharedImage(int width, int height) {
    auto* info = new XShmSegmentInfo{};
    XImage* image = XShmCreateImage(display, static_cast<Visual*>(visual),
                                    static_cast<unsigned>(depth), ZPixmap, nullptr, info,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image) {
        delete info;
        return false;
    }
    info->shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (info->shmid < 0) {
        XDestroyImage(image);
        delete info;
        return false;
    }
    info->shmaddr = image->data = static_cast<char*>(shmat(info->shmid, nullptr, 0));
    info->readOnly = False;
    bool attached = false;
    if (info->shmaddr != reinterpret_cast<char*>(-1)) {
        // A server elsewhere cannot attach: that is an error reply, not a crash.
        ErrorTrap trap(display);
        attached = XShmAttach(display, info) && !trap.failed();
    }
    // Marked for removal now: the segment goes when both sides have detached, even if the
    // process dies first.
    shmctl(info->shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (info->shmaddr != reinterpret_cast<char*>(-1))
            shmdt(info->shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        delete info;
        return false;
    }
    shmImage = image;
    shmInfo = info;
    return true;
}

void ImageBlitter::dropSharedImage() {
    if (!shmImage)
        return;
    auto* info = static_cast<XShmSegmentInfo*>(shmInfo);
    XShmDetach(display, info);
    syncConnection(display);
    shmdt(info->shmaddr);
    shmImage->data = nullptr;
    XDestroyImage(shmImage);
    delete info;
    shmImage = nullptr;
    shmInfo = nullptr;
    pending = false;
}

void ImageBlitter::put(const std::uint32_t* pixels, int width, int height, int strideBytes) {
    if (!pixels || width <= 0 || height <= 0 || strideBytes < width * 4)
        return;
    if (!directLayout) {
        putConverted(pixels, width, height, strideBytes);
        return;
    }
    if (shmAvailable && (!shmImage || shmImage->width != width || shmImage->height != height)) {
        dropSharedImage();
        shmAvailable = makeSharedImage(width, height);
    }
    if (shmImage) {
        // The server may still be reading the last image; writing over it would tear.
        if (pending) {
            syncConnection(display);
            pending = false;
        }
        const int row = width * 4;
        for (int y = 0; y < height; ++y)
            std::memcpy(shmImage->data + static_cast<size_t>(y) * shmImage->bytes_per_line,
                        reinterpret_cast<const char*>(pixels) +
                            static_cast<size_t>(y) * strideBytes,
                        static_cast<size_t>(row));
        XShmPutImage(display, window, asGc(gc), shmImage, 0, 0, 0, 0, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), True);
        pending = true;
        flushConnection(display);
        return;
    }
    // The image borrows the caller's memory for the one request; Xlib must not free it.
    XImage* image =
        XCreateImage(display, static_cast<Visual*>(visual), static_cast<unsigned>(depth), ZPixmap,
                     0, reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels)),
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, strideBytes);
    if (!image)
        return;
    // A large image goes out from inside XPutImage.
    if (stillConnected(display))
        XPutImage(display, window, asGc(gc), image, 0, 0, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    image->data = nullptr;
    XDestroyImage(image);
    flushConnection(display);
}

void ImageBlitter::putConverted(const std::uint32_t* pixels, int width, int height,
                                int strideBytes) {
    XImage* image = XCreateImage(
        display, static_cast<Visual*>(visual), static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image)
        return;
    converted.assign(static_cast<size_t>(image->bytes_per_line) * height, 0);
    image->data = converted.data();
    const auto* v = static_cast<Visual*>(visual);
    // Scale each 8-bit channel into the visual's mask.
    auto place = [](std::uint32_t value8, unsigned long mask) -> unsigned long {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long top = mask >> shift;
        return ((value8 * top + 127) / 255) << shift;
    };
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            reinterpret_cast<const char*>(pixels) + static_cast<size_t>(y) * strideBytes);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            XPutPixel(image, x, y,
                      place((p >> 16) & 0xFF, v->red_mask) | place((p >> 8) & 0xFF, v->green_mask) |
                          place(p & 0xFF, v->blue_mask));
        }
    }
    if (stillConnected(display))
        XPutImage(display, window, asGc(gc), image, 0, 0, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    image->data = nullptr;
    XDestroyImage(image);
    flushConnection(display);
}

} // namespace tinelo::x11
