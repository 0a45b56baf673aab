// The module's effects have the editor.
#include "adapters/vst2/VST2WrapperEffect.h"
#include "adapters/vst2/VST2WrapperView.h"

namespace {

const bool editorInstalled = [] {
    tinelo::VST2WrapperEffect::setEditorFactory(&tinelo::createVST2WrapperView);
    return true;
}();

} // namespace
