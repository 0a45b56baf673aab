// The vector path: its choice from TINELO_SIMD and the processor, and its kernels.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "instrument/LaneKernels.h"
#include "instrument/SimdPath.h"

extern char** environ;

namespace tinelo {
namespace {

// Ordered narrowest to widest, which the ordering checks and the width table below depend on.
constexpr SimdPath kPaths[] = {SimdPath::kPlain, SimdPath::kSse2, SimdPath::kAvx2,
                               SimdPath::kAvx512};

// A path the processor lacks falls back to the widest below it; other names take the
// widest.
TEST(SimdPath, NamesChooseAPathWithinWhatTheProcessorRuns) {
    using enum SimdPath;
    // name as the variable would hold it, widest as the processor's limit, chosen as the expected
    // result.
    struct Case {
        const char* name;
        SimdPath widest, chosen;
    } cases[] = {
        {"plain", kAvx512, kPlain},   {"sse2", kAvx512, kSse2},   {"avx2", kAvx512, kAvx2},
        {"avx512", kAvx512, kAvx512}, {"avx512", kAvx2, kAvx2},   {"avx2", kSse2, kSse2},
        {"avx512", kSse2, kSse2},     {"plain", kSse2, kPlain},   {nullptr, kAvx2, kAvx2},
        {"", kAvx512, kAvx512},       {"AVX2", kAvx512, kAvx512}, {"sse", kAvx2, kAvx2},
        {"avx2 ", kAvx512, kAvx512},
    };
    // Null, empty, wrongly cased, unknown and space-padded names all fall to the widest path, as
    // the table shows.
    for (const Case& c : cases)
        EXPECT_EQ(simdPathNamed(c.name, c.widest), c.chosen) << (c.name ? c.name : "(none)");
    // Every path's own name must lead back to that path.
    for (SimdPath path : kPaths)
        EXPECT_EQ(simdPathNamed(simdPathName(path), kAvx512), path);
}

TEST(SimdPath, EveryPathHasKernelsOfItsWidthOrFallsBack) {
    EXPECT_LE(defaultSimdPath(), widestSimdPath());
    for (SimdPath path : kPaths) {
        const SimdPath runs = runnableSimdPath(path);
        EXPECT_LE(runs, widestSimdPath());
        // A path is either run as asked or replaced by the widest the processor has.
        EXPECT_TRUE(runs == path || runs == widestSimdPath());
        const LaneKernels* kernels = laneKernels(path);
        // Lane widths indexed by the enum's order: plain has none, SSE2 has 4, AVX2 has 8, AVX-512
        // has 16.
        const int width[] = {0, 4, 8, 16};
        if (runs == SimdPath::kPlain)
            EXPECT_EQ(kernels, nullptr);
        else
            EXPECT_EQ(kernels->width, width[int(runs)]) << simdPathName(path);
    }
}

// Run as a child with TINELO_SIMD set: the path the library chose while loading.
TEST(SimdPath, ChosenAtLoadFromTheEnvironment) {
    // Unset in a plain run gives null, which chooses the widest path.
    const char* name = std::getenv("TINELO_SIMD");
    EXPECT_EQ(defaultSimdPath(), simdPathNamed(name, widestSimdPath()));
}

TEST(SimdPath, TheEnvironmentChoosesThePathOfANewProcess) {
    // The child runs this binary again with the variable set, so without this skip it would spawn
    // children of its own.
    if (std::getenv("TINELO_SIMD"))
        GTEST_SKIP() << "already the child";
    for (SimdPath path : kPaths) {
        const std::string variable = std::string("TINELO_SIMD=") + simdPathName(path);
        std::string self(4096, '\0');
        // readlink adds no terminator, hence the one byte kept free and the resize to the length
        // returned.
        const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
        ASSERT_GT(length, 0);
        self.resize(std::size_t(length));
        char filter[] = "--gtest_filter=SimdPath.ChosenAtLoadFromTheEnvironment";
        char* argv[] = {self.data(), filter, nullptr};
        // The child's environment holds only this one variable.
        char* envp[] = {const_cast<char*>(variable.c_str()), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child exits with status 0 only when its single filtered test passed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << variable;
    }
}

} // namespace
} // namespace tinelo
