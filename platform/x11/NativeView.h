// NativeView: an X11 child window with the few services the editor views use of a native view:
// a place in the host's window, drawing on demand, a repeating timer, input events in view
// coordinates, cursors, keyboard focus and a blit of 32-bit images.
//
// Each view opens its own connection to the X server (Connections.h), so two editors in one
// process share no X state, and watches that connection on the run loop it is given. An X error
// on it stops the view's drawing and is not the host's business. Nor is its loss (the server
// dropped the connection, or went away): the view finds it on the socket before Xlib would tell
// the host's I/O error handler, stops drawing and leaves its window and the run loop. Views are
// reference counted: event dispatch and timer callbacks hold a reference, so a view removed from
// inside its own handler lives until the handler returns.
//
// A view knows whether it can be seen: it follows its window and every ancestor up to the
// root. While any of them is unmapped its timer runs at most twice a second and each fire only
// looks again (a host that hides a window instead of closing it costs nothing); when it can be
// seen again the timer comes back and viewableChanged tells the subclass.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/x11/Event.h"
#include "platform/x11/RunLoop.h"

struct _XDisplay;
union _XEvent;

namespace tinelo::x11 {

using WindowId = unsigned long;
using CursorId = unsigned long;

class ImageBlitter;

class NativeView : private TimerHandler, private EventHandler {
public:
    NativeView();
    NativeView(const NativeView&) = delete;
    NativeView& operator=(const NativeView&) = delete;

    void retain() { ++references; }
    void release();

    // Opens a connection, makes the view's window inside parent (the root window when parent
    // is 0) at (x, y) with the given size, shows it and starts serving its events on loop.
    // False when there is no display or the parent does not exist; the view stays out.
    bool addToParent(WindowId parent, RunLoop* loop, int x, int y, int width, int height);
    // Stops the timer and the event watch, destroys the window and closes the connection.
    void removeFromSuperview();
    bool inWindow() const { return window != 0; }
    // In a window that still exists, on a connection without errors: once the host has
    // destroyed its window, and ours with it, a request on ours would only bring an X error.
    bool windowUsable() const;
    // The window and all its ancestors are mapped (and the window usable).
    bool isViewable() const { return viewable && windowUsable(); }

    void setFrame(int x, int y, int width, int height);
    void setFrameSize(int width, int height);
    int frameWidth() const { return width; }
    int frameHeight() const { return height; }

    // Asks for drawRect at the end of the current dispatch (at once when nothing dispatches).
    void setNeedsDisplay();
    void displayIfNeeded();

    // Held around work on the view from outside its own dispatch (a host's call into the
    // editor): drawing and the events Xlib reads meanwhile wait until the outermost scope
    // ends, and are served then. Round trips (syncs, replies) move events from the socket to
    // Xlib's queue, where the descriptor no longer shows them to the run loop.
    class DispatchScope {
    public:
        explicit DispatchScope(NativeView* view);
        ~DispatchScope();
        DispatchScope(const DispatchScope&) = delete;
        DispatchScope& operator=(const DispatchScope&) = delete;

    private:
        NativeView* view;
    };

    // A repeating timer that calls timerFired while the view can be seen; scheduling again
    // replaces it. While it cannot, the run loop has a slow timer that only looks again.
    void scheduleTimer(std::uint32_t milliseconds);
    void invalidateTimer();
    bool timerScheduled() const { return timerWanted; }
    // The interval the run loop has now (0 for none).
    std::uint32_t runLoopTimerInterval() const { return timerInterval; }

    // Keyboard focus to this window (true) or back to its parent (false), when it is shown.
    void makeFirstResponder(bool focus);

    // Copies 32-bit words laid out as 0x00RRGGBB (the top byte is ignored) to the window's
    // top left corner and flushes.
    void blit(const std::uint32_t* pixels, int imageWidth, int imageHeight, int strideBytes);
    // Blits so far (for tests and benchmarks).
    std::uint64_t blitCount() const { return blits; }

    // Cursors of this view's connection. A font cursor by its shape number, or a theme cursor
    // by name with the shape as fallback; both are kept until the view leaves its window.
    CursorId fontCursor(unsigned int shape, const char* themeName = nullptr);
    void showCursor(CursorId cursor);
    // Shows a cursor made from premultiplied ARGB words. The one made last is kept with the
    // pixels and size it came from, until the view leaves its window: the same image again
    // shows it without making it anew. Pointer and size both decide, as a new image of another
    // size may be drawn where an old one was freed. No image (or an unusable size) makes none.
    void showImageCursor(const std::uint32_t* pixels, int width, int height, int hotX, int hotY);
    CursorId imageCursor() const { return customCursor.id; }
    int imageCursorWidth() const { return customCursor.width; }

    // The modifier state of the last event the view saw (the application's current event).
    unsigned int currentModifierState() const { return lastState; }
    // The pointer is over the window (as its last crossing event said).
    bool pointerInside() const { return pointerIn; }

    _XDisplay* display() const { return connection; }
    WindowId windowId() const { return window; }

protected:
    virtual ~NativeView();

    virtual void viewDidMoveToWindow() {}
    // isViewable has changed (it is checked at the end of each dispatch).
    virtual void viewableChanged() {}
    virtual void drawRect() {}
    virtual void timerFired() {}

    virtual void mouseDown(const Event&) {}
    virtual void mouseUp(const Event&) {}
    virtual void rightMouseDown(const Event&) {}
    virtual void rightMouseUp(const Event&) {}
    virtual void otherMouseDown(const Event&) {}
    virtual void otherMouseUp(const Event&) {}
    virtual void mouseMoved(const Event&) {}
    virtual void mouseDragged(const Event&) {}
    virtual void rightMouseDragged(const Event&) {}
    virtual void otherMouseDragged(const Event&) {}
    virtual void scrollWheel(const Event&) {}
    virtual void keyDown(const Event&) {}
    virtual void keyUp(const Event&) {}
    virtual void flagsChanged(const Event&) {}
    virtual void mouseEntered(const Event&) {}
    virtual void mouseExited(const Event&) {}

private:
    void onTimer() override;
    void onFdIsSet(int fd) override;
    void dispatchPending();
    // Outside any dispatch: draws when asked and serves the events already in Xlib's queue,
    // until neither is left.
    void serveQueued();
    void dispatch(const _XEvent& event);
    void deliver(const Event& event);
    void endConnection();
    // The pointer left the window with buttons down (state): when the window is no longer
    // viewable, their releases will never come here and are delivered now.
    void releaseLostButtons(int x, int y, unsigned int state);
    // The run loop's timer as the wanted one, the view's visibility and its window allow.
    void applyTimer();
    // Selects structure events on every ancestor (again after a reparenting).
    void watchAncestors();
    bool queryViewable();
    // Looks up whether the view can be seen now (a few round trips).
    void refreshViewable();
    // After a dispatch: a lost connection ends the view; a changed visibility is looked up.
    void checkConnection();
    void updateViewable();

    int references = 1;
    int dispatchDepth = 0;
    _XDisplay* connection = nullptr;
    WindowId window = 0;
    WindowId parentWindow = 0;
    RunLoop* runLoop = nullptr;
    bool watching = false;
    bool timerWanted = false;
    std::uint32_t timerMilliseconds = 0;
    std::uint32_t timerInterval = 0;
    bool needsDisplay = false;
    bool windowDestroyed = false;
    bool viewable = false;
    bool viewableStale = false;
    bool ancestorsStale = false;
    std::vector<WindowId> ancestors;
    int width = 0;
    int height = 0;
    unsigned int lastState = 0;
    bool pointerIn = false;
    std::uint64_t blits = 0;
    ImageBlitter* blitter = nullptr;
    std::map<std::string, CursorId> cursors;
    struct ImageCursor {
        const std::uint32_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        CursorId id = 0;
    } customCursor;

    CursorId makeImageCursor(const std::uint32_t* pixels, int width, int height, int hotX,
                             int hotY);
};

} // namespace tinelo::x11
