// OpenEditorViews: the editor views open on something that may go before them and tells them
// when it goes (an Audio Unit when it closes, a VST 3 component at terminate), so that each
// closes its editor while the instrument is still there.
//
// A view joins when it is made and leaves when it is destroyed, on any thread. It closes its
// editor before it leaves, under its own lock, so a notice on another thread finds it either
// still listed (and its call waits on that lock, then finds nothing left to close) or with its
// editor closed. A view that leaves while a notice on another thread is calling it waits until
// that call has returned, so it is never freed under the call; one that leaves from inside the
// call into it (the host let it go on hearing of its close) does not wait for itself. The
// list's lock is held only for the list, never across a call into a view, which may reach the
// host.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tinelo {

template <class View>
class OpenEditorViews {
public:
    void add(View* view) {
        const std::lock_guard<std::mutex> hold(lock);
        views.push_back(view);
    }

    // Waits for a notice's call into the view under way on another thread.
    void remove(View* view) {
        std::unique_lock<std::mutex> hold(lock);
        std::erase(views, view);
        const std::thread::id self = std::this_thread::get_id();
        callEnded.wait(hold, [&] {
            return std::ranges::none_of(beingCalled, [&](const Call& call) {
                return call.view == view && call.thread != self;
            });
        });
    }

    bool empty() {
        const std::lock_guard<std::mutex> hold(lock);
        return views.empty();
    }

    // Calls tell(view) for each view open now, one at a time and outside the lock; a view that
    // has left meanwhile is passed over.
    template <class Tell>
    void tellEach(Tell&& tell) {
        std::unique_lock<std::mutex> hold(lock);
        const std::vector<View*> listed = views;
        for (View* view : listed) {
            if (std::ranges::count(views, view) == 0)
                continue;
            const Call call{view, std::this_thread::get_id()};
            beingCalled.push_back(call);
            hold.unlock();
            tell(view);
            hold.lock();
            beingCalled.erase(std::ranges::find(beingCalled, call));
            callEnded.notify_all();
        }
    }

private:
    struct Call {
        View* view;
        std::thread::id thread;
        bool operator==(const Call&) const = default;
    };

    std::mutex lock;
    std::condition_variable callEnded;
    std::vector<View*> views;
    // One entry for each call into a view under way.
    std::vector<Call> beingCalled;
};

} // namespace tinelo
