#include "adapters/au/AUCocoaView.h"

#include <cstring>
#include <utility>

#include "adapters/au/AUWrapper.h"
#include "editor/PluginGuiInterface.h"
#include "platform/clock/Clock.h"
#include "plugin/PluginInterface.h"
#include "views/InputCodesX11.h"
#include "views/ParameterUpdates.h"
#include "views/ViewGui.h"

extern "C" ComponentResult QuarvexTinelEntry(ComponentParameters* params, void* storage);

namespace tinelo {

namespace {

constexpr std::uint32_t kTimerMilliseconds = 16;
constexpr char kFactoryClassName[] = "QuarvexTinelCocoaViewFactory";

// AudioUnitGetProperty as the Component Manager dispatches it to this component's entry.
OSStatus getUnitProperty(ComponentInstance unit, AudioUnitPropertyID id, void* data, UInt32 size) {
    ComponentParameters call{};
    call.what = kAudioUnitGetPropertySelect;
    call.params[0] = reinterpret_cast<intptr_t>(unit);
    call.params[1] = static_cast<intptr_t>(id);
    call.params[2] = static_cast<intptr_t>(kAudioUnitScope_Global);
    call.params[3] = 0;
    call.params[4] = reinterpret_cast<intptr_t>(data);
    call.params[5] = reinterpret_cast<intptr_t>(&size);
    call.paramSize = sizeof(intptr_t) * 5;
    return QuarvexTinelEntry(&call, unit->storage);
}

} // namespace

// ---- Factory

const char* QuarvexTinelCocoaViewFactory::description() {
    return "Quarve Tinelo (Cocoa)";
}

x11::NativeView* QuarvexTinelCocoaViewFactory::uiViewForAudioUnit(ComponentInstance unit, int,
                                                                  int) {
    if (!unit || !unit->storage)
        return nullptr;
    PluginInterface* plugin = nullptr;
    AUWrapper* wrapper = nullptr;
    if (getUnitProperty(unit, kPropertyPluginInterface, &plugin, sizeof plugin) != noErr ||
        getUnitProperty(unit, kPropertyWrapper, &wrapper, sizeof wrapper) != noErr || !plugin ||
        !wrapper)
        return nullptr;
    QuarvexTinelCocoaView* view = nullptr;
    try {
        view = new QuarvexTinelCocoaView(plugin, wrapper);
    } catch (...) {
        return nullptr; // nothing is thrown into the host
    }
    if (!view->gui) {
        // Its editor could not start: no view.
        view->release();
        return nullptr;
    }
    return view;
}

AUCocoaUIBase* makeCocoaViewFactory(const char* className) {
    if (!className || std::strcmp(className, kFactoryClassName) != 0)
        return nullptr;
    return new QuarvexTinelCocoaViewFactory;
}

// ---- Bridge

std::int32_t OSInterfaceBridge::setModal(bool modal) {
    return view->setModal(modal);
}

void OSInterfaceBridge::windowUpdate() {
    view->windowUpdate();
}

void OSInterfaceBridge::setCursor(std::int32_t code) {
    view->setCursor(code);
}

void OSInterfaceBridge::setCursorImage(const std::uint32_t* pixels, std::int32_t width,
                                       std::int32_t height, std::int32_t hotX, std::int32_t hotY) {
    view->setCursorImage(pixels, width, height, hotX, hotY);
}

// ---- View

QuarvexTinelCocoaView::QuarvexTinelCocoaView(PluginInterface* plugin, AUWrapper* wrapper)
    : wrapper(wrapper), thisdsp(plugin) {
    osi = new OSInterfaceBridge(this);
    gui = createViewGui();
    try {
        if (gui) {
            gui->open(plugin, osi);
            gui->paint();
            std::int32_t width = 0, height = 0;
            gui->getImage(nullptr, &width, &height, nullptr);
            setFrameSize(width, height);
        }
    } catch (...) {
        // A damaged stored script throws from its inflate: the view has no editor, and the
        // factory makes none.
        gui->release();
        gui = nullptr;
    }
    needsUpdate = true;
    needsRepaint = true;
    addOpenCocoaView(this);
}

QuarvexTinelCocoaView::~QuarvexTinelCocoaView() {
    // The editor closes before the view leaves the open views, under the view's lock: a unit
    // closing on another thread meanwhile still finds the view, waits for the close and finds
    // nothing left, so it never lets its instrument go under the close.
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        if (PluginGuiInterface* closing = takeEditor())
            closing->release();
    }
    removeOpenCocoaView(this);
    invalidateTimer();
    delete osi;
}

void QuarvexTinelCocoaView::wrapperDeleted(AUWrapper* deleted) {
    PluginGuiInterface* closing = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        if (wrapper != deleted)
            return;
        closing = takeEditor();
    }
    // Closed outside the lock, without touching the view again: the close ends a gesture
    // toward the host, which may let the view go on hearing of it. A view going on another
    // thread waits for this call to end (AUOpenViews).
    if (closing)
        closing->release();
}

PluginGuiInterface* QuarvexTinelCocoaView::takeEditor() {
    // The editor uses the instrument up to its close (a gesture the user holds ends toward the
    // host): the caller closes it while the instrument is still there. The view keeps no
    // pointer into the unit or its instrument.
    wrapper = nullptr;
    thisdsp = nullptr;
    return std::exchange(gui, nullptr);
}

void QuarvexTinelCocoaView::viewDidMoveToWindow() {
    invalidateTimer();
    if (!inWindow())
        return;
    previousClock = 0.0;
    tickRemainder = 0.0;
    scheduleTimer(kTimerMilliseconds);
}

void QuarvexTinelCocoaView::forwardChanges() {
    if (wrapper->isGuiDirty()) {
        wrapper->clearGuiDirty();
        forwardParameterChanges(gui, thisdsp);
    }
}

void QuarvexTinelCocoaView::step() {
    forwardChanges();
    gui->tick();
}

void QuarvexTinelCocoaView::viewableChanged() {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!wrapper || !gui)
        return;
    if (!isViewable()) {
        // Out of sight: what the user held there is let go; no tick runs to end a wheel burst.
        gui->endEditGestures();
        return;
    }
    // Seen again: no steps ran while hidden. The changes meanwhile, the ticks that bring every
    // control up to date, and one repaint.
    forwardChanges();
    for (int i = 0; i < kCatchUpTicks; ++i)
        gui->tick();
    previousClock = secondClock();
    tickRemainder = 0.0;
    windowUpdate();
    setNeedsDisplay();
}

void QuarvexTinelCocoaView::timerFired() {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!wrapper || !gui)
        return;
    const double now = secondClock();
    double f = (now - previousClock) * 60.0 + tickRemainder;
    if (f > 2.0)
        f = 2.0;
    // At most one step a fire; the fraction carries.
    if (f > 1.0) {
        step();
        f -= 1.0;
    }
    tickRemainder = f;
    previousClock = now;
    if (needsUpdate) {
        needsUpdate = false;
        setNeedsDisplay();
    }
}

void QuarvexTinelCocoaView::drawRect() {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!wrapper || !gui || !isViewable())
        return;
    if (needsRepaint) {
        needsRepaint = false;
        gui->paint();
    }
    std::uint32_t* pixels = nullptr;
    std::int32_t width = 0, height = 0, stride = 0;
    if (gui->getImage(&pixels, &width, &height, &stride) && pixels)
        blit(pixels, width, height, stride);
}

void QuarvexTinelCocoaView::flagsChanged(const x11::Event& event) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (wrapper && gui)
        gui->setModifiers(modifierMaskFromX(event.state));
}

void QuarvexTinelCocoaView::routeMouse(const x11::Event& event, const EditorMouseEvent& input) {
    flagsChanged(event);
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (wrapper && gui)
        input.sendTo(*gui);
}

void QuarvexTinelCocoaView::keyDown(const x11::Event& event) {
    flagsChanged(event);
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!wrapper || !gui)
        return;
    // The fifteen keys go as keys, every other key as its text; never both.
    if (const std::int32_t vk = auViewVirtualKeyFromX(event.keySymbol))
        gui->keyDown(vk);
    else if (!event.characters.empty())
        gui->textInput(event.characters.c_str());
}

void QuarvexTinelCocoaView::keyUp(const x11::Event& event) {
    flagsChanged(event);
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!wrapper || !gui)
        return;
    if (const std::int32_t vk = auViewVirtualKeyFromX(event.keySymbol))
        gui->keyUp(vk);
}

std::int32_t QuarvexTinelCocoaView::setModal(bool modal) {
    makeFirstResponder(modal);
    return 0;
}

void QuarvexTinelCocoaView::windowUpdate() {
    needsUpdate = true;
    needsRepaint = true;
}

void QuarvexTinelCocoaView::setCursor(std::int32_t code) {
    const X11CursorRow* row = cursorRowFor(auViewCursorTable, code);
    if (row && row->change)
        showCursor(fontCursor(row->shape, row->themeName));
}

void QuarvexTinelCocoaView::setCursorImage(const std::uint32_t* pixels, std::int32_t width,
                                           std::int32_t height, std::int32_t hotX,
                                           std::int32_t hotY) {
    showImageCursor(pixels, width, height, hotX, hotY);
}

} // namespace tinelo
