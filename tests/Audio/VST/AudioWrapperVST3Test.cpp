// The adapter's classes inside the test program, over the wrapper fixture
// product: the factory's checks of the class identifier, the channel names
// a bus arrangement gives, and the speaker-name table.
#include "../Wrapper/WrapperTestSupport.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/VSTPluginFactory.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using wrappertest::ProjectAttr;

TEST(VSTFactory, ClassIdentifierMustBeAUuid)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    // The fixture product has no plugin-uuid at all.
    EXPECT_EQ(dax::getPluginFactory(), nullptr);
    for (const char* bad : {"93B9ADED-AE3C-41A3-AB22-09085F035BE", "93B9ADED-AE3C-41A3-AB22-09085F035BEG"}) {
        ProjectAttr uuid("plugin-uuid", bad);
        EXPECT_EQ(dax::getPluginFactory(), nullptr) << bad;
    }
    ProjectAttr uuid("plugin-uuid", "93b9aded-ae3c-41a3-ab22-09085f035be9");
    ProjectAttr category("plugin-category-vst3", "Fx|Distortion");
    IPluginFactory* factory = dax::getPluginFactory();
    ASSERT_NE(factory, nullptr);
    const uint32 refs = factory->addRef();
    factory->release();
    IPluginFactory* again = dax::getPluginFactory();
    EXPECT_EQ(again, factory);
    EXPECT_EQ(factory->addRef(), refs + 1);
    factory->release();
    PClassInfo info;
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_STREQ(info.name, "Fixture");
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_EQ(uint8_t(info.cid[0]), 0x93);
    EXPECT_EQ(uint8_t(info.cid[15]), 0xE9);
    again->release();
    factory->release();
}

TEST(VSTAdapter, ArrangementsNameTheChannels)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    FUnknown* unknown = dax::CAudioWrapperVST3::createInstance(nullptr);
    ASSERT_NE(unknown, nullptr);
    IAudioProcessor* processor = nullptr;
    ASSERT_EQ(unknown->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor)), kResultOk);
    auto* instance = static_cast<dax::CAudioWrapperVST3*>(processor);
    ASSERT_EQ(instance->initialize(nullptr), kResultOk);
    SpeakerArrangement in[2] = {SpeakerArr::k71Music, SpeakerArr::kMono};
    SpeakerArrangement out = SpeakerArr::k71Music;
    EXPECT_EQ(processor->setBusArrangements(in, 2, &out, 1), kResultTrue);
    std::vector<std::string> names, side;
    for (int32_t i = 0; i < instance->inputChannelNames.count(); ++i)
        names.push_back(daxtest::str(instance->inputChannelNames[i]));
    for (int32_t i = 0; i < instance->sideChainChannelNames.count(); ++i)
        side.push_back(daxtest::str(instance->sideChainChannelNames[i]));
    EXPECT_EQ(names, (std::vector<std::string> {"L", "R", "C", "Lfe", "Ls", "Rs", "Sl", "Sr"}));
    EXPECT_EQ(side, std::vector<std::string> {"M"});
    EXPECT_TRUE(instance->channelNamesKnown);
    // The routing followed: eight main channels and the side chain beyond
    // the internal channels are left out.
    dax::CAudioParam* routing = instance->treeContext.paramCollector->getParam("plugin.modMain.io-params.in-routing");
    {
        dax::CAudioParamLock lock(routing, nullptr);
        const double* v = routing->storage.getGroup(0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v[7], 8.0);
    }
    EXPECT_STREQ(dax::CAudioWrapperVST3::speakerName(19), "M");
    EXPECT_STREQ(dax::CAudioWrapperVST3::speakerName(27), "Rcs");
    EXPECT_STREQ(dax::CAudioWrapperVST3::speakerName(28), "");
    EXPECT_EQ(dax::CAudioWrapperVST3::arrangementFor(10), SpeakerArrangement(0x63f));
    EXPECT_EQ(dax::CAudioWrapperVST3::arrangementFor(4), SpeakerArrangement(0x10b));
    EXPECT_EQ(dax::CAudioWrapperVST3::arrangementFor(0), SpeakerArrangement(0x80000));
    instance->terminate();
    processor->release();
    unknown->release();
}
