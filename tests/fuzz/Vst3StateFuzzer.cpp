// libFuzzer target for the VST 3 component's state stream, as a host restores it from a
// project: the "Size" header and its length, the instrument's state, the bypass tail, or a
// bare state from before the header. Any bytes are refused or loaded without reading past the
// stream; a loaded stream saves again into one that loads again.
#include <cstdint>
#include <cstdlib>

#include "adapters/vst3/VST3WrapperEffect.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/Vst3HostStubs.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

tinelo::vst3::VST3WrapperEffect* component() {
    static vst3test::HostApplication host{"Fuzz Host"};
    static tinelo::vst3::VST3WrapperEffect* effect = [] {
        auto* made = new tinelo::vst3::VST3WrapperEffect();
        made->initialize(&host);
        ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
        made->setupProcessing(setup);
        made->setActive(true);
        return made;
    }();
    return effect;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    IComponent* effect = component();
    // The host's own memory, read in place.
    MemoryStream in(const_cast<uint8_t*>(data), static_cast<TSize>(size));
    if (effect->setState(&in) != kResultOk)
        return 0;
    MemoryStream saved;
    if (effect->getState(&saved) != kResultOk)
        std::abort();
    saved.seek(0, IBStream::kIBSeekSet, nullptr);
    if (effect->setState(&saved) != kResultOk)
        std::abort(); // what the component writes it must read back
    return 0;
}
