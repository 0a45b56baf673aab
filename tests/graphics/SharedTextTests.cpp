// Text in a host process that loaded the system's fontconfig before our module: the shared
// cairo's fontconfig calls then bind to the host's fontconfig, which knows none of our fonts,
// yet the natives still draw a family that only our registry knows.
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/graphics/BlocksText.h"

namespace {

using namespace tinelo::test;

std::string libraryOf(void* symbol) {
    Dl_info info{};
    if (!symbol || !dladdr(symbol, &info) || !info.dli_fname)
        return "";
    return info.dli_fname;
}

using DrawWithToyFace = int (*)(const char*, unsigned char*);

// In a child process, so that what cairo and the host's fontconfig keep of a toy face stays
// out of this one.
BarInk drawWithToyFaceInChild(DrawWithToyFace toy) {
    int fds[2];
    BarInk ink{-1, -1, -1};
    if (pipe(fds) != 0)
        return ink;
    const pid_t child = fork();
    if (child == 0) {
        std::vector<unsigned char> gray(kTextWidth * kTextHeight, 0);
        const BarInk drawn = toy(kBlocksFamily, gray.data()) == 0 ? checkBar(gray) : ink;
        const ssize_t written = write(fds[1], &drawn, sizeof drawn);
        _exit(written == sizeof drawn ? 0 : 1);
    }
    close(fds[1]);
    if (read(fds[0], &ink, sizeof ink) != sizeof ink)
        ink = BarInk{-1, -1, -1};
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return ink;
}

TEST(SharedText, RegistryFontsDrawInAHostThatLoadedFontconfig) {
    // The host: the system's fontconfig in the global scope. (Hosts also start it; FcInit
    // would only add fontconfig's own start-up allocations to the leak check.)
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(fontconfig, nullptr) << dlerror();

    void* probe = dlopen(TINELO_GRAPHICS_SHARED_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    // cairo now finds the host's matching, not the module's.
    EXPECT_NE(libraryOf(dlsym(RTLD_DEFAULT, "FcFontMatch")).find("libfontconfig"),
              std::string::npos);
    EXPECT_NE(dlsym(probe, "FcFontMatch"), dlsym(RTLD_DEFAULT, "FcFontMatch"));

    using DrawWithNatives = int (*)(const char*, unsigned char*, char*, int);
    const auto natives =
        reinterpret_cast<DrawWithNatives>(dlsym(probe, "tinelo_probe_draw_with_natives"));
    const auto toy =
        reinterpret_cast<DrawWithToyFace>(dlsym(probe, "tinelo_probe_draw_with_toy_face"));
    ASSERT_NE(natives, nullptr);
    ASSERT_NE(toy, nullptr);

    std::vector<unsigned char> gray(kTextWidth * kTextHeight, 0);
    char error[256] = "";
    ASSERT_EQ(natives(kBlocksFamily, gray.data(), error, sizeof error), 0) << error;
    const BarInk bar = checkBar(gray);
    EXPECT_EQ(bar.missingInside, 0);
    EXPECT_EQ(bar.strayOutside, 0);
    EXPECT_GT(bar.inked, 20 * 70 - 200);

    // The toy face, asked through the host's fontconfig, misses the font: the case the
    // natives avoid.
    const BarInk letter = drawWithToyFaceInChild(toy);
    ASSERT_GE(letter.inked, 0);
    EXPECT_GT(letter.missingInside + letter.strayOutside, 100);
    // Left loaded: the module's registry goes at exit, after cairo is done with its faces.
}

} // namespace
