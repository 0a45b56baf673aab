/*
 * Each X mouse callback of the view becomes one EditorMouseEvent, which route fills and hands to
 * the subclass's routeMouse, and sendTo then turns it into the matching GUI call. Press and
 * release codes come from buttonCodes, while moves and wheel turns carry button 0.
 */
#include "views/MouseRoutingView.h"

#include "editor/PluginGuiInterface.h"
#include "views/InputCodesX11.h"

namespace tinelo {

// Only Wheel passes the deltas, and only Press and Release pass the button, so a move reaches the
// GUI with its position alone.
void EditorMouseEvent::sendTo(PluginGuiInterface& gui) const {
    switch (action) {
    case Action::Press: gui.mouseDown(x, y, button); break;
    case Action::Release: gui.mouseUp(x, y, button); break;
    case Action::Move: gui.mouseMove(x, y); break;
    case Action::Wheel: gui.mouseWheel(x, y, deltaX, deltaY); break;
    }
}

void MouseRoutingView::route(const x11::Event& event, EditorMouseEvent::Action action,
                             std::int32_t button) {
    EditorMouseEvent input;
    input.action = action;
    // The pointer goes through mouseEditorX and mouseEditorY, while the deltas are copied for
    // every action even though only a wheel turn uses them.
    input.x = mouseEditorX(event.x);
    input.y = mouseEditorY(event.y);
    input.button = button;
    input.deltaX = event.deltaX;
    input.deltaY = event.deltaY;
    routeMouse(event, input);
}

void MouseRoutingView::mouseDown(const x11::Event& event) {
    // The event's modifier state decides here whether this primary press is reported as secondary.
    // The release carries no state, so its code rests on what buttonCodes noted at this press.
    route(event, EditorMouseEvent::Action::Press,
          buttonCodes.press(MouseButtonKind::Primary, secondaryClickHeld(event.state)));
}

void MouseRoutingView::mouseUp(const x11::Event& event) {
    route(event, EditorMouseEvent::Action::Release, buttonCodes.release(MouseButtonKind::Primary));
}

void MouseRoutingView::rightMouseDown(const x11::Event& event) {
    route(event, EditorMouseEvent::Action::Press,
          buttonCodes.press(MouseButtonKind::Secondary, false));
}

void MouseRoutingView::rightMouseUp(const x11::Event& event) {
    route(event, EditorMouseEvent::Action::Release,
          buttonCodes.release(MouseButtonKind::Secondary));
}

void MouseRoutingView::otherMouseDown(const x11::Event& event) {
    route(event, EditorMouseEvent::Action::Press, buttonCodes.press(MouseButtonKind::Other, false));
}

void MouseRoutingView::otherMouseUp(const x11::Event& event) {
    route(event, EditorMouseEvent::Action::Release, buttonCodes.release(MouseButtonKind::Other));
}

void MouseRoutingView::mouseMoved(const x11::Event& event) {
    // Button 0 is a placeholder; sendTo drops it for moves and wheel turns.
    route(event, EditorMouseEvent::Action::Move, 0);
}

void MouseRoutingView::scrollWheel(const x11::Event& event) {
    route(event, EditorMouseEvent::Action::Wheel, 0);
}

} // namespace tinelo
