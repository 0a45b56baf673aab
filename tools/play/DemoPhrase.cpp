// The built-in demo phrase of tinelo-play.
#include <algorithm>

#include "tools/play/PlayEvents.h"

namespace tinelo {

namespace {

// Seconds per beat: 60 s / 100 beats gives 0.6.
constexpr double kBeat = 0.6; // 100 beats per minute

// Collects events positioned in beats and stores them in seconds.
class Phrase {
public:
    // Each note becomes a note-on and, after its length in beats, a note-off with release velocity
    // 64.
    void note(double beat, double beats, int key, int velocity) {
        add(beat, 0x90, key, velocity);
        add(beat + beats, 0x80, key, 64);
    }
    void chord(double beat, double beats, std::initializer_list<int> keys, int velocity) {
        int finger = 0; // a hand never lands all fingers in the same instant
        for (int key : keys) {
            // The chord at beat 4 with four keys starts them 0.012 beats (7.2 ms) apart, at
            // velocities 90, 87, 84 and 81.
            note(beat + 0.012 * finger, beats, key, velocity - 3 * finger);
            ++finger;
        }
    }
    // Controller 64 is the sustain pedal: 127 presses it and 0 lifts it.
    void pedal(double beat, bool down) { add(beat, 0xB0, 64, down ? 127 : 0); }

    std::vector<TimedEvent> take() {
        // The stable sort keeps insertion order among equal times, so the note-off of the melody's
        // first note at beat 1.0 still comes before the next note's note-on there.
        std::stable_sort(
            events.begin(), events.end(),
            [](const TimedEvent& a, const TimedEvent& b) { return a.seconds < b.seconds; });
        return events;
    }

private:
    void add(double beat, int status, int data1, int data2) {
        events.push_back({beat * kBeat,
                          {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(data1),
                           static_cast<std::uint8_t>(data2)}});
    }
    std::vector<TimedEvent> events;
};

} // namespace

std::vector<TimedEvent> demoPhrase() {
    Phrase p;
    // Left hand: Dm9, G13, Cmaj9, A7(b13), Dm9; the pedal changes with each chord.
    p.pedal(0.05, true);
    p.chord(0, 3.5, {50, 53, 57, 60, 64}, 84);
    // The pedal lifts just before each chord change and presses again just after the new chord is
    // struck.
    p.pedal(3.95, false);
    p.pedal(4.05, true);
    p.chord(4, 3.5, {43, 53, 59, 64}, 90);
    p.pedal(7.95, false);
    p.pedal(8.05, true);
    p.chord(8, 3.5, {48, 52, 59, 62}, 80);
    p.pedal(11.95, false);
    p.pedal(12.05, true);
    p.chord(12, 3.5, {45, 55, 61, 65}, 96);
    p.pedal(15.95, false);
    p.pedal(16.05, true);
    // The last chord ends at beat 18, while the pedal holds its sound until beat 20.
    p.chord(16, 2.0, {38, 57, 60, 65, 69}, 100);

    // Right hand melody.
    p.note(0.0, 1.0, 69, 92);
    p.note(1.0, 0.5, 72, 88);
    p.note(1.5, 2.5, 76, 104);
    p.note(4.0, 1.5, 74, 98);
    p.note(5.5, 0.5, 72, 80);
    p.note(6.0, 2.0, 71, 94);
    p.note(8.0, 1.0, 67, 86);
    p.note(9.0, 1.5, 76, 110);
    p.note(10.5, 0.5, 74, 84);
    p.note(11.0, 1.0, 72, 90);
    p.note(12.0, 0.5, 73, 100);
    p.note(12.5, 0.5, 76, 96);
    p.note(13.0, 0.5, 79, 102);
    p.note(13.5, 2.5, 77, 112);
    p.note(16.0, 2.0, 74, 100);
    p.note(16.5, 1.5, 81, 76);
    // This release at 12 seconds is the phrase's last event.
    p.pedal(20.0, false);
    return p.take();
}

} // namespace tinelo
