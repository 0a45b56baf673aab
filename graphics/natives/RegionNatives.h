// Script regions: one pixman 32-bit region in a region block (Buffers.h), the toolkit's
// damage regions. Coordinates are script integers.
#pragma once

#include <cstdint>

#include "graphics/natives/NativeThunk.h"

namespace tinelo::natives {

// pixman_region32_t_create: a new empty region, freed only by the "pixman_region32_t" hook.
NewPointer regionCreate();
// pixman_region32_reinit: empties the region and drops its storage.
void regionReinit(RegionArg region);
// pixman_region32_add_rectangle: unites the rectangle (x, y, w, h) with the region; nothing
// when w or h is below 1. A far corner beyond the 32-bit range is held at its end.
void regionAddRectangle(RegionArg region, int32_t x, int32_t y, int32_t w, int32_t h);
// pixman_region32_overlaps: whether any part of the rectangle lies in the region; false when
// w or h is below 1.
bool regionOverlaps(RegionArg region, int32_t x, int32_t y, int32_t w, int32_t h);

} // namespace tinelo::natives
