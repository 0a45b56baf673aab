/*
 * Tries the region on a joined probe thread, leaving it at once on success so no hold remains.
 */
#include "TestEngine.h"

#include <thread>

namespace tinelo {

bool isFreeForOthers(CriticalRegion& region) {
    bool entered = false;
    std::thread probe([&] {
        entered = region.tryEnter();
        if (entered)
            region.leave();
    });
    probe.join();
    return entered;
}

} // namespace tinelo
