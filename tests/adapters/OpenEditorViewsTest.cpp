// The list of editor views that a unit or component tells when it goes: each view listed is
// called once, one that left meanwhile is passed over, and a view leaving while it is being
// called waits until that call has returned (it would be freed under the call).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "adapters/common/OpenEditorViews.h"

namespace tinelo {
namespace {

struct View {
    int told = 0;
};

TEST(OpenEditorViews, AViewLeavingWhileItIsToldWaitsForTheCall) {
    OpenEditorViews<View> views;
    View view;
    views.add(&view);
    std::atomic<bool> inCall{false};
    std::atomic<bool> endCall{false};
    std::atomic<bool> left{false};
    std::thread notice([&] {
        views.tellEach([&](View* told) {
            inCall = true;
            while (!endCall)
                std::this_thread::yield();
            ++told->told;
        });
    });
    while (!inCall)
        std::this_thread::yield();
    std::thread leaving([&] {
        views.remove(&view);
        left = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(left);
    endCall = true;
    notice.join();
    leaving.join();
    EXPECT_TRUE(left);
    EXPECT_EQ(view.told, 1);
    EXPECT_TRUE(views.empty());
}

// A host that lets a second view go while it hears of the first one's close (its gesture's end).
TEST(OpenEditorViews, ANoticePassesOverAViewThatLeftDuringIt) {
    OpenEditorViews<View> views;
    View first, second, third;
    for (View* view : {&first, &second, &third})
        views.add(view);
    std::vector<View*> told;
    views.tellEach([&](View* view) {
        told.push_back(view);
        if (view == &first)
            views.remove(&second);
    });
    EXPECT_EQ(told, (std::vector<View*>{&first, &third}));
    views.remove(&first);
    views.remove(&third);
    EXPECT_TRUE(views.empty());
}

// A host that lets a view go on hearing of its own close: the view leaves from inside the call
// into it, on the same thread, and must not wait for that call to end.
TEST(OpenEditorViews, AViewLeavingFromInsideItsOwnCallDoesNotWaitForItself) {
    // Left to a hung thread on failure, so kept alive past the test.
    auto* views = new OpenEditorViews<View>;
    auto* view = new View;
    auto* done = new std::atomic<bool>{false};
    views->add(view);
    std::thread([views, done] {
        views->tellEach([views](View* told) { views->remove(told); });
        *done = true;
    }).detach();
    for (int i = 0; i < 200 && !*done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(*done);
    EXPECT_TRUE(views->empty());
    delete views;
    delete view;
    delete done;
}

} // namespace
} // namespace tinelo
