// Runs a fuzz target over files and folders of saved inputs, without libFuzzer: the seed corpus
// of every fuzzer is replayed by the ordinary test run (and under the sanitizers in CI).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool replayFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int replayed = 0;
    for (int i = 1; i < argc; i++) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) {
                    if (!replayFile(entry.path()))
                        return 1;
                    replayed++;
                }
        } else {
            if (!replayFile(arg))
                return 1;
            replayed++;
        }
    }
    // An empty input is every fuzzer's first case too.
    static const uint8_t empty[1] = {0};
    LLVMFuzzerTestOneInput(empty, 0);
    std::printf("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
