#include "views/ToolkitViewX11.h"

#include "editor/OSInterface.h"
#include "editor/PluginGuiInterface.h"
#include "platform/clock/Clock.h"
#include "plugin/PluginInterface.h"
#include "views/InputCodesX11.h"
#include "views/ParameterUpdates.h"
#include "views/TickPacer.h"

namespace tinelo {

namespace {
constexpr std::uint32_t kTickMilliseconds = 16;
constexpr std::uint32_t kMostStepsPerIdle = 2;
constexpr std::int32_t kDefaultWidth = 640;
constexpr std::int32_t kDefaultHeight = 360;
} // namespace

// ---- ToolkitViewX11 ----------------------------------------------------------

ToolkitViewX11::ToolkitViewX11(PluginGuiInterface* gui, PluginInterface* plugin)
    : gui(gui), plugin(plugin), lastTime(millisecondClock()) {
    if (!gui)
        return;
    gui->open(plugin, this);
    gui->paint();
    std::uint32_t* pixels = nullptr;
    std::int32_t w = 0, h = 0, stride = 0;
    if (gui->getImage(&pixels, &w, &h, &stride) && pixels && w > 0 && h > 0 && stride > 0) {
        width = w;
        height = h;
    }
}

ToolkitViewX11::~ToolkitViewX11() {
    detach();
    if (ownsGui && gui) {
        gui->release();
        gui = nullptr;
    }
    if (ownerSlot)
        *ownerSlot = nullptr;
}

bool ToolkitViewX11::attach(unsigned long parent) {
    if (nativeView)
        detach();
    auto* window = new ToolkitViewWindow(this);
    nativeView = window;
    // The set-up's round trips read events (the first exposure among them) that the run loop
    // will never see: they are served, with the first drawing, when the scope ends.
    const x11::NativeView::DispatchScope scope(window);
    if (!window->addToParent(parent, runLoop, 0, 0, getWidth(), getHeight())) {
        // No display or no such parent: no view, and nothing left behind.
        window->pviewDeleted(this);
        nativeView = nullptr;
        window->release();
        return false;
    }
    window->setFocus1(true);
    windowUpdate();
    // Without a run loop no exposure is ever served: show the editor once now.
    if (!runLoop)
        window->setNeedsDisplay();
    return true;
}

void ToolkitViewX11::detach() {
    if (!nativeView)
        return;
    const bool keep = deleteWithView;
    deleteWithView = false;
    ToolkitViewWindow* view = nativeView;
    view->pviewDeleted(this);
    view->setFocus1(false);
    view->removeFromSuperview();
    nativeView = nullptr;
    view->release();
    deleteWithView = keep;
}

void ToolkitViewX11::setPosition(std::int32_t x, std::int32_t y) {
    if (nativeView)
        nativeView->setFrame(x, y, getWidth(), getHeight());
}

std::int32_t ToolkitViewX11::getWidth() {
    return width > 0 ? width : kDefaultWidth;
}

std::int32_t ToolkitViewX11::getHeight() {
    return height > 0 ? height : kDefaultHeight;
}

void ToolkitViewX11::flush() {
    if (nativeView && needsUpdate) {
        needsUpdate = false;
        nativeView->setNeedsDisplay();
    }
}

void ToolkitViewX11::idle() {
    if (!gui)
        return;
    const std::uint32_t now = millisecondClock();
    std::uint32_t steps = (now - lastTime) / kTickMilliseconds;
    if (steps > kMostStepsPerIdle) {
        // A stall is dropped but for the steps one call may run.
        lastTime = now - kMostStepsPerIdle * kTickMilliseconds;
        steps = kMostStepsPerIdle;
    }
    for (std::uint32_t step = 0; step < steps; ++step) {
        if (dirtyFlag.take())
            forwardParameterChanges(gui, plugin);
        gui->tick();
        lastTime += kTickMilliseconds;
    }
}

void ToolkitViewX11::catchUp() {
    if (!gui)
        return;
    if (dirtyFlag.take())
        forwardParameterChanges(gui, plugin);
    for (int i = 0; i < kCatchUpTicks; ++i)
        gui->tick();
    // The time hidden is no stall to make up for.
    lastTime = millisecondClock();
    windowUpdate();
    flush();
}

std::int32_t ToolkitViewX11::setModal(bool modal) {
    if (modal) {
        beginModal();
        focusIn();
    } else {
        endModal();
        focusOut();
    }
    return 0;
}

void ToolkitViewX11::windowUpdate() {
    needsUpdate = true;
    needsRepaint = true;
}

void ToolkitViewX11::setCursor(std::int32_t code) {
    if (nativeView)
        nativeView->setCursor(code);
}

void ToolkitViewX11::setCursorImage(const std::uint32_t* pixels, std::int32_t w, std::int32_t h,
                                    std::int32_t hotX, std::int32_t hotY) {
    if (nativeView)
        nativeView->setCursorImage(pixels, w, h, hotX, hotY);
}

void ToolkitViewX11::focusIn() {
    if (nativeView)
        nativeView->setFocus1(true);
}

void ToolkitViewX11::focusOut() {
    if (nativeView)
        nativeView->setFocus1(false);
}

void ToolkitViewX11::beginModal() {
    ++modalCount;
}

std::int32_t ToolkitViewX11::endModal() {
    if (modalCount > 0)
        --modalCount;
    return modalCount;
}

void ToolkitViewX11::destroy(PluginGuiInterface* alsoRelease) {
    if (guiCallDepth == 0) {
        delete this;
        if (alsoRelease)
            alsoRelease->release();
        return;
    }
    destroyPending = true;
    releaseAfterCall = alsoRelease;
    if (ownerSlot)
        *ownerSlot = nullptr;
    ownerSlot = nullptr;
    // Off the screen and out of the run loop now; the window object itself lives on while
    // its dispatch holds it.
    if (nativeView)
        nativeView->removeFromSuperview();
}

ToolkitViewX11::GuiCall::GuiCall(ToolkitViewX11* view) : view(view) {
    if (!view)
        return;
    ++view->guiCallDepth;
    if (view->nativeView)
        windowScope.emplace(view->nativeView);
}

ToolkitViewX11::GuiCall::~GuiCall() {
    if (!view || --view->guiCallDepth > 0 || !view->destroyPending)
        return;
    view->destroyPending = false;
    view->destroy(view->releaseAfterCall);
}

void ToolkitViewX11::viewDeleted() {
    nativeView = nullptr;
    if (deleteWithView)
        delete this;
}

// ---- ToolkitViewWindow ---------------------------------------------------------

ToolkitViewWindow::ToolkitViewWindow(ToolkitViewX11* pview) : pview(pview) {
    pview->needsRepaint = true;
    pview->needsUpdate = true;
    pview->lastTime = millisecondClock();
}

ToolkitViewWindow::~ToolkitViewWindow() {
    if (pview)
        pview->viewDeleted();
    invalidateTimer();
}

void ToolkitViewWindow::viewDidMoveToWindow() {
    invalidateTimer();
    if (inWindow()) {
        if (pview)
            pview->lastTime = millisecondClock();
        pacer.activity(millisecondClock());
        scheduleTimer(TickPacer::interval(pacer.pace()));
    }
}

void ToolkitViewWindow::noteActivity() {
    const bool resting = pacer.pace() == TickPacer::Pace::Rest;
    const std::uint32_t now = millisecondClock();
    if (!pacer.activity(now))
        return;
    // No steps ran at rest, and none are owed.
    if (resting && pview)
        pview->lastTime = now;
    scheduleTimer(TickPacer::interval(pacer.pace()));
}

void ToolkitViewWindow::viewableChanged() {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!pview || !pview->gui)
        return;
    ToolkitViewX11::GuiCall call(pview);
    if (isViewable()) {
        pview->catchUp();
        return;
    }
    // Out of sight (hidden, or its window gone): what the user held there is let go, as a drag
    // loses its hold on the pointer; a wheel burst would wait for ticks that no longer run.
    pview->gui->endEditGestures();
}

void ToolkitViewWindow::timerFired() {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!pview)
        return;
    ToolkitViewX11::GuiCall call(pview);
    if (pacer.pace() == TickPacer::Pace::Rest) {
        // At rest only a change of the instrument wakes the editor (input and drawing wake it
        // themselves); the panel then follows it as it would have.
        if (!pview->gui || !pview->dirtyFlag.take())
            return;
        forwardParameterChanges(pview->gui, pview->plugin);
        noteActivity();
        return;
    }
    checkUpdateModifiers(nullptr);
    // The modifier call may have ended the editor.
    if (pview)
        pview->idle();
    if (pview)
        pview->flush();
    const bool restAllowed = !pointerInside() && pview && pview->modalCount == 0;
    if (pacer.afterFire(millisecondClock(), restAllowed))
        scheduleTimer(TickPacer::interval(pacer.pace()));
}

void ToolkitViewWindow::checkUpdateModifiers(const x11::Event* event) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!pview || !pview->gui)
        return;
    const unsigned int state = event ? event->state : currentModifierState();
    const std::int32_t mask = modifierMaskFromX(state);
    // Every tick and drawing asks; the script hears only of a change.
    if (mask == lastModifierMask)
        return;
    lastModifierMask = mask;
    noteActivity();
    ToolkitViewX11::GuiCall call(pview);
    pview->gui->setModifiers(mask);
}

std::int32_t ToolkitViewWindow::setFocus1(bool focus) {
    makeFirstResponder(focus);
    return 0;
}

void ToolkitViewWindow::pviewDeleted(ToolkitViewX11* p) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (pview == p)
        pview = nullptr;
}

void ToolkitViewWindow::drawRect() {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    // Unseen, it draws nothing: the repaint waits for the catch-up when it is seen again.
    if (!isViewable())
        return;
    noteActivity();
    ToolkitViewX11::GuiCall call(pview);
    checkUpdateModifiers(nullptr);
    if (pview && pview->gui) {
        pview->idle();
        PluginGuiInterface* gui = pview ? pview->gui : nullptr;
        if (gui && pview->needsRepaint) {
            pview->needsRepaint = false;
            gui->paint();
            if (pview && pview->needsRepaint) {
                pview->needsRepaint = false;
                gui->paint();
            }
        }
        std::uint32_t* pixels = nullptr;
        std::int32_t w = 0, h = 0, stride = 0;
        if (pview && gui->getImage(&pixels, &w, &h, &stride) && pixels && w > 0 && h > 0) {
            blit(pixels, w, h, stride);
            if (frameWidth() != w || frameHeight() != h)
                setFrameSize(w, h);
        }
    }
    checkUpdateModifiers(nullptr);
}

void ToolkitViewWindow::routeMouse(const x11::Event& event, const EditorMouseEvent& input) {
    noteActivity();
    checkUpdateModifiers(&event);
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!pview || !pview->gui)
        return;
    ToolkitViewX11::GuiCall call(pview);
    input.sendTo(*pview->gui);
}

void ToolkitViewWindow::keyDown(const x11::Event& event) {
    noteActivity();
    checkUpdateModifiers(&event);
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!pview || !pview->gui)
        return;
    ToolkitViewX11::GuiCall call(pview);
    PluginGuiInterface* gui = pview->gui;
    gui->keyDown(toolkitVirtualKeyFromX(event.keySymbol, event.shiftedKeySymbol));
    // The delete keys are keys only; their control characters are no text.
    if (pview && !isDeleteKeyFromX(event.keySymbol) && !event.characters.empty())
        gui->textInput(event.characters.c_str());
}

void ToolkitViewWindow::keyUp(const x11::Event& event) {
    noteActivity();
    checkUpdateModifiers(&event);
    std::lock_guard<std::recursive_mutex> hold(mutex);
    ToolkitViewX11::GuiCall call(pview);
    if (pview && pview->gui)
        pview->gui->keyUp(toolkitVirtualKeyFromX(event.keySymbol, event.shiftedKeySymbol));
}

void ToolkitViewWindow::setCursor(std::int32_t code) {
    const X11CursorRow* row = cursorRowFor(toolkitViewCursorTable, code);
    if (!row || !row->change)
        return;
    showCursor(fontCursor(row->shape, row->themeName));
}

void ToolkitViewWindow::setCursorImage(const std::uint32_t* pixels, std::int32_t w, std::int32_t h,
                                       std::int32_t hotX, std::int32_t hotY) {
    showImageCursor(pixels, w, h, hotX, hotY);
}

} // namespace tinelo
