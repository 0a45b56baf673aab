// The twelve factory presets: names in archive order and the normalised value of every
// parameter. The build writes presets.zip from this table and the tests read the archive
// back against it, so it is the only place the values live.
//
// Each literal is the shortest decimal of the stored 32-bit float, so the float literal
// gives back exactly those bits.
#pragma once

#include <array>
#include <cstddef>

namespace tinelo {

inline constexpr std::size_t kFactoryPresetParamCount = 13;

// Record order of every preset's state: the instrument's parameter order.
inline constexpr std::array<const char*, kFactoryPresetParamCount> kFactoryPresetParamIds = {
    "rel1", "rel2", "dgain",    "dcurve",    "vcurve",    "ogain",  "freq",
    "q",    "room", "roomsize", "revamount", "revlength", "damping"};

struct FactoryPreset {
    const char* name; // the archive entry's name: no folder, no extension
    std::array<float, kFactoryPresetParamCount> values;
};

// clang-format off
inline constexpr std::array<FactoryPreset, 12> kFactoryPresets = {{
    //                      rel1         rel2         dgain        dcurve       vcurve       ogain  freq          q            room   roomsize     revamount    revlength    damping
    {"- Default -",        {0.8416013f,  0.30293575f, 1.0f,        0.6324555f,  0.31622776f, 1.0f,  0.7154089f,   0.32182825f, 1.0f,  0.4736842f,  0.3f,        0.3433489f,  0.33f}},
    {"Boxed Mellow",       {0.9603856f,  0.5846447f,  0.4716911f,  0.56f,       0.56f,       1.0f,  0.7366661f,   0.71930665f, 1.0f,  0.13684212f, 0.3f,        0.3433489f,  0.33f}},
    {"Click Piano",        {0.24422073f, 0.24422073f, 1.0f,        0.38f,       0.31622776f, 1.0f,  1.0f,         0.0f,        0.39f, 0.30526316f, 0.4142858f,  0.6862061f,  0.7785713f}},
    {"Dampened",           {0.7895335f,  0.2752126f,  0.47846493f, 0.64f,       0.28f,       1.0f,  0.0f,         0.70310766f, 0.65f, 0.4f,        0.3f,        0.5076346f,  0.15571423f}},
    {"Dynamic",            {0.8416013f,  0.30293575f, 1.0f,        0.80714244f, 0.41428608f, 1.0f,  1.0f,         0.32182825f, 1.0f,  0.4736842f,  0.6428575f,  0.6504919f,  0.84428596f}},
    {"Medium",             {0.7960161f,  0.30293575f, 0.8214289f,  0.32f,       0.7f,        1.0f,  0.5447604f,   0.32182825f, 1.0f,  1.0f,        0.3f,        0.5076349f,  0.7442857f}},
    {"Sequence Bass",      {0.48889038f, 0.30293575f, 1.0f,        0.7f,        0.28f,       1.0f,  0.079742655f, 0.46654168f, 0.0f,  0.4736842f,  0.21428569f, 0.3433489f,  1.0f}},
    {"Sequence Plucked",   {0.51856756f, 0.30293575f, 0.24527787f, 0.0f,        0.36f,       1.0f,  1.0f,         0.44418168f, 1.0f,  0.31578946f, 0.3f,        0.6433489f,  0.82285744f}},
    {"Soft Compressed",    {0.8416013f,  0.30293575f, 1.0f,        0.31f,       0.17f,       1.0f,  0.15478402f,  0.6347879f,  1.0f,  0.4736842f,  0.40000004f, 0.17192014f, 0.40857154f}},
    {"Soft Mellow",        {0.8416013f,  0.30293575f, 0.4025506f,  0.37f,       0.45f,       1.0f,  0.46682253f,  0.32182825f, 1.0f,  0.4736842f,  0.26428565f, 0.5004918f,  0.69428587f}},
    {"Wurly",              {0.7231179f,  0.30293575f, 1.0f,        0.46f,       0.7f,        1.0f,  0.38394818f,  0.71930665f, 1.0f,  0.4736842f,  0.19285712f, 0.13620596f, 0.6514286f}},
    {"Wurly Compressed",   {0.69966954f, 0.30293575f, 1.0f,        0.46f,       0.24f,       1.0f,  0.38394818f,  0.71930665f, 1.0f,  0.4736842f,  0.1285714f,  0.17192024f, 0.6085716f}},
}};
// clang-format on

} // namespace tinelo
