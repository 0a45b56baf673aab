// The process-wide list of open Audio Unit editor views. Views add and remove
// themselves; a wrapper that goes away tells every one of them. The wrapper and a view may go
// on two threads at once: a view closes its editor before it removes itself, and its removal
// waits while the wrapper is telling it (adapters/common/OpenEditorViews.h).
#pragma once

namespace tinelo {

class AUWrapper;

class AUWrapperView {
public:
    virtual ~AUWrapperView() = default;
    // The view lets go of the wrapper and its instrument if it is its own. Sent while the
    // wrapper and its instrument still exist.
    virtual void wrapperDeleted(AUWrapper* wrapper) = 0;
};

void addOpenCocoaView(AUWrapperView* view);
void removeOpenCocoaView(AUWrapperView* view);
bool openCocoaViewsEmpty();
void notifyOpenCocoaViewsWrapperDeleted(AUWrapper* wrapper);

} // namespace tinelo
