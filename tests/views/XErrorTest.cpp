// X errors never end the host, and the editors leave the host's error handling as it is. A VST 2
// host of our own drives the editor in a real X server: errors on the editor's own connection
// stay with the editor (which stops drawing), and errors on the host's connections reach the
// handler the host keeps, whatever other modules do with theirs meanwhile (a lost connection:
// LostConnectionTest.cpp). A test that failed here may have ended the test program.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

#include "adapters/vst2/VST2WrapperEffect.h"
#include "adapters/vst2/VST2WrapperView.h"
#include "platform/x11/Connections.h"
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
int countHostError(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

// The handlers on top now (read by putting them back at once).
XErrorHandler topErrorHandler() {
    const XErrorHandler top = XSetErrorHandler(nullptr);
    XSetErrorHandler(top);
    return top;
}
XIOErrorHandler topIOErrorHandler() {
    const XIOErrorHandler top = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(top);
    return top;
}

// Another vendor's module that swaps a temporary handler in and back (HandlerSwapModule.cpp),
// loaded until unload.
class SwappingModule {
public:
    SwappingModule() : handle(dlopen(TINELO_HANDLER_SWAP_MODULE, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle)
            throw std::runtime_error(dlerror());
        swapIn = find<void (*)()>("swapInHandler");
        putBack = find<void (*)()>("putBackHandler");
        temporary = find<XErrorHandler (*)()>("temporaryHandlerAddress")();
        calls = find<int (*)()>("temporaryHandlerCalls");
    }
    ~SwappingModule() { unload(); }
    SwappingModule(const SwappingModule&) = delete;
    SwappingModule& operator=(const SwappingModule&) = delete;

    // Errors its temporary handler has seen (as last read while it was loaded).
    int temporaryCalls() {
        if (handle)
            lastCalls = calls();
        return lastCalls;
    }
    void unload() {
        if (!handle)
            return;
        temporaryCalls();
        dlclose(handle);
        handle = nullptr;
    }

    void (*swapIn)() = nullptr;
    void (*putBack)() = nullptr;
    XErrorHandler temporary = nullptr;

private:
    template <class Function>
    Function find(const char* name) {
        auto found = reinterpret_cast<Function>(dlsym(handle, name));
        if (!found)
            throw std::runtime_error(name);
        return found;
    }
    void* handle;
    int (*calls)() = nullptr;
    int lastCalls = 0;
};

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
        ManualClock::advance(16);
        dispatch(effect, effEditIdle);
    }
    AEffect* effect;
};

class EditorXErrors : public testing::Test {
protected:
    void SetUp() override {
        VST2WrapperEffect::setEditorFactory(&createVST2WrapperView);
        hostErrors = 0;
    }
    void TearDown() override { VST2WrapperEffect::setEditorFactory(nullptr); }
    // An error on the host's own connection: a request on a window that does not exist.
    void hostError() {
        XMapWindow(x.display(), 0x7FFFFF);
        XSync(x.display(), False);
    }

    // See TheHostsErrorsReachItsOwnHandlerWhateverTheOrder. After every step the handlers on
    // top are the ones the host and the module put there.
    void runSteps(const char* steps) {
        const XErrorHandler before = topErrorHandler();
        const XIOErrorHandler ioBefore = topIOErrorHandler();
        XErrorHandler top = before;
        XErrorHandler beneath = nullptr; // what the module found when it swapped
        std::optional<Vst2Instance> editors[2];
        Window parents[2] = {};
        std::optional<SwappingModule> module;
        module.emplace();
        hostErrors = 0;
        int hostExpected = 0;
        for (const char* step = steps; *step; ++step) {
            SCOPED_TRACE(std::string("step ") + *step + " of " + steps);
            switch (*step) {
            case 'H':
                XSetErrorHandler(countHostError);
                top = countHostError;
                break;
            case 'A':
            case 'B': {
                std::optional<Vst2Instance>& editor = editors[*step - 'A'];
                editor.emplace();
                parents[*step - 'A'] = x.makeHostWindow();
                ASSERT_EQ(
                    dispatch(editor->effect, effEditOpen, 0, 0, asParent(parents[*step - 'A'])), 1);
                editor->idle();
                break;
            }
            case 'a':
            case 'b': {
                std::optional<Vst2Instance>& editor = editors[*step - 'a'];
                dispatch(editor->effect, effEditClose);
                editor.reset();
                break;
            }
            case 'i':
                for (auto& editor : editors) {
                    if (editor) {
                        editor->idle();
                        EXPECT_EQ(dispatch(editor->effect, effEditKeyDown, 'i', 0), 1);
                    }
                }
                break;
            case 'S':
                module->swapIn();
                beneath = top;
                top = module->temporary;
                break;
            case 'R':
                module->putBack();
                top = beneath;
                break;
            case 'U': module->unload(); break;
            case 'x': {
                const int ours = x11::untrappedErrors();
                x.destroyWindow(parents[0]);
                EXPECT_EQ(dispatch(editors[0]->effect, effEditKeyDown, 'x', 0), 1);
                EXPECT_TRUE(pumpUntil([&] { editors[0]->idle(); },
                                      [&] { return x11::untrappedErrors() > ours; }))
                    << "the editor's own error, kept on its connection";
                break;
            }
            case 'e':
                hostError();
                ++hostExpected;
                break;
            }
            ASSERT_EQ(topErrorHandler(), top) << "the handler on top is the host's business";
            ASSERT_EQ(topIOErrorHandler(), ioBefore);
            ASSERT_EQ(hostErrors, hostExpected) << "the host's handler hears its own errors only";
            ASSERT_EQ(module->temporaryCalls(), 0) << "nothing reaches the module's handler";
        }
        for (auto& editor : editors)
            if (editor)
                dispatch(editor->effect, effEditClose);
        XSetErrorHandler(before);
    }

    ScriptedViewGuis scripts{kKeyPaintsScript};
    ManualClock clock;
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

// Whatever order the host, the editors and another module install, swap and unload handlers in,
// the host's own errors reach the handler the host and that module left on top, and the
// editors' errors reach no handler at all: the editors take no part. Steps: H the host installs
// its handler; A, B an editor opens, a, b it closes; i the open editors draw; S the module swaps
// its handler in, R it puts back the one it found, U it is unloaded; x the host destroys editor
// A's window under it, and A's next blit fails on A's own connection; e an error on the host's
// connection.
TEST_F(EditorXErrors, TheHostsErrorsReachItsOwnHandlerWhateverTheOrder) {
    const struct Case {
        const char* name;
        const char* steps;
    } cases[] = {
        {"the host's handler in before two editors", "HAeBieaebe"},
        {"the host's handler in after an editor opened", "AHeBiebae"},
        {"the module swaps around an editor's drawing", "HASiReieUe"},
        {"the module swaps while an editor opens", "HSARieUeae"},
        {"a second editor opens during the swap", "HASBiReUbie"},
        {"an editor closes during the swap", "HABSaRUebe"},
        {"an editor's own errors during the swap", "HASxRUeae"},
        {"an editor's own errors beside another editor", "HABxeaibe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSteps(c.steps);
        if (HasFatalFailure())
            return;
    }
}

// A host that keeps Xlib's own handler, which ends the process on any error: with editors open
// and another module that swapped its handler in and back and was unloaded meanwhile, the host's
// own error still ends the process there, with Xlib's report (and no call into the unloaded
// module, which would end it by a signal instead).
TEST_F(EditorXErrors, AHostWithXlibsDefaultHandlerIsEndedByItsOwnErrorsAsBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto hostLife = [this] {
        XSetErrorHandler(nullptr);
        Vst2Instance a, b;
        SwappingModule module;
        dispatch(a.effect, effEditOpen, 0, 0, asParent(x.makeHostWindow()));
        a.idle();
        module.swapIn();
        dispatch(b.effect, effEditOpen, 0, 0, asParent(x.makeHostWindow()));
        a.idle();
        b.idle();
        module.putBack();
        module.unload();
        dispatch(a.effect, effEditClose);
        b.idle();
        hostError();
        std::exit(0); // the error went elsewhere
    };
    const auto endedByXlib = [](int status) {
        return WIFEXITED(status) && WEXITSTATUS(status) != 0;
    };
    EXPECT_EXIT(hostLife(), endedByXlib, "X Error of failed request: +BadWindow");
}

} // namespace
} // namespace tinelo::viewtest
