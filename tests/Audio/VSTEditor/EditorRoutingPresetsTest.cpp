// The routing presets of the product's editor over an in-process VST3
// instance, on the buses a host gives it: the headless product editor built
// from its definitions, driven by clicks on its views. A routing preset
// added in the Routings window from the routing in use applies to that
// routing: the window lists it by its name alone, and the Routing pop-up
// offers it beside every default routing preset and applies it when it is
// chosen. A plain stereo track, whose host may keep the default buses or
// arrange them, and a mono one use no side-chain.
//
// These tests load the product's shared tree, which the fixture tests of
// this program must not see: they run in a process of their own (CTest
// "AudioVSTEditorRouting").
#include "../Product/ProductTestSupport.h"
#include "EditorTestSupport.h"

#include "UI/Lists/DynList.h"
#include "UI/Presets/DynListPresets.h"
#include "UI/Presets/PresetManager.h"
#include "UI/Presets/PresetStore.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using producttest::ProductEditor;
using producttest::clickParagraph;
using producttest::clickView;
using producttest::findIn;
using producttest::paragraphs;
using producttest::pressForList;
using producttest::windowOfTag;

namespace {

const char* const kRow = "ui.main-window.preset-panel.row-routing.";

// The group-0 values of one of the instance's parameters (relative to
// "plugin.modMain.").
std::vector<double> valuesOf(dax::CAudioWrapperVST3* vst, const char* rel)
{
    dax::CAudioParam* p = vst->treeContext.paramCollector->getParam((std::string("plugin.modMain.") + rel).c_str());
    if (!p)
        return {};
    dax::CAudioParamLock lock(p, nullptr);
    const double* v = p->storage.getGroup(0);
    return v ? std::vector<double>(v, v + p->storage.getElementCount(0)) : std::vector<double>();
}

// The user's routing presets, none (one bank left empty): what one case
// adds is not the next's.
void forgetUserRoutingPresets()
{
    dax::PresetBankArray banks;
    dax::bankArrayInsertNew(banks, 0);
    dax::saveBankListItem(dax::appDataGlobal(), dax::CString("routing-presets"), banks, nullptr);
    dax::presetBankArrayDestroy(banks);
}

} // namespace

TEST(VSTEditorRoutingPresets, APresetAddedFromTheRoutingInUseIsListedAndChosenWithoutASideChain)
{
    ASSERT_EQ(producttest::sharedTreeError(), "");
    const struct {
        const char* track;
        SpeakerArrangement in, out; // in kEmpty: the host keeps the default buses
    } tracks[] = {
        {"stereo, default buses", SpeakerArr::kEmpty, SpeakerArr::kEmpty},
        {"stereo, arranged", SpeakerArr::kStereo, SpeakerArr::kStereo},
        {"mono, arranged", SpeakerArr::kMono, SpeakerArr::kMono},
    };
    for (const auto& track : tracks) {
        SCOPED_TRACE(track.track);
        forgetUserRoutingPresets();
        editortest::HostedInstance in;
        ASSERT_TRUE(in.open());
        if (track.in != SpeakerArr::kEmpty) {
            SpeakerArrangement bus = track.in, out = track.out;
            in.processor->setBusArrangements(&bus, 1, &out, 1);
        }
        ProductEditor editor(in.vst->rootObject);
        ASSERT_EQ(editor.error, "");
        editor.pump();
        // The routing in use takes the track's channels and nothing else.
        const std::vector<double> routing = valuesOf(in.vst, "io-params.in-routing");
        ASSERT_EQ(routing.size(), 8u);
        const double channels = track.in == SpeakerArr::kMono ? 1.0 : 2.0;
        EXPECT_EQ(*std::max_element(routing.begin(), routing.end()), channels);

        // Routings, then Add: the routing in use as a new preset.
        auto* manage = findIn<dax::CView>(editor, std::string(kRow) + "routing-manager");
        ASSERT_NE(manage, nullptr);
        EXPECT_EQ(clickView(editor, manage), "");
        auto* manager = dynamic_cast<dax::CPresetManager*>(windowOfTag(editor, manage, "ui:preset-manager-routing"));
        ASSERT_NE(manager, nullptr);
        auto* add = dynamic_cast<dax::CView*>(manager->findObject(dax::CString(".c.presets.buttons.add")));
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(clickView(editor, add), "");
        editor.pump();
        EXPECT_EQ(paragraphs(manager->presetList), std::vector<std::string>({"Preset"}));

        // The Routing pop-up: the default presets, a separator, then the
        // new one, none of them out of reach; the new one chosen applies.
        auto* choose = findIn<dax::CView>(editor, std::string(kRow) + "routing-presets");
        auto* source = findIn<dax::CDynListPresets>(editor, std::string(kRow) + "routing-presets.dynlist-presets");
        ASSERT_TRUE(choose && source);
        ASSERT_EQ(source->stored.sharedBanks.count, 1);
        const dax::CAudioPresetBank& defaults = *source->stored.sharedBanks[0];
        std::vector<std::string> expected;
        for (const dax::CAudioPreset* preset : defaults.presets)
            expected.push_back(daxtest::str(dax::presetDisplayName(preset->name)));
        expected.push_back("[IMG=is.button#HR:Action]");
        expected.push_back("Preset");
        // The routing changes meanwhile: the choice must bring it back.
        in.vst->treeContext.paramCollector->getParam("plugin.modMain.io-params.in-routing")
            ->setValue(0, nullptr, nullptr, 0.0);
        editor.pump();
        ASSERT_NE(valuesOf(in.vst, "io-params.in-routing"), routing);
        dax::CTextView* list = pressForList(editor, choose);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(paragraphs(list), expected);
        const int32_t added = int32_t(expected.size()) - 1;
        for (int32_t i = 0; i < int32_t(defaults.count()); ++i)
            EXPECT_FALSE(source->isItemNotAvailable(0, i)) << expected[size_t(i)];
        EXPECT_FALSE(source->isItemNotAvailable(0, added));

        EXPECT_EQ(producttest::send(choose, "mouse-release", 5, 5), "");
        ASSERT_GT(list->wrapper->paragraphCount(), added);
        EXPECT_EQ(clickParagraph(editor, list, added), "");
        editor.pump();
        EXPECT_EQ(valuesOf(in.vst, "io-params.in-routing"), routing);
        manager->destroy();
        editor.pump();
    }
    forgetUserRoutingPresets();
}
