// The toolkit view's steps on the user-interface thread while an audio thread sets parameters:
// the changed-parameter list the steps read is written by the setters meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "editor/PluginGui.h"
#include "plugin/PluginInterface.h"
#include "tests/views/ViewTestSupport.h"
#include "views/ToolkitViewX11.h"

namespace tinelo::viewtest {
namespace {

TEST(ToolkitViewThreads, StepsReadTheChangedListWhileAnotherThreadSetsParameters) {
    // The script counts each updateSingleParam call in singles and counts in bad any index outside
    // 0 to 12; the audio thread only sets indices 0 to 12 (i % 13), so bad must stay 0.
    const char* script = R"(
image <- cairo_image_surface_create(CAIRO_FORMAT_RGB24, 20, 10);
autodelete(image, "cairo_surface_t");
singles <- 0;
bad <- 0;
function paint() { return image; }
function updateSingleParam(i) {
  singles = singles + 1;
  if (i < 0 || i >= 13) bad = bad + 1;
}
)";
    ManualClock clock;
    PluginInterface* plugin = createPlugin();
    auto* gui = static_cast<PluginGui*>(createPluginGui());
    gui->useScript(script);
    std::atomic<std::uint8_t> dirty{0};
    {
        ToolkitViewX11 view(gui, plugin);
        // The view gets the flag the audio thread stores 1 into after every set, so its steps keep
        // finding changes to read while the setter runs.
        view.dirtyFlag = DirtyFlag(&dirty);

        std::atomic<bool> done{false};
        std::atomic<int> sets{0};
        std::thread audio([&] {
            for (int i = 0; !done.load(std::memory_order_relaxed); ++i) {
                plugin->setParameter(i % 13, static_cast<float>(i % 97) / 97.0f);
                dirty.store(1);
                sets.fetch_add(1);
            }
        });
        // Waits for the first set, so the 10000 steps overlap the setter rather than finishing
        // before it starts.
        while (sets.load() == 0)
            std::this_thread::yield();
        for (int step = 0; step < 10000; ++step) {
            ManualClock::advance(16);
            view.idle();
        }
        // The relaxed load in the audio loop sees this store eventually; join then orders all of
        // its writes before the checks below.
        done = true;
        audio.join();
        // A nonzero singles shows the steps delivered single-parameter updates at all, so bad
        // being 0 checks something.
        EXPECT_GT(scriptInteger(view.gui, "singles"), 0);
        EXPECT_EQ(scriptInteger(view.gui, "bad"), 0);
    }
    releasePlugin(plugin);
}

} // namespace
} // namespace tinelo::viewtest
