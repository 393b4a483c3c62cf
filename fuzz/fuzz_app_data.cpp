// Application-data items as a user's settings folder may hold them, read by
// a fresh instance of the wrapper fixture: the single-string items the
// wrapper and the editor read (the user-interface scale, the offline
// oversampling level, forced automatic oversampling) and the record items
// (the default preset, the MIDI controller map). The selector byte picks
// the item; the bytes after it are the item's text or record content. The
// instance is then set up at a rate the selector also picks, its window
// size computed, its offline mode chosen and one block processed: what it
// derives must stay within its bounds.
#include "Audio/AudioCCTable.h"
#include "Audio/AudioEnv.h"
#include "Audio/AudioPreset.h"
#include "Core/App/AppData.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/Text/String.h"
#include "UI/Params/GlobalSettings.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/WrapperFixture.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Item {
    const char* name;
    dax::CAppData& (*store)();
    uint32_t recordId; // 0: a single-string item
};

const Item kItems[] = {
    {"ui-scale", &dax::appDataLocal, 0},
    {"oversampling-level", &dax::appDataGroup, 0},
    {"force-auto-oversampling", &dax::appDataLocal, 0},
    {"default-preset", &dax::appDataLocal, dax::kPresetRecordId},
    {"ccmap", &dax::appDataLocal, dax::CAudioCCTable::kRecordId},
};
constexpr int kItemCount = int(sizeof kItems / sizeof kItems[0]);

const double kRates[] = {8000.0, 44100.0, 48000.0, 96000.0};

[[noreturn]] void fault(const char* what, double value)
{
    std::fprintf(stderr, "fuzz_app_data: %s (%g)\n", what, value);
    std::abort();
}

// Every item back to what a new user has, so that each input stands alone.
void resetItems()
{
    for (const Item& item : kItems) {
        dax::ByteBuffer none;
        item.store().saveItem(dax::CString(item.name), none, nullptr,
                              item.recordId ? item.recordId : dax::kAppDataStringId);
    }
}

void storeItem(const Item& item, const uint8_t* data, size_t size)
{
    if (!item.recordId) {
        const std::string text(reinterpret_cast<const char*>(data), size);
        dax::saveAppDataString(item.store(), dax::CString(item.name), dax::CString(text.c_str()), nullptr);
        return;
    }
    dax::ByteBuffer bytes;
    dax::byteBufAssign(bytes, data, uint32_t(size));
    item.store().saveItem(dax::CString(item.name), bytes, nullptr, item.recordId);
}

void runBlock(dax::CAudioWrapper& w)
{
    std::vector<float> in[2], out[2];
    void* ip[2];
    void* op[2];
    for (int c = 0; c < 2; ++c) {
        in[c].assign(64, 0.25f);
        out[c].assign(64, 0.0f);
        ip[c] = in[c].data();
        op[c] = out[c].data();
    }
    w.processHostBlock(ip, op, 64);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    if (in.size > (1u << 20))
        return 0;
    std::string error = daxfuzz::wrapperFixtureError();
    if (!error.empty()) {
        std::fprintf(stderr, "fuzz_app_data: the wrapper fixture does not load: %s\n", error.c_str());
        std::abort();
    }
    resetItems();
    storeItem(kItems[in.selector % kItemCount], in.data, in.size);

    std::unique_ptr<daxfuzz::HostlessWrapper> w(daxfuzz::makeWrapper(error));
    if (!w)
        return 0;
    const double scale = dax::getGlobalUiScale();
    if (!(scale >= 0.5 && scale <= 4.0))
        fault("the stored scale is out of range", scale);
    w->computeWindowSize();
    if (w->windowSize.uiScale != scale || w->windowSize.width < 1 || w->windowSize.height < 1 ||
        w->windowSize.width > 100000 || w->windowSize.height > 100000)
        fault("the window size is out of range", double(w->windowSize.width) * 1e6 + w->windowSize.height);
    w->refreshOversamplingSettings();
    w->stopProcessing();
    w->setSampleRate(kRates[(in.selector / kItemCount) % 4]);
    w->setOffline(true);
    w->selectOversamplingMode(true);
    if (w->currentOversamplingMode < -3 || w->currentOversamplingMode > 3)
        fault("the offline mode is out of range", w->currentOversamplingMode);
    w->setHostChannelCounts(2, 0, 2);
    w->startProcessing();
    runBlock(*w);
    w->stopProcessing();
    return 0;
}
