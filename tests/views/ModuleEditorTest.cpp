// The built modules as hosts load them: the toolkit entries both export, and the VST 3 bundle's
// editor through its factory, showing the stored GUI script in a real X server.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "editor/PluginGuiInterface.h"
#include "editor/PluginGui.h"
#include "editor/driver/EditorDriver.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "plugin/PluginInterface.h"
#include "tests/support/Vst3HostStubs.h"
#include "tests/views/Vst3TestHost.h"
#include "tests/views/X11TestDisplay.h"
#include "tests/views/XvfbServer.h"

namespace tinelo::viewtest {
namespace {

// Initialized during static initialization, so the call runs before any test in this file.
const bool xvfb = installXvfbEnvironment();

using namespace Steinberg;
using namespace Steinberg::Vst;

struct LoadedModule {
    // RTLD_NOW resolves every symbol at load, so an unresolved one makes dlopen fail here and not
    // at a later call. RTLD_LOCAL keeps each module's symbols out of the global namespace, so the
    // two modules' same-named entries do not mix.
    explicit LoadedModule(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedModule() {
        if (handle)
            dlclose(handle);
    }
    template <class Function>
    Function find(const char* name) const {
        // find returns null both when loading failed and when the symbol is missing, so callers
        // check one value.
        return handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
    }
    void* handle;
};

using MakePlugin = PluginInterface* (*)();
using MakeGui = PluginGuiInterface* (*)();

// Both binaries must export the same two entries. Two instruments from one module must be distinct
// objects whose parameters stay apart: setting the second to 0.875 leaves the first at 0.125.
TEST(ModuleEntries, BothModulesMakeIndependentInstrumentsAndGuis) {
    for (const char* path : {TINELO_VST3_BINARY, TINELO_VST2_MODULE}) {
        LoadedModule module(path);
        ASSERT_NE(module.handle, nullptr) << dlerror();
        auto makePlugin = module.find<MakePlugin>("createToolkitPlugin");
        auto makeGui = module.find<MakeGui>("createToolkitPluginGui");
        ASSERT_NE(makePlugin, nullptr) << path;
        ASSERT_NE(makeGui, nullptr) << path;
        PluginInterface* first = makePlugin();
        PluginInterface* second = makePlugin();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        first->setParameter(0, 0.125f);
        second->setParameter(0, 0.875f);
        EXPECT_FLOAT_EQ(first->getParameter(0), 0.125f);

        PluginGuiInterface* gui = makeGui();
        ASSERT_NE(gui, nullptr);
        // The GUI opens on the first instrument with a null second argument and must return 1. It
        // is released before that instrument.
        EXPECT_EQ(gui->open(first, nullptr), 1);
        gui->paint();
        gui->tick();
        gui->release();
        first->release();
        second->release();
    }
}

// The display outlives the inner block. Its error count is therefore read after every object from
// the module is released and the module itself is closed.
TEST(ModuleEditor, TheBundlesEditorShowsTheStoredScript) {
    X11TestDisplay x;
    {
        LoadedModule module(TINELO_VST3_BINARY);
        ASSERT_NE(module.handle, nullptr) << dlerror();
        auto getFactory = module.find<IPluginFactory* (*)()>("GetPluginFactory");
        ASSERT_NE(getFactory, nullptr);
        IPluginFactory* factory = getFactory();
        PClassInfo info;
        // The factory's first class is taken as the component.
        ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
        IComponent* component = nullptr;
        ASSERT_EQ(factory->createInstance(info.cid, IComponent::iid,
                                          reinterpret_cast<void**>(&component)),
                  kResultOk);
        vst3test::HostApplication host{"Module Test Host"};
        ASSERT_EQ(component->initialize(&host), kResultOk);
        IEditController* controller = nullptr;
        // The edit controller is queried from the component object itself; a null result fails the
        // next assert.
        component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller));
        ASSERT_NE(controller, nullptr);

        TestRunLoop loop;
        TestPlugFrame frame{&loop};
        const Window parent = x.makeHostWindow(600, 400);
        IPlugView* view = controller->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)),
                                 kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        ASSERT_EQ(x.children(parent).size(), 1u);
        // Attaching registers one timer with the frame's run loop, and removed must take it away
        // again.
        EXPECT_EQ(loop.timers.size(), 1u);

        // The stored script as the headless editor shows it (a fresh instrument on both sides).
        // Settled: the value fields fill in during the first ticks.
        EditorDriver headless;
        headless.tick(8);
        headless.gui().paint();
        const Framebuffer image = headless.framebuffer();
        ViewRect size;
        view->getSize(&size);
        // When the script gives an image, the view's width must match it and the window must come
        // to show the same pixels. Otherwise the view is expected at 400 by 300.
        if (image.pixels && image.width > 0) {
            EXPECT_EQ(size.getWidth(), image.width);
            const Window window = x.children(parent).at(0);
            // The settled picture, as the host's run loop brings it (events and ticks).
            EXPECT_TRUE(pumpUntil([&] { loop.fireTimers(), loop.serveEvents(); },
                                  [&] { return x.showsFramebufferNow(window, image); }));
        } else {
            EXPECT_EQ(size.getWidth(), 400) << "a script without an image";
            EXPECT_EQ(size.getHeight(), 300);
        }

        // After removed, the child window, timers and handlers are all gone. Release then runs
        // view, controller, component after terminate, and factory last.
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_TRUE(x.children(parent).empty());
        EXPECT_TRUE(loop.timers.empty());
        EXPECT_TRUE(loop.handlers.empty());
        view->setFrame(nullptr);
        view->release();
        controller->release();
        component->terminate();
        component->release();
        factory->release();
    }
    EXPECT_EQ(X11TestDisplay::errors(), 0);
}

} // namespace
} // namespace tinelo::viewtest
