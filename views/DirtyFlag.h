// DirtyFlag: the adapter's "editor must re-read everything" flag as the views see it. Adapters
// keep it as a plain or an atomic byte, or behind accessors; the views only test and clear it.
#pragma once

namespace tinelo {

class DirtyFlag {
public:
    using TakeFunction = bool (*)(void* owner);

    DirtyFlag() = default;
    // A byte of any type that converts to bool and takes 0 (uint8_t, std::atomic<uint8_t>).
    template <class Byte>
    explicit DirtyFlag(Byte* byte) : owner(byte), takeFunction(&takeByte<Byte>) {}
    // An owner whose flag the function tests and clears.
    DirtyFlag(void* owner, TakeFunction take) : owner(owner), takeFunction(take) {}

    explicit operator bool() const { return owner != nullptr; }
    // True once for each time the flag was set: it is cleared on the way.
    bool take() const { return owner && takeFunction(owner); }

private:
    template <class Byte>
    static bool takeByte(void* owner) {
        Byte& byte = *static_cast<Byte*>(owner);
        if (!byte)
            return false;
        byte = 0;
        return true;
    }

    void* owner = nullptr;
    TakeFunction takeFunction = nullptr;
};

} // namespace tinelo
