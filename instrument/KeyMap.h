// Which stored tone a key plays, and the key it is transposed to within that tone.
#pragma once

namespace tinelo {

struct KeyMapping {
    int block; // sample block 0..4
    int key;   // transposed key k': 57 plays the block at its recorded pitch
};

// Every block covers about an octave and a half around its own note 45 + 12b.
constexpr KeyMapping mapKey(int note) {
    if (note <= 46)
        return {0, note + 12};
    if (note <= 65)
        return {1, note};
    if (note <= 77)
        return {2, note - 12};
    if (note <= 89)
        return {3, note - 24};
    return {4, note - 36};
}

} // namespace tinelo
