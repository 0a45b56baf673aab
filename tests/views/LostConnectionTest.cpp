// An editor whose X connection is lost while its host lives on: the server drops the editor's
// connection alone (it kills the editor's client, as xkill does), or the server the editor shows
// on goes away while the host is no client of it. The host keeps an I/O error handler that ends
// the process, as Xlib's own does, so the editor has to find the loss before Xlib does: it stops
// drawing and leaves the host's loop, closes cleanly, and a new editor opens a connection of its
// own and draws. Each case runs in a child process (a death test), which ends with status 0 only
// when it got through with every check holding; the host's handler ends it with status 3.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "adapters/vst2/VST2WrapperEffect.h"
#include "adapters/vst2/VST2WrapperView.h"
#include "adapters/vst3/VST3WrapperEffect.h"
#include "adapters/vst3/VST3WrapperView.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/Vst3HostStubs.h"
#include "tests/views/TestScripts.h"
#include "tests/views/ViewTestSupport.h"
#include "tests/views/Vst3TestHost.h"
#include "tests/views/X11TestDisplay.h"
#include "tests/views/XvfbServer.h"
#include "views/ToolkitViewX11.h"

namespace tinelo::viewtest {
namespace {

const bool xvfb = installXvfbEnvironment();

// The slider, and a repaint for every key, so that a key from the host makes the editor draw.
const std::string kScript = std::string(kSliderScript) + R"(
function keyDown(name) { update(); return true; }
)";

constexpr int kEndedByTheHostsHandler = 3;

int endTheHost(Display* display) {
    std::fprintf(stderr, "the host's I/O error handler was called for %s: it ends the process\n",
                 DisplayString(display));
    std::exit(kEndedByTheHostsHandler);
}

void* asParent(Window window) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
}

// An editor through its host's own calls. open with parent 0 shows it on the root window of
// the display DISPLAY names.
class HostedEditor {
public:
    virtual ~HostedEditor() = default;
    virtual bool open(Window parent) = 0;
    // One turn of the host's loop, 16 ms after the last: the editor's timers and descriptors.
    virtual void turn() = 0;
    virtual void key() = 0;
    virtual void close() = 0;
    virtual ToolkitViewX11* toolkitView() const = 0;
    // Timers and descriptors of the editor's that the host's loop serves.
    virtual std::size_t loopEntries() const = 0;

    x11::NativeView* window() const {
        ToolkitViewX11* view = toolkitView();
        return view ? view->nativeView : nullptr;
    }
};

class Vst3Editor final : public HostedEditor {
public:
    Vst3Editor() {
        vst3::VST3WrapperEffect::setEditorViewFactory(&vst3::createVST3WrapperView);
        effect = new vst3::VST3WrapperEffect();
        effect->initialize(&host);
    }
    ~Vst3Editor() override {
        close();
        effect->terminate();
        effect->release();
        vst3::VST3WrapperEffect::setEditorViewFactory(nullptr);
    }
    bool open(Window parent) override {
        view = effect->createView(Vst::ViewType::kEditor);
        if (!view)
            return false;
        view->setFrame(&frame);
        return view->attached(asParent(parent), kPlatformTypeX11EmbedWindowID) == kResultOk;
    }
    void turn() override {
        ManualClock::advance(16);
        loop.fireTimers();
        loop.serveEvents();
    }
    void key() override {
        if (view)
            view->onKeyDown('k', 0, 0);
    }
    void close() override {
        if (!view)
            return;
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
    }
    ToolkitViewX11* toolkitView() const override {
        return view ? static_cast<vst3::VST3WrapperView*>(view)->getToolkitView() : nullptr;
    }
    std::size_t loopEntries() const override { return loop.timers.size() + loop.handlers.size(); }

private:
    vst3test::HostApplication host{"Lost Connection Host"};
    TestRunLoop loop;
    TestPlugFrame frame{&loop};
    vst3::VST3WrapperEffect* effect = nullptr;
    IPlugView* view = nullptr;
};

class Vst2Editor final : public HostedEditor {
public:
    Vst2Editor() {
        VST2WrapperEffect::setEditorFactory(&createVST2WrapperView);
        effect = (new VST2WrapperEffect(&FakeVstHost::audioMaster, createPlugin()))->getAeffect();
    }
    ~Vst2Editor() override {
        dispatch(effect, effClose);
        VST2WrapperEffect::setEditorFactory(nullptr);
    }
    bool open(Window parent) override {
        return dispatch(effect, effEditOpen, 0, 0, asParent(parent)) == 1;
    }
    void turn() override {
        ManualClock::advance(16);
        dispatch(effect, effEditIdle);
    }
    void key() override { dispatch(effect, effEditKeyDown, 'k', 0); }
    void close() override { dispatch(effect, effEditClose); }
    ToolkitViewX11* toolkitView() const override { return editor()->getToolkitView(); }
    std::size_t loopEntries() const override {
        return editor()->idleLoop().timerCount() + editor()->idleLoop().eventHandlerCount();
    }

private:
    VST2WrapperView* editor() const {
        return static_cast<VST2WrapperView*>(
            static_cast<VST2WrapperEffect*>(effect->object)->getEditor());
    }
    FakeVstHost host;
    AEffect* effect = nullptr;
};

enum class Format {
    Vst3,
    Vst2
};
enum class Loss {
    EditorKilled,
    ServerGone
};
// What reaches the editor first after the loss: the host's loop, or a key from the host, which
// makes it draw.
enum class First {
    Loop,
    Key
};

struct Case {
    const char* name;
    Format format;
    Loss loss;
    First first;
};

std::unique_ptr<HostedEditor> makeEditor(Format format) {
    if (format == Format::Vst3)
        return std::make_unique<Vst3Editor>();
    return std::make_unique<Vst2Editor>();
}

// The host's life through the loss, in the child process.
void liveThroughTheLoss(const Case& c) {
    XSetIOErrorHandler(endTheHost);
    ScriptedViewGuis scripts{kScript.c_str()};
    ManualClock clock;
    X11TestDisplay x;
    const Window parent = x.makeHostWindow();
    std::unique_ptr<HostedEditor> editor = makeEditor(c.format);
    std::optional<XvfbServer> doomed;
    if (c.loss == Loss::ServerGone) {
        // The editor alone shows on a second server.
        const std::string ours = std::getenv("DISPLAY");
        std::string error;
        doomed.emplace();
        ASSERT_TRUE(doomed->start(error)) << error;
        const bool opened = editor->open(0);
        setenv("DISPLAY", ours.c_str(), 1);
        ASSERT_TRUE(opened);
    } else {
        ASSERT_TRUE(editor->open(parent));
    }
    ASSERT_TRUE(pumpUntil([&] { editor->turn(); },
                          [&] { return editor->window() && editor->window()->blitCount() > 0; }));
    const std::uint64_t blits = editor->window()->blitCount();

    if (c.loss == Loss::EditorKilled) {
        XKillClient(x.display(), editor->window()->windowId());
        XSync(x.display(), False); // the server has closed the editor's connection
    } else {
        doomed->stop();
    }
    if (c.first == First::Key)
        editor->key();
    EXPECT_TRUE(pumpUntil([&] { editor->turn(); }, [&] { return editor->loopEntries() == 0; }))
        << "the editor leaves the host's loop";
    ASSERT_NE(editor->window(), nullptr);
    EXPECT_FALSE(editor->window()->inWindow());
    EXPECT_EQ(editor->window()->blitCount(), blits) << "nothing drawn on the lost connection";
    editor->key();
    editor->turn();
    editor->close();

    // A new editor in the host's window, on a connection of its own.
    editor->open(parent);
    const std::vector<Window> windows = x.children(parent);
    ASSERT_EQ(windows.size(), 1u) << "the new editor's window alone";
    const HeadlessImage expected =
        headlessImage(kScript.c_str(), editor->toolkitView()->plugin->getParameter(0));
    EXPECT_TRUE(pumpUntil([&] { editor->turn(); },
                          [&] { return x.showsFramebufferNow(windows[0], expected.image); }))
        << "the new editor draws";
    editor->close();
    editor.reset();
    EXPECT_EQ(X11TestDisplay::errors(), 0);
}

// The child's part: gtest reports nothing from a death test's child, so its failures are written
// to stderr here, which the parent shows when the status is not 0.
[[noreturn]] void liveThroughTheLossInAChild(const Case& c) {
    testing::TestPartResultArray failures;
    {
        const testing::ScopedFakeTestPartResultReporter record(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
        liveThroughTheLoss(c);
    }
    for (int i = 0; i < failures.size(); ++i) {
        const testing::TestPartResult& failure = failures.GetTestPartResult(i);
        std::fprintf(stderr, "%s:%d: %s\n", failure.file_name(), failure.line_number(),
                     failure.message());
    }
    std::exit(failures.size() == 0 ? 0 : 1);
}

TEST(LostConnection, TheHostLivesOnAndANewEditorDraws) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case cases[] = {
        {"VST 3, editor killed, the host's loop first", Format::Vst3, Loss::EditorKilled,
         First::Loop},
        {"VST 3, editor killed, a key first", Format::Vst3, Loss::EditorKilled, First::Key},
        {"VST 2, editor killed, the host's idle first", Format::Vst2, Loss::EditorKilled,
         First::Loop},
        {"VST 2, editor killed, a key first", Format::Vst2, Loss::EditorKilled, First::Key},
        {"VST 3, server gone, the host's loop first", Format::Vst3, Loss::ServerGone, First::Loop},
        {"VST 3, server gone, a key first", Format::Vst3, Loss::ServerGone, First::Key},
        {"VST 2, server gone, the host's idle first", Format::Vst2, Loss::ServerGone, First::Loop},
        {"VST 2, server gone, a key first", Format::Vst2, Loss::ServerGone, First::Key},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(liveThroughTheLossInAChild(c), testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace tinelo::viewtest
