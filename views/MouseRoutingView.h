// MouseRoutingView: a native view that passes its mouse on to the editor as every editor view
// does. A press or release goes with its button code (a primary press with the secondary-click
// key held counts as the secondary button, and so does its release: MouseButtonCodes), a drag
// of any button as a move, a wheel turn with both its deltas, each at the editor's position
// for the pointer. How an event then reaches the editor (the view's lock, the modifiers it
// passes on first, whether it has an editor at all) is the view's own: routeMouse.
#pragma once

#include <cstdint>

#include "editor/OSInterface.h"
#include "platform/x11/NativeView.h"

namespace tinelo {

class PluginGuiInterface;

// One mouse event as the editor takes it.
struct EditorMouseEvent {
    enum class Action {
        Press,
        Release,
        Move,
        Wheel
    };

    Action action = Action::Move;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // MOUSE_BUTTON_*, for a press or a release.
    std::int32_t button = 0;
    // Wheel steps, for a turn (x11::Event's).
    float deltaX = 0.0f;
    float deltaY = 0.0f;

    void sendTo(PluginGuiInterface& gui) const;
};

class MouseRoutingView : public x11::NativeView {
protected:
    ~MouseRoutingView() override = default;

    // Hands input to the view's editor, when it has one; event is the X event it came from.
    virtual void routeMouse(const x11::Event& event, const EditorMouseEvent& input) = 0;

    void mouseDown(const x11::Event& event) override;
    void mouseUp(const x11::Event& event) override;
    void rightMouseDown(const x11::Event& event) override;
    void rightMouseUp(const x11::Event& event) override;
    void otherMouseDown(const x11::Event& event) override;
    void otherMouseUp(const x11::Event& event) override;
    void mouseMoved(const x11::Event& event) override;
    void mouseDragged(const x11::Event& event) override { mouseMoved(event); }
    void rightMouseDragged(const x11::Event& event) override { mouseMoved(event); }
    void otherMouseDragged(const x11::Event& event) override { mouseMoved(event); }
    void scrollWheel(const x11::Event& event) override;

private:
    void route(const x11::Event& event, EditorMouseEvent::Action action, std::int32_t button);

    // Kept for the view's life, also while it has no editor, so that a release agrees with
    // its press.
    MouseButtonCodes buttonCodes;
};

} // namespace tinelo
