// HostCallDepth: marks the threads that are inside a host's own call into the instrument.
//
// An adapter raises it around the calls that carry a host's own parameter change or state
// load, and its parameter-changed callback asks it whether the change comes from such a call:
// those are not reported back to the host. The mark is the calling thread's own. One count
// shared by all threads would take the editor's edits on the UI thread for the host's while a
// host thread is inside (its audio thread automating other parameters, a state load), and
// their reports would be lost.
//
// Any thread raises and asks without a lock or an allocation (the audio thread among them):
// the threads inside take slots of a fixed table. A thread that finds every slot taken goes
// unmarked, so its changes are reported back: an echo of the host's own value, never a lost
// edit.
#pragma once

#include <array>
#include <atomic>
#include <thread>

namespace tinelo {

class HostCallDepth {
public:
    // More host threads than ever call one instance at once.
    static constexpr int kSlots = 16;

    // Held around one host call; nested raises on one thread keep the outermost mark.
    class Raise {
    public:
        explicit Raise(HostCallDepth& depth) {
            if (depth.onThisThread())
                return;
            const std::thread::id self = std::this_thread::get_id();
            for (std::atomic<std::thread::id>& slot : depth.slots) {
                std::thread::id free{};
                if (slot.compare_exchange_strong(free, self, std::memory_order_relaxed)) {
                    taken = &slot;
                    return;
                }
            }
        }
        ~Raise() {
            if (taken)
                taken->store(std::thread::id(), std::memory_order_relaxed);
        }
        Raise(const Raise&) = delete;
        Raise& operator=(const Raise&) = delete;

    private:
        std::atomic<std::thread::id>* taken = nullptr;
    };

    // Whether the calling thread is inside a raise. Only this thread writes its own id into a
    // slot or takes it out again, so what other threads do meanwhile cannot change the answer.
    bool onThisThread() const {
        const std::thread::id self = std::this_thread::get_id();
        for (const std::atomic<std::thread::id>& slot : slots)
            if (slot.load(std::memory_order_relaxed) == self)
                return true;
        return false;
    }

private:
    static_assert(std::atomic<std::thread::id>::is_always_lock_free,
                  "host threads mark themselves without a lock");
    std::array<std::atomic<std::thread::id>, kSlots> slots{};
};

} // namespace tinelo
