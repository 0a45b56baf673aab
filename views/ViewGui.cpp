/*
 * Hands out new GUI objects from a factory held in an atomic pointer, falling back to
 * createPluginGui while it is null.
 */
#include "views/ViewGui.h"

#include <atomic>

namespace tinelo {

namespace {
std::atomic<ViewGuiFactory> viewGuiFactory{nullptr};
} // namespace

PluginGuiInterface* createViewGui() {
    // The acquire load pairs with the release store in setViewGuiFactory.
    if (ViewGuiFactory factory = viewGuiFactory.load(std::memory_order_acquire))
        return factory();
    return createPluginGui();
}

void setViewGuiFactory(ViewGuiFactory factory) {
    viewGuiFactory.store(factory, std::memory_order_release);
}

} // namespace tinelo
