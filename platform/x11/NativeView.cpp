#include "platform/x11/NativeView.h"

#include <X11/XKBlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <optional>

#include "platform/x11/Connections.h"
#include "platform/x11/ErrorTrap.h"
#include "platform/x11/ImageBlitter.h"
#include "platform/x11/TypedText.h"

namespace tinelo::x11 {

namespace {

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | KeyReleaseMask | StructureNotifyMask | EnterWindowMask |
                            LeaveWindowMask;
// While the view cannot be seen, its timer only looks again, at most twice a second.
constexpr std::uint32_t kHiddenTimerMilliseconds = 500;
// No host nests windows this deep; the walk up stops here whatever it finds.
constexpr int kMostAncestors = 64;

// The modifier bit a modifier key sets, 0 for other keys.
unsigned int modifierBitOf(KeySym key) {
    switch (key) {
    case XK_Shift_L:
    case XK_Shift_R: return ShiftMask;
    case XK_Control_L:
    case XK_Control_R: return ControlMask;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return Mod1Mask;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R: return Mod4Mask;
    case XK_Caps_Lock: return LockMask;
    default: return 0;
    }
}

// What a key types with its modifiers.
std::string typedCharacters(XKeyEvent& key) {
    char bytes[8] = {};
    KeySym typed = NoSymbol;
    const int count = XLookupString(&key, bytes, sizeof bytes, &typed, nullptr);
    return typedText(typed, bytes, count);
}

} // namespace

NativeView::NativeView() = default;

NativeView::~NativeView() {
    removeFromSuperview();
}

void NativeView::release() {
    if (--references == 0)
        delete this;
}

bool NativeView::windowUsable() const {
    return connection && !windowDestroyed && !connectionFailed(connection) &&
           !connectionLost(connection);
}

bool NativeView::addToParent(WindowId parent, RunLoop* loop, int x, int y, int w, int h) {
    removeFromSuperview();
    if (w <= 0 || h <= 0)
        return false;
    connection = openConnection();
    if (!connection)
        return false;
    parentWindow = parent ? parent : DefaultRootWindow(connection);
    bool failed = false;
    {
        // The host hands the parent's id as a number: a wrong one must not end the process.
        ErrorTrap trap(connection);
        XSetWindowAttributes attributes{};
        attributes.event_mask = kEventMask;
        attributes.background_pixmap = None;
        window = XCreateWindow(connection, parentWindow, x, y, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWEventMask | CWBackPixmap, &attributes);
        XMapWindow(connection, window);
        failed = trap.failed();
    }
    if (failed) {
        window = 0;
        closeConnection(connection);
        connection = nullptr;
        return false;
    }
    // Without this, a held key reports a release before every repeated press.
    XkbSetDetectableAutoRepeat(connection, True, nullptr);
    width = w;
    height = h;
    windowDestroyed = false;
    watchAncestors();
    viewable = queryViewable();
    viewableStale = false;
    blitter = new ImageBlitter(connection, window);
    runLoop = loop;
    if (runLoop)
        watching = runLoop->registerEventHandler(this, ConnectionNumber(connection));
    flushConnection(connection);
    {
        // The set-up's round trips may have read the first exposure already.
        DispatchScope scope(this);
        viewDidMoveToWindow();
    }
    return true;
}

void NativeView::removeFromSuperview() {
    if (!connection)
        return;
    invalidateTimer();
    if (watching && runLoop)
        runLoop->unregisterEventHandler(this);
    watching = false;
    runLoop = nullptr;
    endConnection();
    viewDidMoveToWindow();
}

void NativeView::endConnection() {
    {
        // The host may have destroyed its window, and ours with it, before telling us. A lost
        // connection takes no requests (its server freed all it held), so it needs no trap.
        std::optional<ErrorTrap> trap;
        if (!connectionLost(connection))
            trap.emplace(connection);
        delete blitter;
        blitter = nullptr;
        for (auto& [name, cursor] : cursors)
            XFreeCursor(connection, cursor);
        cursors.clear();
        if (customCursor.id)
            XFreeCursor(connection, customCursor.id);
        customCursor = ImageCursor();
        if (!windowDestroyed)
            XDestroyWindow(connection, window);
    }
    closeConnection(connection);
    connection = nullptr;
    window = 0;
    parentWindow = 0;
    needsDisplay = false;
    viewable = false;
    pointerIn = false;
    ancestors.clear();
}

void NativeView::watchAncestors() {
    std::vector<WindowId> chain;
    ErrorTrap trap(connection);
    Window at = window;
    for (int depth = 0; depth < kMostAncestors; ++depth) {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(connection, at, &root, &up, &children, &count))
            break;
        if (children)
            XFree(children);
        if (!up || up == root)
            break;
        chain.push_back(up);
        at = up;
    }
    // Our selection on another client's window is ours alone: the host's stays as it is.
    for (WindowId old : ancestors)
        if (std::find(chain.begin(), chain.end(), old) == chain.end())
            XSelectInput(connection, old, NoEventMask);
    for (WindowId w : chain)
        XSelectInput(connection, w, StructureNotifyMask);
    ancestors = std::move(chain);
    ancestorsStale = false;
}

bool NativeView::queryViewable() {
    if (!windowUsable() || !stillConnected(connection))
        return false;
    // No trap: only a window that is gone answers with an error, and that error rightly stops
    // the view for good.
    XWindowAttributes attributes{};
    const bool mapped =
        XGetWindowAttributes(connection, window, &attributes) && attributes.map_state == IsViewable;
    return mapped && windowUsable();
}

void NativeView::refreshViewable() {
    viewableStale = true;
    updateViewable();
}

void NativeView::updateViewable() {
    if (!connection || !viewableStale)
        return;
    if (ancestorsStale && windowUsable())
        watchAncestors();
    viewableStale = false;
    const bool now = queryViewable();
    if (now == viewable)
        return;
    viewable = now;
    applyTimer();
    viewableChanged();
}

void NativeView::checkConnection() {
    if (!connection)
        return;
    if (connectionLost(connection)) {
        // The server is gone: the view leaves its window and the run loop, and the process
        // goes on.
        removeFromSuperview();
        return;
    }
    if (!windowUsable()) {
        // The window went (or failed) under us: nothing will show from now on, and the timer
        // has nothing left to do.
        const bool was = viewable;
        viewable = false;
        applyTimer();
        if (was)
            viewableChanged();
    }
}

void NativeView::setFrame(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0)
        return;
    width = w;
    height = h;
    if (windowUsable()) {
        XMoveResizeWindow(connection, window, x, y, static_cast<unsigned>(w),
                          static_cast<unsigned>(h));
        flushConnection(connection);
    }
}

void NativeView::setFrameSize(int w, int h) {
    if (w <= 0 || h <= 0 || (w == width && h == height))
        return;
    width = w;
    height = h;
    if (windowUsable()) {
        XResizeWindow(connection, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
        flushConnection(connection);
    }
}

void NativeView::setNeedsDisplay() {
    needsDisplay = true;
    if (dispatchDepth == 0)
        DispatchScope scope(this);
}

void NativeView::displayIfNeeded() {
    if (!needsDisplay || !connection)
        return;
    needsDisplay = false;
    retain();
    ++dispatchDepth;
    drawRect();
    --dispatchDepth;
    release();
}

void NativeView::scheduleTimer(std::uint32_t milliseconds) {
    timerWanted = true;
    timerMilliseconds = milliseconds;
    applyTimer();
}

void NativeView::invalidateTimer() {
    timerWanted = false;
    applyTimer();
}

void NativeView::applyTimer() {
    std::uint32_t interval = 0;
    if (timerWanted && runLoop && windowUsable())
        interval = viewable ? timerMilliseconds : kHiddenTimerMilliseconds;
    if (interval == timerInterval)
        return;
    if (timerInterval)
        runLoop->unregisterTimer(this);
    timerInterval = interval && runLoop->registerTimer(this, interval) ? interval : 0;
}

NativeView::DispatchScope::DispatchScope(NativeView* view) : view(view) {
    view->retain();
    ++view->dispatchDepth;
}

NativeView::DispatchScope::~DispatchScope() {
    if (--view->dispatchDepth == 0)
        view->serveQueued();
    view->release();
}

void NativeView::serveQueued() {
    // Drawing blits and syncs, which may queue more events; a handler may take the view out
    // of its window.
    while (connection) {
        ++dispatchDepth;
        checkConnection();
        updateViewable();
        --dispatchDepth;
        displayIfNeeded();
        if (!connection)
            return;
        // Drawing found the connection gone: round again, to leave.
        if (connectionLost(connection))
            continue;
        if (XEventsQueued(connection, QueuedAlready) <= 0)
            return;
        ++dispatchDepth;
        dispatchPending();
        --dispatchDepth;
    }
}

void NativeView::onTimer() {
    if (!timerInterval)
        return;
    DispatchScope scope(this);
    if (!viewable) {
        refreshViewable();
        return;
    }
    timerFired();
    // Events that the tick's round trips read are served when the scope ends; those still on
    // the socket wake the run loop through the descriptor.
    if (connection)
        flushConnection(connection);
}

void NativeView::onFdIsSet(int) {
    if (!connection)
        return;
    DispatchScope scope(this);
    dispatchPending();
}

void NativeView::dispatchPending() {
    // A handler may take the view out of its window: the connection is checked every time.
    while (connection && pendingEvents(connection) > 0) {
        XEvent event;
        XNextEvent(connection, &event);
        dispatch(event);
    }
}

void NativeView::makeFirstResponder(bool focus) {
    if (!windowUsable())
        return;
    XWindowAttributes attributes{};
    ErrorTrap trap(connection);
    if (focus) {
        if (XGetWindowAttributes(connection, window, &attributes) &&
            attributes.map_state == IsViewable)
            XSetInputFocus(connection, window, RevertToParent, CurrentTime);
        return;
    }
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(connection, &focused, &revert);
    // Back to the host's window, which had it before; an unviewable one refuses (trapped).
    if (focused == window)
        XSetInputFocus(connection, parentWindow, RevertToParent, CurrentTime);
}

void NativeView::blit(const std::uint32_t* pixels, int imageWidth, int imageHeight,
                      int strideBytes) {
    if (!blitter || !windowUsable() || !stillConnected(connection))
        return;
    blitter->put(pixels, imageWidth, imageHeight, strideBytes);
    ++blits;
}

CursorId NativeView::fontCursor(unsigned int shape, const char* themeName) {
    if (!connection)
        return 0;
    std::string key = themeName ? themeName : "#";
    if (!themeName)
        key += std::to_string(shape);
    auto found = cursors.find(key);
    if (found != cursors.end())
        return found->second;
    // Loading a cursor asks the server.
    if (!stillConnected(connection))
        return 0;
    Cursor cursor = themeName ? XcursorLibraryLoadCursor(connection, themeName) : 0;
    if (!cursor)
        cursor = XCreateFontCursor(connection, shape);
    cursors.emplace(key, cursor);
    return cursor;
}

CursorId NativeView::makeImageCursor(const std::uint32_t* pixels, int w, int h, int hotX,
                                     int hotY) {
    // Xcursor keeps 16-bit sizes; anything larger is no cursor image. Loading one asks the server.
    if (!connection || !pixels || w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF ||
        !stillConnected(connection))
        return 0;
    XcursorImage* image = XcursorImageCreate(w, h);
    if (!image)
        return 0;
    // Xcursor pixels are premultiplied ARGB words too; the hot spot must lie on the image.
    image->xhot = static_cast<XcursorDim>(hotX < 0 ? 0 : (hotX >= w ? w - 1 : hotX));
    image->yhot = static_cast<XcursorDim>(hotY < 0 ? 0 : (hotY >= h ? h - 1 : hotY));
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    for (std::size_t i = 0; i < count; ++i)
        image->pixels[i] = pixels[i];
    const Cursor cursor = XcursorImageLoadCursor(connection, image);
    XcursorImageDestroy(image);
    return cursor;
}

void NativeView::showImageCursor(const std::uint32_t* pixels, int w, int h, int hotX, int hotY) {
    ImageCursor& kept = customCursor;
    if (kept.id && pixels == kept.pixels && w == kept.width && h == kept.height) {
        showCursor(kept.id);
        return;
    }
    if (connection && kept.id)
        XFreeCursor(connection, kept.id);
    kept = ImageCursor();
    kept.id = makeImageCursor(pixels, w, h, hotX, hotY);
    if (kept.id) {
        kept.pixels = pixels;
        kept.width = w;
        kept.height = h;
    }
    showCursor(kept.id);
}

void NativeView::showCursor(CursorId cursor) {
    if (!windowUsable() || !cursor)
        return;
    XDefineCursor(connection, window, cursor);
    flushConnection(connection);
}

void NativeView::dispatch(const XEvent& raw) {
    XEvent event = raw;
    Event ev;
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0)
            needsDisplay = true;
        return;
    case DestroyNotify:
        if (event.xdestroywindow.window == window)
            windowDestroyed = true;
        viewableStale = true;
        return;
    case MapNotify:
    case UnmapNotify: viewableStale = true; return;
    case ReparentNotify:
        viewableStale = true;
        ancestorsStale = true;
        return;
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        lastState = b.state;
        ev.x = b.x;
        ev.y = b.y;
        ev.state = b.state;
        const bool press = event.type == ButtonPress;
        switch (b.button) {
        case Button1: ev.type = press ? EventType::MouseDown : EventType::MouseUp; break;
        case Button3: ev.type = press ? EventType::RightMouseDown : EventType::RightMouseUp; break;
        case Button4:
        case Button5:
        case 6:
        case 7:
            // Wheel steps come as presses of these buttons; their releases mean nothing.
            if (!press)
                return;
            ev.type = EventType::ScrollWheel;
            ev.deltaY = b.button == Button4 ? 1.0f : (b.button == Button5 ? -1.0f : 0.0f);
            ev.deltaX = b.button == 6 ? 1.0f : (b.button == 7 ? -1.0f : 0.0f);
            break;
        default: ev.type = press ? EventType::OtherMouseDown : EventType::OtherMouseUp; break;
        }
        deliver(ev);
        return;
    }
    case MotionNotify: {
        // Only the latest position of a run of moves matters; a move after a press or a
        // release is another run.
        XEvent next;
        while (XEventsQueued(connection, QueuedAlready) > 0) {
            XPeekEvent(connection, &next);
            if (next.type != MotionNotify || next.xmotion.window != window)
                break;
            XNextEvent(connection, &event);
        }
        const XMotionEvent& m = event.xmotion;
        lastState = m.state;
        ev.x = m.x;
        ev.y = m.y;
        ev.state = m.state;
        if (m.state & Button1Mask)
            ev.type = EventType::MouseDragged;
        else if (m.state & Button3Mask)
            ev.type = EventType::RightMouseDragged;
        else if (m.state & (Button2Mask | Button4Mask | Button5Mask))
            ev.type = EventType::OtherMouseDragged;
        else
            ev.type = EventType::MouseMoved;
        deliver(ev);
        return;
    }
    case KeyPress:
    case KeyRelease: {
        // A key's symbols may need the keyboard's map, fetched from the server.
        if (!stillConnected(connection))
            return;
        XKeyEvent& k = event.xkey;
        const bool press = event.type == KeyPress;
        ev.keySymbol = XLookupKeysym(&k, 0);
        ev.shiftedKeySymbol = XLookupKeysym(&k, 1);
        ev.x = k.x;
        ev.y = k.y;
        if (const unsigned int bit = modifierBitOf(ev.keySymbol)) {
            // Modifier keys only change the modifiers, as the state after the event.
            ev.type = EventType::FlagsChanged;
            ev.state = press ? (k.state | bit) : (k.state & ~bit);
            lastState = ev.state;
            deliver(ev);
            return;
        }
        lastState = k.state;
        ev.state = k.state;
        ev.type = press ? EventType::KeyDown : EventType::KeyUp;
        ev.characters = typedCharacters(k);
        deliver(ev);
        return;
    }
    case EnterNotify:
    case LeaveNotify:
        lastState = event.xcrossing.state;
        pointerIn = event.type == EnterNotify;
        if (!pointerIn)
            releaseLostButtons(event.xcrossing.x, event.xcrossing.y, event.xcrossing.state);
        ev.type = pointerIn ? EventType::MouseEntered : EventType::MouseExited;
        ev.x = event.xcrossing.x;
        ev.y = event.xcrossing.y;
        ev.state = lastState;
        deliver(ev);
        return;
    default:
        if (blitter && event.type == blitter->completionEventType())
            blitter->completed();
        return;
    }
}

// A press in the window holds the pointer until its release, unless the window stops being
// viewable (the host hides or destroys it, or a parent of it): then the release goes elsewhere.
// The pointer leaves the window at that moment with its buttons still down; those buttons end
// here as releases where it left.
void NativeView::releaseLostButtons(int x, int y, unsigned int state) {
    constexpr unsigned int kHeld = Button1Mask | Button2Mask | Button3Mask;
    if (!(state & kHeld) || !connection)
        return;
    XWindowAttributes attributes{};
    bool viewable = false;
    {
        // The window may be gone already (its destruction is announced after this event).
        ErrorTrap trap(connection);
        viewable = !windowDestroyed && XGetWindowAttributes(connection, window, &attributes) &&
                   attributes.map_state == IsViewable;
        viewable &= !trap.failed();
    }
    if (viewable)
        return; // an ordinary drag out of the window: the release still comes here
    Event ev;
    ev.x = x;
    ev.y = y;
    ev.state = state;
    const struct {
        unsigned int mask;
        EventType type;
    } buttons[] = {{Button1Mask, EventType::MouseUp},
                   {Button3Mask, EventType::RightMouseUp},
                   {Button2Mask, EventType::OtherMouseUp}};
    for (const auto& held : buttons) {
        if (!(state & held.mask) || !connection)
            continue;
        ev.type = held.type;
        deliver(ev);
        ev.state &= ~held.mask;
    }
    lastState = ev.state;
}

void NativeView::deliver(const Event& ev) {
    switch (ev.type) {
    case EventType::MouseDown: mouseDown(ev); break;
    case EventType::MouseUp: mouseUp(ev); break;
    case EventType::RightMouseDown: rightMouseDown(ev); break;
    case EventType::RightMouseUp: rightMouseUp(ev); break;
    case EventType::OtherMouseDown: otherMouseDown(ev); break;
    case EventType::OtherMouseUp: otherMouseUp(ev); break;
    case EventType::MouseMoved: mouseMoved(ev); break;
    case EventType::MouseDragged: mouseDragged(ev); break;
    case EventType::RightMouseDragged: rightMouseDragged(ev); break;
    case EventType::OtherMouseDragged: otherMouseDragged(ev); break;
    case EventType::ScrollWheel: scrollWheel(ev); break;
    case EventType::KeyDown: keyDown(ev); break;
    case EventType::KeyUp: keyUp(ev); break;
    case EventType::FlagsChanged: flagsChanged(ev); break;
    case EventType::MouseEntered: mouseEntered(ev); break;
    case EventType::MouseExited: mouseExited(ev); break;
    }
}

} // namespace tinelo::x11
