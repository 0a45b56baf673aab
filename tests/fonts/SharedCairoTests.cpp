// The shared link form: a shared object linking the shared cairo (which brings fontconfig
// along) answers cairo's font lookups itself, as long as the host has not loaded
// fontconfig first.
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

namespace {

bool libraryLoaded(const char* part) {
    struct Search {
        const char* part;
        bool found;
    } search{part, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->part))
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

TEST(SharedCairo, PluginObjectAnswersItsCairosFontLookups) {
    ASSERT_FALSE(libraryLoaded("libfontconfig"));
    void* probe = dlopen(TINELO_SHARED_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    EXPECT_TRUE(libraryLoaded("libfontconfig")); // the shared cairo's own dependency

    using Draw = int (*)(unsigned char*, int, int);
    auto draw = reinterpret_cast<Draw>(dlsym(probe, "tinelo_probe_draw_blocks"));
    ASSERT_NE(draw, nullptr);
    constexpr int width = 120, height = 140;
    std::vector<unsigned char> gray(width * height, 0);
    ASSERT_EQ(draw(gray.data(), width, height), 0);

    // The registry's bar spans x 30..50 and y 50..120; fontconfig would have drawn a letter.
    int missingInside = 0, strayOutside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int ink = 255 - gray[y * width + x];
            if (x >= 32 && x < 48 && y >= 52 && y < 118 && ink < 250)
                ++missingInside;
            if ((x < 28 || x >= 52 || y < 48 || y >= 122) && ink > 0)
                ++strayOutside;
        }
    }
    EXPECT_EQ(missingInside, 0);
    EXPECT_EQ(strayOutside, 0);
    // Left loaded: its registry goes at exit, after cairo is done with its faces.
}

} // namespace
