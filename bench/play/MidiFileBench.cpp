// Reading Standard MIDI Files of growing size: the time per note must stay flat (the
// reader is linear in the file, apart from one sort), whether the notes sit in one
// track or spread over many.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/play/StandardMidiFile.h"

namespace {

void append32(std::string& s, std::uint32_t n) {
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(n >> shift);
}

// `notes` note-on/note-off pairs, 10 ticks apart, dealt over `tracks` tracks.
std::string makeFile(int notes, int tracks) {
    std::string file = "MThd";
    append32(file, 6);
    file += {0, 1, char(tracks >> 8), char(tracks), 0x01, char(0xE0)};
    const int perTrack = notes / tracks;
    for (int t = 0; t < tracks; ++t) {
        std::string events;
        for (int n = 0; n < perTrack; ++n) {
            const char key = char(48 + (n + t) % 36);
            events += {0x0A, char(0x90), key, 100, 0x05, char(0x80), key, 0};
        }
        events += {0, char(0xFF), 0x2F, 0};
        file += "MTrk";
        append32(file, std::uint32_t(events.size()));
        file += events;
    }
    return file;
}

void BM_ReadMidiFile(benchmark::State& state) {
    const std::string file = makeFile(int(state.range(0)), int(state.range(1)));
    std::vector<tinelo::TimedEvent> events;
    std::string problem;
    for (auto _ : state) {
        if (!tinelo::readStandardMidiFile(reinterpret_cast<const std::uint8_t*>(file.data()),
                                          file.size(), events, problem))
            state.SkipWithError(problem.c_str());
        benchmark::DoNotOptimize(events.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ReadMidiFile)
    ->ArgsProduct({{25'000, 100'000, 200'000}, {1, 16, 1000}})
    ->Unit(benchmark::kMillisecond);

} // namespace
