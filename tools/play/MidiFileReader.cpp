// Standard MIDI File input of tinelo-play (libsmf).
// smf.h includes glib.h inside its extern "C" block; glib must come first.
#include <glib.h>
#include <smf.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/play/PlayEvents.h"

namespace tinelo {

namespace {

// A performance longer than this is taken for a damaged file (libsmf reads some
// truncated files with absurd times instead of refusing them).
constexpr double kLongestPerformance = 3600.0;

struct DeleteSmf {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};

// libsmf reports through glib's log; its multi-line complaints about a broken file
// would bury the one-line error the tool gives.
void quietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

} // namespace

bool readMidiFile(const std::string& path, std::vector<TimedEvent>& events, std::string& error) {
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // libsmf leaks what it allocated when it refuses a file, so anything without a MIDI
    // header is turned away here.
    unsigned char header[8] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, probe);
    std::fclose(probe);
    const unsigned long headerLength =
        (unsigned long)header[4] << 24 | header[5] << 16 | header[6] << 8 | header[7];
    if (got < sizeof header || std::memcmp(header, "MThd", 4) != 0 || headerLength < 6) {
        error = path + ": not a Standard MIDI File";
        return false;
    }

    GLogFunc previous = g_log_set_default_handler(quietLog, nullptr);
    std::unique_ptr<smf_t, DeleteSmf> smf(smf_load(path.c_str()));
    g_log_set_default_handler(previous, nullptr);
    if (!smf) {
        error = path + ": not a readable Standard MIDI File";
        return false;
    }

    events.clear();
    while (smf_event_t* event = smf_get_next_event(smf.get())) {
        if (smf_event_is_metadata(event) || smf_event_is_sysex(event))
            continue;
        const int length = event->midi_buffer_length;
        const unsigned char* bytes = event->midi_buffer;
        if (length < 1 || !bytes || bytes[0] < 0x80 || bytes[0] >= 0xF0)
            continue;
        if (!(event->time_seconds >= 0.0 && event->time_seconds <= kLongestPerformance)) {
            error = path + ": events beyond an hour; the file looks damaged";
            return false;
        }
        TimedEvent timed{event->time_seconds, {bytes[0], 0, 0}};
        if (length > 1)
            timed.bytes[1] = bytes[1] & 0x7F;
        if (length > 2)
            timed.bytes[2] = bytes[2] & 0x7F;
        events.push_back(timed);
    }
    return true;
}

} // namespace tinelo
