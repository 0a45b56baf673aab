// ToolkitView: the in-house toolkit's view abstraction, through which the VST editors show the
// editor inside the host's window. It is the editor's window services too (the first four
// operations), so the GUI object calls it directly.
//
// "Toolkit" names two more things: the in-house toolkit host's entries (adapters/toolkit) and
// the widget toolkit that the editor's script is built on (toolkit/scripts).
#pragma once

#include <cstdint>

#include "editor/OSInterface.h"

namespace tinelo {

class ToolkitView : public OSInterface {
public:
    // OSInterface: setModal and setCursorImage keep their defaults at this level.
    std::int32_t setModal(bool modal) override { return OSInterface::setModal(modal); }
    void windowUpdate() override = 0;
    void setCursor(std::int32_t code) override = 0;
    void setCursorImage(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t hotX, std::int32_t hotY) override {
        OSInterface::setCursorImage(pixels, width, height, hotX, hotY);
    }

    // Shows the editor inside the host's window (an X11 window id); true when a view exists.
    virtual bool attach(unsigned long parent) = 0;
    virtual void setPosition(std::int32_t x, std::int32_t y) = 0;
    virtual void detach() = 0;
    virtual std::int32_t getWidth() = 0;
    virtual std::int32_t getHeight() = 0;
    // Redisplays when an update is pending.
    virtual void flush() = 0;
    // Runs the ticks that are due.
    virtual void idle() = 0;

protected:
    ~ToolkitView() = default;
};

} // namespace tinelo
