/*
 * Holds the process-wide open views in one function-local static OpenEditorViews, built on first
 * use, and forwards adding, removing, emptiness queries and wrapper-deletion notices to it.
 */
#include "adapters/au/AUOpenViews.h"

#include "adapters/common/OpenEditorViews.h"

namespace tinelo {

namespace {

OpenEditorViews<AUWrapperView>& openCocoaViews() {
    static OpenEditorViews<AUWrapperView> views;
    return views;
}

} // namespace

void addOpenCocoaView(AUWrapperView* view) {
    openCocoaViews().add(view);
}

void removeOpenCocoaView(AUWrapperView* view) {
    openCocoaViews().remove(view);
}

bool openCocoaViewsEmpty() {
    return openCocoaViews().empty();
}

void notifyOpenCocoaViewsWrapperDeleted(AUWrapper* wrapper) {
    openCocoaViews().tellEach([wrapper](AUWrapperView* view) { view->wrapperDeleted(wrapper); });
}

} // namespace tinelo
