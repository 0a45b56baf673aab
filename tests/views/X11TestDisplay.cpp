/*
 * Gives a test its own Xlib connection for making, hiding and inspecting host windows, taking
 * screenshots and faking input through XTest; each call that changes the server ends with XSync so
 * the server has handled it before the test looks. The constructor installs a process-wide handler
 * that counts errors, and errors() adds the views' untrapped count measured from its value at
 * construction. showsFramebuffer compares a screenshot with a Framebuffer's pixels, retried
 * through pumpUntil, which alternates a step and a check with 2 ms pauses until a two-second
 * deadline.
 */
#include "tests/views/X11TestDisplay.h"

#include <X11/extensions/XTest.h>
#include <X11/Xutil.h>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/x11/Connections.h"

namespace tinelo::viewtest {

namespace {

// Shared by every display in the process; each new display resets both, so counts start over.
int errorCount = 0;
int editorErrorsBefore = 0;

// Host windows stand side by side, so that none hides another's pixels.
int nextHostLeft() {
    static int placed = 0;
    // Calls 0 to 3 give x = 0, 256, 512 and 768, and the fifth call comes back to 0.
    return (placed++ % 4) * 256;
}

int countError(Display*, XErrorEvent*) {
    ++errorCount;
    // Returning instead of exiting lets the test go on and read the count.
    return 0;
}

} // namespace

X11TestDisplay::X11TestDisplay() : connection(XOpenDisplay(nullptr)) {
    if (!connection)
        throw std::runtime_error("no X display");
    // The handler is process-wide and replaces whatever was installed, so it also sees errors of
    // other connections that use the default handling.
    XSetErrorHandler(countError);
    errorCount = 0;
    editorErrorsBefore = x11::untrappedErrors();
}

X11TestDisplay::~X11TestDisplay() {
    XCloseDisplay(connection);
}

int X11TestDisplay::errors() {
    // The views' own connections keep their errors from the handler: they count them.
    return errorCount + x11::untrappedErrors() - editorErrorsBefore;
}

Window X11TestDisplay::makeHostWindow(int width, int height) {
    const int screen = DefaultScreen(connection);
    const Window window =
        XCreateSimpleWindow(connection, RootWindow(connection, screen), nextHostLeft(), 0,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                            BlackPixel(connection, screen), WhitePixel(connection, screen));
    XMapWindow(connection, window);
    XSync(connection, False);
    return window;
}

void X11TestDisplay::destroyWindow(Window window) {
    XDestroyWindow(connection, window);
    XSync(connection, False);
}

void X11TestDisplay::hideWindow(Window window) {
    XUnmapWindow(connection, window);
    XSync(connection, False);
}

std::vector<Window> X11TestDisplay::children(Window parent) {
    Window root = 0, up = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    // A failed query, for example on a window that no longer exists, leaves the result empty.
    if (XQueryTree(connection, parent, &root, &up, &list, &count)) {
        found.assign(list, list + count);
        if (list)
            XFree(list);
    }
    return found;
}

std::pair<int, int> X11TestDisplay::sizeOf(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(connection, window, &attributes))
        return {0, 0};
    return {attributes.width, attributes.height};
}

std::vector<std::uint32_t> X11TestDisplay::screenshot(Window window, int width, int height) {
    std::vector<std::uint32_t> pixels;
    // When the server cannot give the image, the result is empty, which never equals a non-empty
    // expectation.
    XImage* image = XGetImage(connection, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

bool X11TestDisplay::showsFramebuffer(Window window, const Framebuffer& image) {
    return pumpUntil([] {}, [&] { return showsFramebufferNow(window, image); });
}

bool X11TestDisplay::showsFramebufferNow(Window window, const Framebuffer& image) {
    if (!image.pixels || image.width <= 0 || image.height <= 0)
        return false;
    std::vector<std::uint32_t> expected;
    for (int y = 0; y < image.height; ++y) {
        // The stride is in bytes and may exceed width times four, so each row is found by byte
        // offset: with stride 256, row 2 starts 512 bytes in.
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(image.pixels) +
                                                   static_cast<std::size_t>(y) * image.stride);
        for (int x = 0; x < image.width; ++x)
            expected.push_back(row[x] & 0xFFFFFF);
    }
    return screenshot(window, image.width, image.height) == expected;
}

void X11TestDisplay::moveTo(Window window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTest moves the pointer in root coordinates, so window coordinates are translated first.
    XTranslateCoordinates(connection, window, DefaultRootWindow(connection), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(connection, DefaultScreen(connection), rootX, rootY, CurrentTime);
    XSync(connection, False);
}

void X11TestDisplay::press(int button) {
    XTestFakeButtonEvent(connection, static_cast<unsigned>(button), True, CurrentTime);
    XSync(connection, False);
}

void X11TestDisplay::releaseButton(int button) {
    XTestFakeButtonEvent(connection, static_cast<unsigned>(button), False, CurrentTime);
    XSync(connection, False);
}

void X11TestDisplay::key(unsigned long keySymbol, bool down) {
    const KeyCode code = XKeysymToKeycode(connection, keySymbol);
    XTestFakeKeyEvent(connection, code, down ? True : False, CurrentTime);
    XSync(connection, False);
}

bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (true) {
        // The step runs before each check, so done always sees its effect and is called at least
        // once; if the deadline passes during a pause, one more step and check still run before
        // giving up.
        step();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace tinelo::viewtest
