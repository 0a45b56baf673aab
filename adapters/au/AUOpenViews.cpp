#include "adapters/au/AUOpenViews.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tinelo {

namespace {

std::mutex viewsLock;
std::vector<AUWrapperView*> openCocoaViews;

} // namespace

void addOpenCocoaView(AUWrapperView* view) {
    std::lock_guard<std::mutex> hold(viewsLock);
    openCocoaViews.push_back(view);
}

void removeOpenCocoaView(AUWrapperView* view) {
    std::lock_guard<std::mutex> hold(viewsLock);
    std::erase(openCocoaViews, view);
}

bool openCocoaViewsEmpty() {
    std::lock_guard<std::mutex> hold(viewsLock);
    return openCocoaViews.empty();
}

void notifyOpenCocoaViewsWrapperDeleted(AUWrapper* wrapper) {
    std::vector<AUWrapperView*> views;
    {
        std::lock_guard<std::mutex> hold(viewsLock);
        views = openCocoaViews;
    }
    for (AUWrapperView* view : views)
        view->wrapperDeleted(wrapper);
}

} // namespace tinelo
