// OSInterface: the window services a view hands to the editor, and the input vocabulary that
// every view speaks to it (cursor codes, modifier bits, mouse conventions).
//
// The editor draws off screen and knows nothing of windows; whatever shows it implements this
// class. Each operation has a default that does nothing, so a view (or a test) overrides only
// what it can do. All calls arrive on the user-interface thread from inside the view's own
// event, timer or drawing handling.
#pragma once

#include <cmath>
#include <cstdint>

namespace tinelo {

class OSInterface {
public:
    // The editor enters (true) or leaves a modal state of its own. The view answers non-zero
    // when it took note.
    virtual std::int32_t setModal(bool modal) { return 0; }
    // The editor wants its image repainted and shown again.
    virtual void windowUpdate() {}
    // Show the standard cursor with this code (CURSOR_*). Unknown codes change nothing.
    virtual void setCursor(std::int32_t code) {}
    // Show a cursor drawn by the script: premultiplied ARGB words in native byte order (the
    // Framebuffer format), rows top to bottom, width * 4 bytes per row.
    virtual void setCursorImage(const std::uint32_t* pixels, std::int32_t width,
                                std::int32_t height, std::int32_t hotX, std::int32_t hotY) {}

protected:
    // The owner deletes its own concrete object; nobody deletes through this class.
    ~OSInterface() = default;
};

// The script's cursor codes (its `Cursor` constants).
enum : std::int32_t {
    CURSOR_ARROW = 0,
    CURSOR_UPARROW = 1,
    CURSOR_CROSS = 2,
    CURSOR_WAIT = 3,
    CURSOR_IBEAM = 4,
    CURSOR_SIZEVER = 5,
    CURSOR_SIZEHOR = 6,
    CURSOR_SIZEBDIAG = 7,
    CURSOR_SIZEFDIAG = 8,
    CURSOR_SIZEALL = 9,
    CURSOR_BLANK = 10,
    CURSOR_SPLITV = 11,
    CURSOR_SPLITH = 12,
    CURSOR_POINTINGHAND = 13,
    CURSOR_FORBIDDEN = 14,
    CURSOR_WHATSTHIS = 15,
    CURSOR_BUSY = 16,
    CURSOR_OPENHAND = 17,
    CURSOR_CLOSEDHAND = 18,
    CURSOR_DRAGCOPY = 19,
    CURSOR_DRAGMOVE = 20,
    CURSOR_DRAGLINK = 21,
    CURSOR_COUNT = 22,
};

// The modifier mask handed to the editor's setModifiers. The platform's shortcut key (Command
// on a Mac) is what the script calls control; the Mac Control key is what it calls command.
enum : std::int32_t {
    MODIFIER_SHIFT = 1,
    MODIFIER_ALT = 2, // Option; the script also calls it MODIFIER_ALTERNATE
    MODIFIER_COMMAND = 4,
    MODIFIER_CONTROL = 8,
};

// Mouse button codes. Drags of any button are reported as mouse moves.
enum : std::int32_t {
    MOUSE_BUTTON_PRIMARY = 1,
    MOUSE_BUTTON_SECONDARY = 2, // also the primary button pressed with the Control key held
    MOUSE_BUTTON_OTHER = 4,
};

// Mouse positions reach the editor as the view position (origin top left, y downwards) less
// this offset, each truncated to an integer.
inline constexpr double MOUSE_OFFSET_X = 1.0;
inline constexpr double MOUSE_OFFSET_Y = 2.0;

inline std::int32_t mouseEditorX(double viewX) {
    return static_cast<std::int32_t>(std::trunc(viewX - MOUSE_OFFSET_X));
}
inline std::int32_t mouseEditorY(double viewY) {
    return static_cast<std::int32_t>(std::trunc(viewY - MOUSE_OFFSET_Y));
}

// Which physical button a view saw.
enum class MouseButtonKind {
    Primary,
    Secondary,
    Other,
};

// Button codes for a press and its release. A primary press with the Control key held counts
// as secondary, and so does its release even when Control was let go in between; a view keeps
// one of these for its whole life.
class MouseButtonCodes {
public:
    std::int32_t press(MouseButtonKind kind, bool controlHeld) {
        const std::int32_t code = codeOf(kind);
        controlClick = kind == MouseButtonKind::Primary && controlHeld;
        return controlClick ? MOUSE_BUTTON_SECONDARY : code;
    }
    std::int32_t release(MouseButtonKind kind) {
        if (kind == MouseButtonKind::Primary && controlClick) {
            controlClick = false;
            return MOUSE_BUTTON_SECONDARY;
        }
        return codeOf(kind);
    }

private:
    static std::int32_t codeOf(MouseButtonKind kind) {
        switch (kind) {
        case MouseButtonKind::Primary: return MOUSE_BUTTON_PRIMARY;
        case MouseButtonKind::Secondary: return MOUSE_BUTTON_SECONDARY;
        case MouseButtonKind::Other: return MOUSE_BUTTON_OTHER;
        }
        return MOUSE_BUTTON_OTHER;
    }

    bool controlClick = false;
};

} // namespace tinelo
