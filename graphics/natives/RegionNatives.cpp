// Region natives over pixman.
#include "graphics/natives/RegionNatives.h"

#include <algorithm>
#include <limits>

#include "graphics/natives/Buffers.h"
#include "graphics/natives/NativeError.h"

namespace tinelo::natives {

namespace {

// x + extent, held at the top of the 32-bit range instead of wrapping.
int32_t farEdge(int32_t origin, int32_t extent) {
    // The sum is done in 64 bits, so it cannot wrap. With x = 2147483600 and w = 100, the edge
    // 2147483700 is held at 2147483647, leaving a width of 47.
    const int64_t edge = int64_t{origin} + extent;
    return static_cast<int32_t>(std::min<int64_t>(edge, std::numeric_limits<int32_t>::max()));
}

} // namespace

NewPointer regionCreate() {
    pixman_region32_t* region = createRegionBlock();
    if (!region)
        throw NativeError("out of memory");
    return {region, PointerKind::Region};
}

// The fini and init pair empties the region in place, keeping the block at the same address.
void regionReinit(RegionArg region) {
    pixman_region32_fini(region.data);
    pixman_region32_init(region.data);
}

void regionAddRectangle(RegionArg region, int32_t x, int32_t y, int32_t w, int32_t h) {
    // A non-positive width or height adds nothing.
    if (w < 1 || h < 1)
        return;
    const auto width = static_cast<unsigned int>(farEdge(x, w) - x);
    const auto height = static_cast<unsigned int>(farEdge(y, h) - y);
    // Zero when the origin already sits at INT32_MAX, where the held edge equals x.
    if (width == 0 || height == 0)
        return;
    pixman_region32_union_rect(region.data, region.data, x, y, width, height);
}

bool regionOverlaps(RegionArg region, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w < 1 || h < 1)
        return false;
    pixman_box32_t box{x, y, farEdge(x, w), farEdge(y, h)};
    if (box.x2 <= box.x1 || box.y2 <= box.y1)
        return false;
    // True when the rectangle lies partly or wholly inside the region, that is, for any answer but
    // PIXMAN_REGION_OUT.
    return pixman_region32_contains_rectangle(region.data, &box) != PIXMAN_REGION_OUT;
}

} // namespace tinelo::natives
