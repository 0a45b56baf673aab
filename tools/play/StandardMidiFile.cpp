// Standard MIDI File reader: header, track chunks, events, tempo map.
#include "tools/play/StandardMidiFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tinelo {

namespace {

// The tempo in force until a file's first tempo change, in the same unit as TempoChange.
constexpr std::uint32_t kDefaultTempo = 500'000; // microseconds a quarter note: 120 bpm

// A channel message at an absolute tick counted from the start of its track, before tempo is
// applied.
struct TickEvent {
    std::uint64_t tick;
    std::uint8_t bytes[3];
};

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsecondsPerQuarter;
};

// What the header says about time: ticks a quarter note, or ticks a second (SMPTE).
struct Timing {
    double ticksPerQuarter = 0.0;
    double ticksPerSecond = 0.0; // nonzero for SMPTE division; tempo changes then don't apply
};

std::string describe(const char* format, ...) __attribute__((format(printf, 1, 2)));

// vsnprintf cuts the text at 199 characters rather than overflowing the buffer.
std::string describe(const char* format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The file stores its numbers most significant byte first: 00 00 00 06 reads as 6.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint16_t bigEndian16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}

// Data bytes a channel message takes after its status.
int dataBytesOf(std::uint8_t status) {
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte and the other channel
    // kinds two. Only statuses 0x80..0xEF reach here, since read() handles or refuses the system
    // ones first.
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// One track chunk's bytes, read front to back. Positions in messages are file offsets.
class TrackReader {
public:
    // begin and end are offsets into file that the caller has already checked against the file's
    // size, and reading never passes end.
    TrackReader(const std::uint8_t* file, std::size_t begin, std::size_t end, int track)
        : file(file), position(begin), end(end), track(track) {}

    // Appends the track's channel messages and tempo changes; false with a problem.
    bool read(std::vector<TickEvent>& events, std::vector<TempoChange>& tempos,
              std::string& problem);

private:
    // Always false, so a caller can write return fail(...). The offset reported is position at the
    // time of the call.
    bool fail(std::string& problem, const std::string& what) const {
        problem = describe("track %d, byte %zu: ", track, position) + what;
        return false;
    }
    bool readNumber(std::uint32_t& number, std::string& problem);
    // Skips `length` bytes of a meta or system exclusive event.
    bool skip(std::uint32_t length, const char* what, std::string& problem);

    const std::uint8_t* file;
    std::size_t position;
    std::size_t end;
    int track; // 1-based, as a user counts them
};

// Seven bits a byte, with the high bit set on all but the last: 81 00 gives 128 and 7F gives 127.
// Four bytes at most keeps the result within 28 bits.
bool TrackReader::readNumber(std::uint32_t& number, std::string& problem) {
    number = 0;
    for (int i = 0; i < 4; ++i) {
        if (position >= end)
            return fail(problem, "a variable-length number is cut off by the end of the track");
        const std::uint8_t byte = file[position++];
        number = number << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            return true;
    }
    return fail(problem, "a variable-length number is longer than 4 bytes");
}

bool TrackReader::skip(std::uint32_t length, const char* what, std::string& problem) {
    // Comparing against the bytes left, rather than adding length to position, cannot overflow.
    if (length > end - position)
        return fail(problem, describe("%s of %u bytes runs past the end of the track (%zu left)",
                                      what, length, end - position));
    position += length;
    return true;
}

bool TrackReader::read(std::vector<TickEvent>& events, std::vector<TempoChange>& tempos,
                       std::string& problem) {
    std::uint64_t tick = 0;         // at most 2^28 a delta, far from wrapping
    std::uint8_t runningStatus = 0; // 0: none in effect
    while (position < end) {
        std::uint32_t delta = 0;
        if (!readNumber(delta, problem))
            return false;
        tick += delta;
        if (position >= end)
            return fail(problem, "a delta time has no event after it");
        // Not consumed yet: under running status this byte is the first data byte.
        const std::uint8_t lead = file[position];

        if (lead == 0xFF) { // meta event: type, length, data
            ++position;
            if (position >= end)
                return fail(problem, "a meta event is cut off by the end of the track");
            const std::uint8_t type = file[position++];
            std::uint32_t length = 0;
            if (!readNumber(length, problem))
                return false;
            // skip moves position past the data, so the start of the data is kept to read a tempo
            // from.
            const std::size_t body = position;
            if (!skip(length, "a meta event", problem))
                return false;
            runningStatus = 0; // meta and system exclusive events cancel running status
            if (type == 0x2F)
                return true; // End of Track: whatever follows in the chunk is not events
            if (type == 0x51) {
                if (length != 3)
                    return fail(problem,
                                describe("a tempo change holds %u bytes (wants 3)", length));
                // skip has already checked that the three bytes lie inside the track. They hold
                // microseconds a quarter note, most significant first, so 07 A1 20 gives 500000.
                const std::uint32_t tempo = std::uint32_t(file[body]) << 16 |
                                            std::uint32_t(file[body + 1]) << 8 | file[body + 2];
                // A tempo of 0 would make every tick last no time at all.
                if (tempo == 0)
                    return fail(problem, "a tempo change to 0 microseconds a quarter note");
                // Tempo changes are gathered from every track and later apply to all of them.
                tempos.push_back({tick, tempo});
            }
            continue;
        }
        if (lead == 0xF0 || lead == 0xF7) { // system exclusive (or its escape): length, data
            ++position;
            std::uint32_t length = 0;
            if (!readNumber(length, problem) || !skip(length, "a system exclusive event", problem))
                return false;
            runningStatus = 0;
            continue;
        }
        if (lead > 0xF0)
            return fail(problem, describe("status 0x%02X does not belong in a track", lead));

        // A data byte as lead reuses the last status: 90 3C 40 followed by 3E 40 gives a second
        // note-on, 90 3E 40.
        std::uint8_t status = runningStatus;
        if (lead & 0x80) {
            status = runningStatus = lead;
            ++position;
        } else if (status == 0) {
            return fail(problem, describe("data byte 0x%02X without a status byte (no running "
                                          "status in effect)",
                                          lead));
        }
        const int count = dataBytesOf(status);
        // Checked before the loop reads, so no data byte is read from past the track.
        if (std::size_t(count) > end - position)
            return fail(problem, "a channel message is cut off by the end of the track");
        TickEvent event{tick, {status, 0, 0}};
        for (int i = 0; i < count; ++i) {
            const std::uint8_t data = file[position];
            if (data & 0x80)
                return fail(problem, describe("status 0x%02X where a data byte belongs", data));
            event.bytes[1 + i] = data;
            ++position;
        }
        // events holds the messages of every track read so far, so the limit is for the whole
        // file.
        if (events.size() >= kMostMidiEvents)
            return fail(problem, describe("more than %zu channel messages", kMostMidiEvents));
        events.push_back(event);
    }
    return fail(problem, "the track ends without an End-of-Track event");
}

// The top bit of division selects SMPTE timing: the high byte is the frame rate as a negative
// number and the low byte the ticks a frame. 0xE728 gives 25 frames and 40 ticks, 1000 ticks a
// second.
bool readTiming(std::uint16_t division, Timing& timing, std::string& problem) {
    if (division & 0x8000) {
        const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 &&
            framesPerSecond != 30) {
            problem = describe("header: SMPTE division of %d frames a second (wants 24, 25, 29 "
                               "or 30)",
                               framesPerSecond);
            return false;
        }
        if (ticksPerFrame == 0) {
            problem = "header: SMPTE division of 0 ticks a frame";
            return false;
        }
        // 29 stands for 30 drop-frame, that is 29.97 frames a second.
        const double rate = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
        timing.ticksPerSecond = rate * ticksPerFrame;
        return true;
    }
    // A division of 0 would divide by zero when timeEvents works out seconds per tick.
    if (division == 0) {
        problem = "header: division of 0 ticks a quarter note";
        return false;
    }
    timing.ticksPerQuarter = division;
    return true;
}

// Turns ticks into seconds along the tempo map; both lists sorted by tick.
bool timeEvents(const std::vector<TickEvent>& ticked, const std::vector<TempoChange>& tempos,
                const Timing& timing, std::vector<TimedEvent>& events, std::string& problem) {
    events.reserve(ticked.size());
    std::size_t nextTempo = 0;
    std::uint64_t segmentTick = 0;
    double segmentSeconds = 0.0;
    // For SMPTE timing ticksPerQuarter is 0 and this quotient is not used, because the next line
    // replaces it. With 480 ticks a quarter the default gives 0.5 / 480 seconds a tick.
    double secondsPerTick = kDefaultTempo / 1e6 / timing.ticksPerQuarter;
    if (timing.ticksPerSecond > 0.0)
        secondsPerTick = 1.0 / timing.ticksPerSecond;
    // Time is kept piecewise: segmentSeconds is the time at segmentTick, where the tempo last
    // changed. With 480 ticks a quarter and a change to 250000 at tick 960, that tick falls at 1.0
    // s and an event at tick 1440 at 1.0 + 480 × 0.25 / 480 = 1.25 s.
    for (const TickEvent& e : ticked) {
        if (timing.ticksPerSecond == 0.0) {
            // A tempo change at the event's own tick already applies to it. Several changes at one
            // tick are taken in order, and the last one rules.
            for (; nextTempo < tempos.size() && tempos[nextTempo].tick <= e.tick; ++nextTempo) {
                const TempoChange& change = tempos[nextTempo];
                segmentSeconds += double(change.tick - segmentTick) * secondsPerTick;
                segmentTick = change.tick;
                secondsPerTick = change.microsecondsPerQuarter / 1e6 / timing.ticksPerQuarter;
            }
        }
        const double seconds = segmentSeconds + double(e.tick - segmentTick) * secondsPerTick;
        // Written negated so that a NaN is refused as well.
        if (!(seconds <= kLongestMidiPerformance)) {
            problem = describe("events after %.0f seconds (the file looks damaged)",
                               kLongestMidiPerformance);
            return false;
        }
        events.push_back({seconds, {e.bytes[0], e.bytes[1], e.bytes[2]}});
    }
    return true;
}

} // namespace

bool readStandardMidiFile(const std::uint8_t* data, std::size_t size,
                          std::vector<TimedEvent>& events, std::string& problem) {
    events.clear();
    problem.clear();
    if (size < 8 || std::memcmp(data, "MThd", 4) != 0) {
        problem = "not a Standard MIDI File (no MThd header)";
        return false;
    }
    const std::uint32_t headerLength = bigEndian32(data + 4);
    if (headerLength < 6) {
        problem = describe("header: %u bytes long (wants at least 6)", headerLength);
        return false;
    }
    // size is at least 8 here, so size - 8 cannot wrap. Header bytes beyond the first 6 are
    // stepped over when the tracks are read.
    if (headerLength > size - 8) {
        problem = "header: cut off by the end of the file";
        return false;
    }
    const std::uint16_t format = bigEndian16(data + 8);
    const std::uint16_t trackCount = bigEndian16(data + 10);
    Timing timing;
    // The timing is checked before the format, so a file wrong in both reports its timing.
    if (!readTiming(bigEndian16(data + 12), timing, problem))
        return false;
    if (format > 2) {
        problem = describe("header: unknown format %u", format);
        return false;
    }
    if (format == 2) {
        problem = "header: format 2 (independent sequences) is not played";
        return false;
    }
    // Format 1 with 0 tracks is taken and yields no events.
    if (format == 0 && trackCount != 1) {
        problem = describe("header: format 0 with %u tracks (wants 1)", trackCount);
        return false;
    }

    std::vector<TickEvent> ticked;
    std::vector<TempoChange> tempos;
    std::size_t position = 8 + std::size_t(headerLength);
    int tracksRead = 0;
    // Only MTrk chunks count towards trackCount. Chunks of other kinds in between are skipped, and
    // anything after the last track is not looked at.
    while (tracksRead < trackCount) {
        // position never passes size, since each chunk's length is checked against what is left,
        // so this subtraction cannot wrap.
        if (size - position < 8) {
            problem = describe("track %d of %u is missing (the file ends before it)",
                               tracksRead + 1, trackCount);
            return false;
        }
        const std::uint32_t length = bigEndian32(data + position + 4);
        const bool isTrack = std::memcmp(data + position, "MTrk", 4) == 0;
        if (length > size - position - 8) {
            problem = describe("%s %d, byte %zu: %u bytes announced, %zu left in the file",
                               isTrack ? "track" : "chunk before track", tracksRead + 1, position,
                               length, size - position - 8);
            return false;
        }
        const std::size_t begin = position + 8;
        position = begin + length;
        if (!isTrack)
            continue; // chunks of other kinds are skipped, as the format asks
        ++tracksRead;
        // The reader stops at this chunk's end, so a track never reads into the next chunk.
        if (!TrackReader(data, begin, position, tracksRead).read(ticked, tempos, problem))
            return false;
    }
    // Each track comes in tick order and the tracks one after another, so a stable sort
    // merges them keeping track order at equal ticks (one sort: merging track by track
    // would take time in the square of the track count).
    std::stable_sort(ticked.begin(), ticked.end(),
                     [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });
    // The sort is stable, so tempo changes at equal ticks stay in file order, and the last of them
    // is the one timeEvents leaves in force.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    // timeEvents may have appended some events before failing, and clearing them keeps the promise
    // of leaving events empty on failure.
    if (!timeEvents(ticked, tempos, timing, events, problem)) {
        events.clear();
        return false;
    }
    return true;
}

} // namespace tinelo
