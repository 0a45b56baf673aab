// The module's components answer createView("editor") with the editor view.
#include "adapters/vst3/VST3WrapperEffect.h"
#include "adapters/vst3/VST3WrapperView.h"

namespace {

const bool editorInstalled = [] {
    tinelo::vst3::VST3WrapperEffect::setEditorViewFactory(&tinelo::vst3::createVST3WrapperView);
    return true;
}();

} // namespace
