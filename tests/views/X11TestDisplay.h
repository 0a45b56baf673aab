// The test's own side of the X server: a top-level window that plays the host's window, input
// through XTest, screenshots through XGetImage, and a count of X errors on every connection of
// the process.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>
#include <functional>
#include <vector>

#include "editor/PluginGuiInterface.h"

namespace tinelo::viewtest {

class X11TestDisplay {
public:
    X11TestDisplay();
    ~X11TestDisplay();
    X11TestDisplay(const X11TestDisplay&) = delete;
    X11TestDisplay& operator=(const X11TestDisplay&) = delete;

    Display* display() const { return connection; }
    // A new mapped top-level window, the host's window for a plug-in (up to four side by
    // side; windows are not kept out of each other's way beyond that).
    Window makeHostWindow(int width = 250, int height = 200);
    void destroyWindow(Window window);
    // Unmaps a window, as a host hides its plug-in window without closing the editor.
    void hideWindow(Window window);
    // The children of a window, in stacking order.
    std::vector<Window> children(Window parent);
    // Width and height of a window (0, 0 when it does not exist).
    std::pair<int, int> sizeOf(Window window);

    // Pixels of a window as 0x00RRGGBB words.
    std::vector<std::uint32_t> screenshot(Window window, int width, int height);
    // Whether the window shows the framebuffer (its colour channels; the top byte is not
    // shown), waiting up to two seconds for the view's blit to arrive.
    bool showsFramebuffer(Window window, const Framebuffer& image);
    // The same, looked at once: for callers whose own loop must run for the blit to come.
    bool showsFramebufferNow(Window window, const Framebuffer& image);

    // Pointer and buttons through XTest, at window coordinates; each call ends synchronised.
    void moveTo(Window window, int x, int y);
    void press(int button);
    void releaseButton(int button);
    void key(unsigned long keySymbol, bool down);

    // Errors reported on any connection since the display was made (the views' own included).
    static int errors();

private:
    Display* connection;
};

// Runs step until done answers true or two seconds pass; answers done's last answer.
bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done);

} // namespace tinelo::viewtest
