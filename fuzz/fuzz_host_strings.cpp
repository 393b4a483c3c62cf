// Host strings: text a host hands to the plug-in's VST3 interfaces, as
// UTF-16 units of any value (lone surrogates, a full buffer without a
// terminator), reaching every string call of the VST3 form over the wrapper
// fixture: the track name of the channel context, the text of every host
// parameter and of the program list read as a value, the names a host asks
// for to open a view or check a platform type, and the texts shown back to
// the host afterwards. The selector byte picks the call, the parameter and
// whether the name fills the host's buffer; the other bytes are the text,
// two bytes a unit.
//
// One instance serves every input (the calls keep no state that matters
// beyond the track name, which each input sets again).
#include "Audio/VST/AudioWrapperVST3.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/WrapperFixture.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "render/VstHost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

dax::CAudioWrapperVST3* instance()
{
    static dax::CAudioWrapperVST3* made = [] {
        const std::string& error = daxfuzz::wrapperFixtureError();
        if (!error.empty()) {
            std::fprintf(stderr, "fuzz_host_strings: %s\n", error.c_str());
            std::abort();
        }
        FUnknown* unknown = dax::CAudioWrapperVST3::createInstance(nullptr);
        IAudioProcessor* processor = nullptr;
        if (!unknown || unknown->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) != kResultOk)
            std::abort();
        unknown->release();
        auto* vst = static_cast<dax::CAudioWrapperVST3*>(processor);
        if (vst->initialize(nullptr) != kResultOk)
            std::abort();
        return vst;
    }();
    return made;
}

// Shows a value and a program name back to the host: the texts that went
// in may now be part of what comes out.
void showBack(dax::CAudioWrapperVST3* vst, ParamID id, ParamValue value)
{
    String128 text = {};
    vst->getParamStringByValue(id, value, text);
    vst->getProgramName(999, 0, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dax::CAudioWrapperVST3* vst = instance();
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    std::u16string units(in.size / 2, u'\0');
    if (!units.empty())
        std::memcpy(units.data(), in.data, units.size() * 2);
    // The host's buffer: 128 units, the text cut to it.
    String128 buffer = {};
    const size_t n = units.size() < 128 ? units.size() : 128;
    std::memcpy(buffer, units.data(), n * 2);
    const int32 params = vst->getParameterCount();
    const int32 pick = params > 0 ? (in.selector >> 2) % (params + 1) : 0;
    ParameterInfo info {};
    const ParamID id = pick < params && vst->getParameterInfo(pick, info) == kResultOk ? info.id : ParamID(12345);
    switch (in.selector & 3) {
    case 0: {
        vsthost::HostChannelContext context(units, (in.selector & 4) == 0);
        ChannelContext::IInfoListener* listener = vst;
        listener->setChannelContextInfos(&context);
        showBack(vst, 0, 0.5);
        break;
    }
    case 1: {
        ParamValue value = 0.5;
        if (vst->getParamValueByString(id, buffer, value) == kResultOk)
            showBack(vst, id, value);
        break;
    }
    case 2: {
        // An 8-bit name, as hosts name views and platform types.
        std::string name(reinterpret_cast<const char*>(in.data), in.size);
        if (IPlugView* view = vst->createView(name.c_str())) {
            view->isPlatformTypeSupported(name.c_str());
            view->release();
        }
        break;
    }
    default: {
        // A value from the bytes, shown and read back.
        ParamValue value = 0.0;
        if (in.size >= sizeof value)
            std::memcpy(&value, in.data, sizeof value);
        String128 text = {};
        if (vst->getParamStringByValue(id, value, text) == kResultOk) {
            ParamValue back = 0.0;
            vst->getParamValueByString(id, text, back);
        }
        break;
    }
    }
    return 0;
}
