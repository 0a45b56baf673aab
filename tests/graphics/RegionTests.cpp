// Script regions: unions of rectangles and the overlap test.
#include <gtest/gtest.h>

#include "tests/graphics/GraphicsScript.h"

namespace {

using tinelo::test::GraphicsScript;

// Each overlap prints 1 or 0, in groups split by spaces: the first square spans x 0 to 9, so a box
// at x 10 misses it, and 20.9 becomes 20, so the second square spans x 20 to 29 and x 30 misses.
TEST(Regions, UniteRectanglesAndAnswerOverlaps) {
    GraphicsScript script;
    // The last rectangle stops at the 32-bit range's end, so a box ending at 2147483598 misses it;
    // reinit empties the region, giving 00.
    EXPECT_EQ(script.run(R"(
        r <- pixman_region32_t_create(); autodelete(r, "pixman_region32_t")
        function overlaps(x, y, w, h) { return pixman_region32_overlaps(r, x, y, w, h) ? "1" : "0" }
        print(overlaps(0, 0, 100, 100) + " ")
        pixman_region32_add_rectangle(r, 0, 0, 10, 10)
        print(overlaps(9, 9, 5, 5) + overlaps(5, 5, 1, 1) + overlaps(10, 0, 5, 5) +
              overlaps(2, 2, 0, 3) + overlaps(2, 2, 3, -1) + " ")
        // Empty rectangles add nothing; a second one makes a union with a gap.
        pixman_region32_add_rectangle(r, 12, 0, 0, 10); pixman_region32_add_rectangle(r, 12, 0, 5, -2)
        pixman_region32_add_rectangle(r, 20.9, 0, 10, 10)
        print(overlaps(12, 0, 5, 5) + overlaps(10, 0, 10, 1) + overlaps(8, 9, 13, 1) +
              overlaps(29, 9, 1, 1) + overlaps(30, 9, 1, 1) + " ")
        // Rectangles reaching past the 32-bit range end at its end.
        pixman_region32_add_rectangle(r, 2147483600, 0, 1000, 10)
        print(overlaps(2147483640, 5, 2000, 2000) + overlaps(2147483500, 0, 99, 10) + " ")
        pixman_region32_reinit(r)
        print(overlaps(0, 0, 100, 100) + overlaps(2147483640, 5, 1, 1))
    )"),
              "0 11000 00110 10 00");
}

} // namespace
