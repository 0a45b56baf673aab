// The panel's colours and type: a light, cool metal face with blue accents, matching the
// blue the script uses for values, carets and dialog buttons (0x457DD0).
#pragma once

#include <cstdint>

namespace tinelo::imagegen {

// Faces
inline constexpr uint32_t kFaceTop = 0xF5F7FA;
inline constexpr uint32_t kFaceBottom = 0xDCE3EA;
inline constexpr uint32_t kFrameDark = 0x8D9BAA;
inline constexpr uint32_t kEngraveDark = 0xB4C0CC;
inline constexpr uint32_t kEngraveLight = 0xFFFFFF;

// Lettering
inline constexpr uint32_t kLabelInk = 0x4D5D6E;
inline constexpr uint32_t kQuietInk = 0x8896A5;
inline constexpr uint32_t kAccent = 0x457DD0;
inline constexpr uint32_t kAccentDeep = 0x2C5C9E;
inline constexpr uint32_t kMenuInk = 0x3070A0;

// Slider slots and scales
inline constexpr uint32_t kSlotRim = 0x7B8998;
inline constexpr uint32_t kSlotDeep = 0x46525E;
inline constexpr uint32_t kSlotShallow = 0x66727F;
inline constexpr uint32_t kTick = 0x9AA7B5;

// Curve screens
inline constexpr uint32_t kScreenTop = 0xEDF3F9;
inline constexpr uint32_t kScreenBottom = 0xD9E4EF;
inline constexpr uint32_t kScreenGrid = 0xC3D2E0;

// Families of the generated fonts, as the registry knows them.
inline constexpr const char* kTitleFamily = "ifont";
inline constexpr const char* kValueFamily = "ZerkaFont";
inline constexpr const char* kLabelFamily = "ZerkaFont-Cond";

// Control names.
inline constexpr double kLabelSize = 8.5;
inline constexpr double kLabelTracking = 0.2;

} // namespace tinelo::imagegen
