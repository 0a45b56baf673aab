// InsideHostCall: marks the threads that are inside a host's own call into the instrument.
//
// An adapter marks the calling thread around the calls that carry a host's own parameter
// change or state load, and its parameter-changed callback asks whether the change comes from
// such a call: those are not reported back to the host. The mark is the calling thread's own.
// One count shared by all threads would take the editor's edits on the UI thread for the
// host's while a host thread is inside (its audio thread automating other parameters, a state
// load), and their reports would be lost.
//
// Any thread marks itself and asks without a lock or an allocation (the audio thread among
// them): the threads inside take slots of a fixed table. A thread that finds every slot taken
// goes unmarked, so its changes are reported back: an echo of the host's own value, never a
// lost edit.
#pragma once

#include <array>
#include <atomic>
#include <thread>

namespace tinelo {

class InsideHostCall {
public:
    // More host threads than ever call one instance at once.
    static constexpr int kSlots = 16;

    // Held around one host call; nested marks on one thread keep the outermost.
    class Mark {
    public:
        explicit Mark(InsideHostCall& inside) {
            if (inside.onThisThread())
                return;
            const std::thread::id self = std::this_thread::get_id();
            for (std::atomic<std::thread::id>& slot : inside.slots) {
                std::thread::id free{};
                if (slot.compare_exchange_strong(free, self, std::memory_order_relaxed)) {
                    taken = &slot;
                    return;
                }
            }
        }
        ~Mark() {
            if (taken)
                taken->store(std::thread::id(), std::memory_order_relaxed);
        }
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;

    private:
        std::atomic<std::thread::id>* taken = nullptr;
    };

    // Whether the calling thread is marked. Only this thread writes its own id into a slot or
    // takes it out again, so what other threads do meanwhile cannot change the answer.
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
