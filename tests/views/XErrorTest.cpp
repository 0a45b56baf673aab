// X errors never end the host. A VST 2 host of our own drives the editor in a real X server:
// errors on the editor's own connection stay with the editor (which stops drawing), errors on
// the host's connections still reach the host's handler, and an X server that goes away ends
// the editor and not the process. A test that failed here would have ended the test program.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cstdlib>
#include <string>

#include "adapters/vst2/VST2WrapperEffect.h"
#include "adapters/vst2/VST2WrapperView.h"
#include "tests/support/FakeVstHost.h"
#include "tests/views/ViewTestSupport.h"
#include "tests/views/X11TestDisplay.h"
#include "tests/views/XvfbServer.h"
#include "views/ToolkitViewX11.h"

namespace tinelo::viewtest {
namespace {

const bool xvfb = installXvfbEnvironment();

// Every key asks for a repaint, so that a key is followed by a blit at once.
constexpr const char* kKeyPaintsScript = R"(
image <- cairo_image_surface_create(CAIRO_FORMAT_RGB24, 60, 40);
autodelete(image, "cairo_surface_t");
function paint() { return image; }
function keyDown(name) { update(); return true; }
)";

void* asParent(Window window) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
}

// The handlers a host keeps for its own connections: they count what reaches them.
int hostErrors = 0;
int hostIOErrors = 0;
int countHostError(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}
int countHostIOError(Display*) {
    ++hostIOErrors;
    return 0;
}

// A VST 2 effect with its editor, as a host holds it.
struct Vst2Instance {
    Vst2Instance()
        : effect((new VST2WrapperEffect(&FakeVstHost::audioMaster, createPlugin()))->getAeffect()) {
    }
    ~Vst2Instance() { dispatch(effect, effClose); }
    VST2WrapperView* editor() const {
        return static_cast<VST2WrapperView*>(
            static_cast<VST2WrapperEffect*>(effect->object)->getEditor());
    }
    x11::NativeView* window() const {
        ToolkitViewX11* view = editor()->getToolkitView();
        return view ? view->nativeView : nullptr;
    }
    void idle() {
        TestClock::advance(16);
        dispatch(effect, effEditIdle);
    }
    AEffect* effect;
};

class EditorXErrors : public testing::Test {
protected:
    void SetUp() override {
        VST2WrapperEffect::setEditorFactory(&createVST2WrapperView);
        hostErrors = 0;
        hostIOErrors = 0;
    }
    void TearDown() override {
        VST2WrapperEffect::setEditorFactory(nullptr);
        // The next test's display puts its own handler back.
        XSetIOErrorHandler(nullptr);
    }
    // An error on the host's own connection: a request on a window that does not exist.
    void hostError() {
        XMapWindow(x.display(), 0x7FFFFF);
        XSync(x.display(), False);
    }

    ScriptedViewGuis scripts{kKeyPaintsScript};
    TestClock clock;
    X11TestDisplay x;
    FakeVstHost host;
};

// The host destroys its window while the editor is open and then sends a key: the editor's
// blit after the key fails on the server before the editor has read that its window is gone.
TEST_F(EditorXErrors, AHostWithXlibsDefaultHandlersOutlivesItsWindowGoingFirst) {
    XSetErrorHandler(nullptr); // Xlib's own: it ends the process on any error
    XSetIOErrorHandler(nullptr);
    Vst2Instance a;
    const Window parent = x.makeHostWindow();
    ASSERT_EQ(dispatch(a.effect, effEditOpen, 0, 0, asParent(parent)), 1);
    a.idle();
    const std::uint64_t blits = a.window()->blitCount();
    XDestroyWindow(x.display(), parent);
    XSync(x.display(), False); // gone at the server before the view draws again
    EXPECT_EQ(dispatch(a.effect, effEditKeyDown, 'a', 0), 1);
    EXPECT_GT(a.window()->blitCount(), blits) << "the blit that fails";
    for (int i = 0; i < 4; ++i) {
        a.idle();
        EXPECT_EQ(dispatch(a.effect, effEditKeyDown, 'b', 0), 1);
    }
    EXPECT_FALSE(a.window()->windowUsable()) << "the view stops drawing";
    dispatch(a.effect, effEditClose);
}

// Errors that are not the editor's go where they went before, also from a host that puts its
// handler in after the editors opened; two editors keep to their own errors.
TEST_F(EditorXErrors, OnlyTheEditorsOwnErrorsStayWithIt) {
    Vst2Instance a, b;
    const Window parentA = x.makeHostWindow();
    const Window parentB = x.makeHostWindow();
    ASSERT_EQ(dispatch(a.effect, effEditOpen, 0, 0, asParent(parentA)), 1);
    ASSERT_EQ(dispatch(b.effect, effEditOpen, 0, 0, asParent(parentB)), 1);
    XSetErrorHandler(countHostError); // the host's, in after ours
    a.idle();
    b.idle();
    hostError();
    EXPECT_EQ(hostErrors, 1);

    XDestroyWindow(x.display(), parentA);
    XSync(x.display(), False);
    dispatch(a.effect, effEditKeyDown, 'a', 0);
    const std::uint64_t blitsB = b.window()->blitCount();
    for (int i = 0; i < 4; ++i) {
        a.idle();
        b.idle();
        dispatch(b.effect, effEditKeyDown, 'b', 0);
    }
    EXPECT_EQ(hostErrors, 1) << "the editor's errors are not the host's";
    EXPECT_FALSE(a.window()->windowUsable());
    EXPECT_TRUE(b.window()->windowUsable());
    EXPECT_GT(b.window()->blitCount(), blitsB) << "the other editor draws on";
    hostError();
    EXPECT_EQ(hostErrors, 2);
    dispatch(a.effect, effEditClose);
    dispatch(b.effect, effEditClose);
    hostError();
    EXPECT_EQ(hostErrors, 3) << "and after the editors closed";
}

// The host is no client of the server the editor shows on (the editor makes a window of its
// own there); the server goes away. The editor leaves the host's idle calls, the host's I/O
// error handler hears nothing, and the process goes on.
TEST_F(EditorXErrors, ALostConnectionEndsTheEditorNotTheProcess) {
    XSetIOErrorHandler(countHostIOError);
    const std::string ours = std::getenv("DISPLAY");
    XvfbServer doomed;
    std::string error;
    ASSERT_TRUE(doomed.start(error)) << error;
    Vst2Instance a;
    ASSERT_EQ(dispatch(a.effect, effEditOpen, 0, 0, nullptr), 1);
    setenv("DISPLAY", ours.c_str(), 1);
    a.idle();
    EXPECT_EQ(a.editor()->idleLoop().eventHandlerCount(), 1u);

    doomed.stop();
    ASSERT_TRUE(pumpUntil([&] { a.idle(); },
                          [&] { return a.editor()->idleLoop().eventHandlerCount() == 0; }));
    EXPECT_EQ(a.editor()->idleLoop().timerCount(), 0u);
    EXPECT_FALSE(a.window()->inWindow());
    EXPECT_EQ(hostIOErrors, 0);
    EXPECT_EQ(dispatch(a.effect, effEditKeyDown, 'a', 0), 1) << "the editor still takes keys";
    dispatch(a.effect, effEditClose);
    hostError();
    EXPECT_EQ(X11TestDisplay::errors(), 1) << "the host's own connection is as it was";
}

} // namespace
} // namespace tinelo::viewtest
