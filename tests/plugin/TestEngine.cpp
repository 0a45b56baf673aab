#include "TestEngine.h"

#include <thread>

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
