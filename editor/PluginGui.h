// PluginGui: the one implementation of PluginGuiInterface. It owns at most one editor (and with
// it one script VM) and turns each window event into a call of a root function of the script.
#pragma once

#include <cstdint>
#include <string>

#include "editor/PluginGuiInterface.h"

namespace tinelo {

class AudioPluginEditor;

class PluginGui : public PluginGuiInterface {
public:
    PluginGui() = default;
    PluginGui(const PluginGui&) = delete;
    PluginGui& operator=(const PluginGui&) = delete;

    void release() override;
    void setHostContext(void* context) override;
    void* getHostContext() override;
    std::int32_t open(PluginInterface* plugin, OSInterface* os) override;
    bool getImage(std::uint32_t** pixels, std::int32_t* width, std::int32_t* height,
                  std::int32_t* stride) override;
    void paint() override;
    bool mouseDown(std::int32_t x, std::int32_t y, std::int32_t buttons) override;
    bool mouseUp(std::int32_t x, std::int32_t y, std::int32_t buttons) override;
    bool mouseMove(std::int32_t x, std::int32_t y) override;
    bool mouseWheel(std::int32_t x, std::int32_t y, float deltaX, float deltaY) override;
    bool keyDown(std::int32_t virtualKey) override;
    bool keyUp(std::int32_t virtualKey) override;
    bool textInput(const char* text) override;
    bool setModifiers(std::int32_t mask) override;
    void tick() override;
    void updateParams() override;
    void updateSingleParam(std::int32_t index) override;
    std::int32_t paramAt(std::int32_t x, std::int32_t y) override;
    void endEditGestures() override;

    // Calls the script's root function of this name without arguments (when an editor runs).
    void callScriptFunction(const char* name);

    // Script bytes (source text or a compiled stream) that later opens load in place of the
    // stored GUI script; empty for the stored one. For the headless driver and tests.
    void useScript(std::string bytes);

    // The running editor, or null (for the headless driver and tests).
    AudioPluginEditor* getEditor() const { return editor; }
    std::int32_t getModifiers() const { return modifiers; }

private:
    ~PluginGui() override;
    // The editor with a VM, or null when events have nowhere to go.
    AudioPluginEditor* runningEditor() const;
    void closeEditor();

    void* hostContext = nullptr;
    PluginInterface* plugin = nullptr;
    OSInterface* osInterface = nullptr;
    AudioPluginEditor* editor = nullptr;
    std::int32_t modifiers = 0;
    std::string scriptOverride;
};

} // namespace tinelo
