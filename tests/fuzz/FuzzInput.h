// The fuzz input read front to back as the choices a harness makes; past its end every read
// answers zero, so any input is a complete set of choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tinelo::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Four bytes, the first the highest.
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | byte();
        return w;
    }
    // Up to n bytes as a string.
    std::string bytes(size_t n) {
        std::string out;
        while (out.size() < n && !empty())
            out += static_cast<char>(byte());
        return out;
    }
    // Up to n bytes of the input in place; *taken says how many.
    const uint8_t* take(size_t n, size_t* taken) {
        const size_t left = pos_ < size_ ? size_ - pos_ : 0;
        *taken = n < left ? n : left;
        const uint8_t* at = data_ + (pos_ < size_ ? pos_ : size_);
        pos_ += *taken;
        return at;
    }
    template <typename T, size_t N>
    const T& pick(const T (&values)[N]) {
        return values[byte() % N];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace tinelo::fuzz
