// The routing presets of the product's editor over an in-process VST3
// instance, on the buses a host gives it: the headless product editor built
// from its definitions, driven by clicks on its views. A routing preset
// added in the Routings window from the routing in use applies to that
// routing: the window lists it by its name alone, and the Routing pop-up
// offers it beside every default routing preset and applies it when it is
// chosen. A plain stereo track, whose host may keep the default buses or
// arrange them, and a mono one use no side-chain. Every factory routing
// preset chosen from that pop-up on a playing stereo track plays, on each
// output, the input its name says, and keeps the channel and group names
// in use; a preset that stores names shows those.
//
// These tests load the product's shared tree, which the fixture tests of
// this program must not see: they run in a process of their own (CTest
// "AudioVSTEditorRouting").
#include "../Product/ProductTestSupport.h"
#include "../VST/BundleTestSupport.h"
#include "EditorTestSupport.h"

#include "UI/Controls/Meters/Ruler.h"
#include "UI/Lists/DynList.h"
#include "UI/Presets/DynListPresets.h"
#include "UI/Presets/PresetManager.h"
#include "UI/Presets/PresetStore.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <memory>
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

// Writes one value into group g of one of the instance's parameters
// (relative to "plugin.modMain.").
void setValueOf(dax::CAudioWrapperVST3* vst, const char* rel, int32_t group, double value)
{
    dax::CAudioParam* p = vst->treeContext.paramCollector->getParam((std::string("plugin.modMain.") + rel).c_str());
    ASSERT_NE(p, nullptr) << rel;
    dax::CAudioParamUpdate u;
    u.group = group;
    u.elementCount = 1;
    u.isReplacing = true;
    u.setFormat(p->storage);
    u.values = &value;
    p->applyUpdate(u, nullptr, dax::CAudioParamChangeContext {});
}

// Writes the text of one element of one of the instance's string
// parameters (group 0).
void setNameOf(dax::CAudioWrapperVST3* vst, const char* rel, int32_t element, const char* text)
{
    dax::CAudioParam* p = vst->treeContext.paramCollector->getParam((std::string("plugin.modMain.") + rel).c_str());
    ASSERT_NE(p, nullptr) << rel;
    dax::CAudioParamLock lock(p, nullptr);
    p->setStringValue(0, element, dax::CString(text), nullptr, &lock, dax::CAudioParamChangeContext {});
}

// The factory routing presets as the Routing list names them.
std::vector<std::string> factoryRoutingNames(const dax::CDynListPresets& source)
{
    std::vector<std::string> names;
    if (source.stored.sharedBanks.count > 0)
        for (const dax::CAudioPreset* preset : source.stored.sharedBanks[0]->presets)
            names.push_back(daxtest::str(dax::presetDisplayName(preset->name)));
    return names;
}

// The names of a table's cases in its order, to hold against the Routing
// list's: a table over the factory presets covers them all.
template <typename Cases>
std::vector<std::string> caseNames(const Cases& cases)
{
    std::vector<std::string> names;
    for (const auto& c : cases)
        names.push_back(c.name);
    return names;
}

// The product's instance on a plain stereo track (the host keeps the
// default buses, named "L" and "R") with its editor; a routing preset is
// chosen from the Routing list as a user chooses it, and the track plays
// 32-bit blocks through the instance as the host plays them.
struct StereoTrack {
    static constexpr double kRate = 48000.0;
    static constexpr int32_t kBlock = 512;

    StereoTrack()
    {
        if (in.open())
            editor = std::make_unique<ProductEditor>(in.vst->rootObject);
    }
    ~StereoTrack()
    {
        if (playing) {
            in.processor->setProcessing(false);
            in.vst->setActive(false);
        }
        editor.reset();
    }
    std::string error() const
    {
        if (!in.vst)
            return "no instance";
        return editor->error;
    }
    dax::CView* routingButton() { return findIn<dax::CView>(*editor, std::string(kRow) + "routing-presets"); }
    dax::CDynListPresets* routingSource()
    {
        return findIn<dax::CDynListPresets>(*editor, std::string(kRow) + "routing-presets.dynlist-presets");
    }
    // Chooses the item of the Routing list that reads name; false when the
    // list has no such item.
    bool choose(const std::string& name)
    {
        dax::CView* button = routingButton();
        if (!button)
            return false;
        dax::CTextView* list = pressForList(*editor, button);
        const std::vector<std::string> items = paragraphs(list);
        EXPECT_EQ(producttest::send(button, "mouse-release", 5, 5), "");
        const auto at = std::find(items.begin(), items.end(), name);
        if (at == items.end())
            return false;
        EXPECT_EQ(clickParagraph(*editor, list, int32_t(at - items.begin())), "");
        editor->pump();
        return true;
    }
    void start()
    {
        ProcessSetup setup {kRealtime, kSample32, kBlock, kRate};
        EXPECT_EQ(in.processor->setupProcessing(setup), kResultOk);
        EXPECT_EQ(in.vst->setActive(true), kResultOk);
        EXPECT_EQ(in.processor->setProcessing(true), kResultOk);
        playing = true;
    }
    // Plays input (one signal per host channel) through the instance; the
    // host's outputs.
    bundletest::Channels play(const bundletest::Channels& input)
    {
        const size_t total = input.empty() ? 0 : input[0].size();
        bundletest::Channels result(input.size(), std::vector<float>(total, 0.0f));
        bundletest::Channels block(input.size(), std::vector<float>(size_t(kBlock)));
        bundletest::Channels out(input.size(), std::vector<float>(size_t(kBlock)));
        for (size_t at = 0; at < total; at += size_t(kBlock)) {
            const int32_t n = int32_t(std::min(size_t(kBlock), total - at));
            for (size_t c = 0; c < input.size(); ++c)
                std::copy(input[c].begin() + long(at), input[c].begin() + long(at) + n, block[c].begin());
            EXPECT_EQ(bundletest::Plugin::processBlock(in.processor, &changes, block, out, n), kResultOk);
            for (size_t c = 0; c < input.size(); ++c)
                std::copy(out[c].begin(), out[c].begin() + n, result[c].begin() + long(at));
        }
        return result;
    }

    // What the editor shows of the names: the channels of the I/O window
    // (opened by its button, once), the Group box of the title frame and
    // the names under the output meter's stripes.
    struct Names {
        std::vector<std::string> channels;
        std::string group;
        std::vector<std::string> meter;
    };
    Names names()
    {
        Names shown;
        auto* opener = findIn<dax::CView>(*editor, std::string(kRow) + "routing-window");
        if (!opener)
            return shown;
        dax::CView* window = windowOfTag(*editor, opener, "ui:win-routing");
        if (!window) {
            EXPECT_EQ(clickView(*editor, opener), "");
            window = windowOfTag(*editor, opener, "ui:win-routing");
        }
        if (window)
            shown.channels = paragraphs(dynamic_cast<dax::CTextView*>(window->findObject(dax::CString(".channels"))));
        auto* group = findIn<dax::CObject>(*editor, std::string(kRow) + "group-selector.value-selector.object0.button");
        if (group)
            shown.group = daxtest::str(group->getAttrString("title"));
        for (int i = 0; i < 3; ++i) {
            editor->pump(2);
            EXPECT_EQ(editor->frame(), "");
        }
        auto* under = findIn<dax::CRulerArea>(*editor, "ui.main-window.output-meter.ruler-channels.label-area");
        if (under)
            for (const dax::RulerLabelRecord* record : under->records)
                if (!record->text.isEmpty())
                    shown.meter.push_back(daxtest::str(record->text));
        return shown;
    }

    editortest::HostedInstance in;
    std::unique_ptr<ProductEditor> editor;
    vsthost::HostParameterChanges changes;
    bool playing = false;
};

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

// Every factory routing preset chosen from the Routing list on a stereo
// track whose left input carries 1 kHz at -12 dBFS and whose right input
// 3 kHz at -18 dBFS: each output carries the input (or inputs) the preset's
// name says, at its level, and nothing of the other. The harmonics are
// muted in every group, so that only the inputs' own tones are heard (the
// third harmonic of 1 kHz is 3 kHz).
TEST(VSTEditorRoutingPresets, EachFactoryPresetPlaysTheInputsItsNameSays)
{
    ASSERT_EQ(producttest::sharedTreeError(), "");
    enum Side { kLeft, kRight };
    struct Tone {
        double freq, dBFS;
    };
    const Tone tones[] = {{1000.0, -12.0}, {3000.0, -18.0}};
    const struct {
        const char* name;
        Side out[2]; // what each host output plays
    } cases[] = {
        {"Stereo", {kLeft, kRight}},
        {"Stereo, channels apart", {kLeft, kRight}},
        {"Mid/Side", {kLeft, kRight}},
        {"Mid/Side, apart", {kLeft, kRight}},
        {"Stereo, swapped", {kRight, kLeft}},
        {"Mono from left", {kLeft, kLeft}},
        {"Mono from right", {kRight, kRight}},
        {"Quad", {kLeft, kRight}},
        {"Quad, front and rear", {kLeft, kRight}},
        {"5.1", {kLeft, kRight}},
        {"5.1, linked", {kLeft, kRight}},
        {"5.1, channels apart", {kLeft, kRight}},
        {"7.1", {kLeft, kRight}},
        {"7.1, linked", {kLeft, kRight}},
        {"7.1, channels apart", {kLeft, kRight}},
    };
    StereoTrack track;
    ASSERT_EQ(track.error(), "");
    track.editor->pump();
    ASSERT_NE(track.routingSource(), nullptr);
    // The table covers the factory presets, every one.
    EXPECT_EQ(factoryRoutingNames(*track.routingSource()), caseNames(cases));

    for (const char* mute : {"param-group-mb.mute2", "param-group-mb.mute3", "param-group-mb.mute4"})
        for (int32_t group = 0; group < 8; ++group)
            setValueOf(track.in.vst, mute, group, 1.0);
    // Half a second a preset; measured over its last 8192 samples, when
    // the change of routing has long settled.
    constexpr size_t kLength = 24000, kWindow = 8192, kFrom = kLength - kWindow;
    bundletest::Channels input(2, std::vector<float>(kLength));
    for (size_t i = 0; i < kLength; ++i)
        for (size_t side = 0; side < 2; ++side)
            input[side][i] = float(producttest::lin(tones[side].dBFS) *
                                   std::sin(2.0 * M_PI * tones[side].freq * double(i) / StereoTrack::kRate));
    track.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(track.choose(c.name));
        const bundletest::Channels out = track.play(input);
        for (size_t o = 0; o < 2; ++o)
            for (size_t side = 0; side < 2; ++side) {
                const double level =
                    producttest::levelAt(out[o], kFrom, kWindow, StereoTrack::kRate, tones[side].freq);
                if (c.out[o] == Side(side))
                    EXPECT_NEAR(level, tones[side].dBFS, 0.5) << "output " << o + 1 << ", " << tones[side].freq;
                else
                    EXPECT_LT(level, -100.0) << "output " << o + 1 << ", " << tones[side].freq;
            }
    }
}

// The host's channel names ("L", "R") and the group name the stereo track
// gives ("STEREO") are facts of the host's buses, which no factory routing
// preset names: each preset chosen from the Routing list keeps them, in the
// I/O window, the Group box and under the output meter, and so do names the
// user gave. A routing preset that stores names of its own (one the user
// added from a routing with names given) shows those.
TEST(VSTEditorRoutingPresets, EachFactoryPresetKeepsTheNamesInUseAndAStoredPresetSetsItsOwn)
{
    ASSERT_EQ(producttest::sharedTreeError(), "");
    forgetUserRoutingPresets();
    using Shown = std::vector<std::string>;
    const Shown stereo = {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"};
    const Shown midSide = {"m(L & R)[SUP]1[/SUP]", "s(L & R)[SUP]2[/SUP]"};
    const Shown both = {"L", "R"}, left = {"L"};
    const struct {
        const char* name;
        Shown channels; // the I/O window's channels
        Shown meter; // the edited group's channels, under the output meter
    } cases[] = {
        {"Stereo", stereo, both},
        {"Stereo, channels apart", stereo, left},
        {"Mid/Side", midSide, both},
        {"Mid/Side, apart", midSide, left},
        {"Stereo, swapped", {"R[SUP]1[/SUP]", "L[SUP]2[/SUP]"}, {"R", "L"}},
        {"Mono from left", {"L[SUP]1[/SUP]"}, left},
        {"Mono from right", {"R[SUP]1[/SUP]"}, {"R"}},
        {"Quad", stereo, both},
        {"Quad, front and rear", stereo, both},
        {"5.1", stereo, both},
        {"5.1, linked", stereo, both},
        {"5.1, channels apart", stereo, left},
        {"7.1", stereo, both},
        {"7.1, linked", stereo, both},
        {"7.1, channels apart", stereo, left},
    };
    StereoTrack track;
    ASSERT_EQ(track.error(), "");
    track.editor->pump();
    ASSERT_NE(track.routingSource(), nullptr);
    EXPECT_EQ(factoryRoutingNames(*track.routingSource()), caseNames(cases));
    track.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(track.choose(c.name));
        const StereoTrack::Names shown = track.names();
        EXPECT_EQ(shown.channels, c.channels);
        EXPECT_EQ(shown.group, "STEREO");
        EXPECT_EQ(shown.meter, c.meter);
    }

    // Names of the user's (one letter each, which the meter's narrow
    // stripes show whole), added with the routing as a preset of its own.
    auto name = [&](const char* rel, int32_t element, const char* text) {
        setNameOf(track.in.vst, rel, element, text);
        track.editor->pump();
    };
    ASSERT_TRUE(track.choose("Stereo"));
    name("io-params.in-channel-names", 0, "K");
    name("io-params.in-channel-names", 1, "S");
    name("io-params.group-names", 0, "DRUMS");
    auto* manage = findIn<dax::CView>(*track.editor, std::string(kRow) + "routing-manager");
    ASSERT_NE(manage, nullptr);
    EXPECT_EQ(clickView(*track.editor, manage), "");
    auto* manager =
        dynamic_cast<dax::CPresetManager*>(windowOfTag(*track.editor, manage, "ui:preset-manager-routing"));
    ASSERT_NE(manager, nullptr);
    auto* add = dynamic_cast<dax::CView*>(manager->findObject(dax::CString(".c.presets.buttons.add")));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(clickView(*track.editor, add), "");
    track.editor->pump();
    ASSERT_EQ(paragraphs(manager->presetList), std::vector<std::string>({"Preset"}));
    manager->destroy();
    track.editor->pump();
    const Shown drums = {"K[SUP]1[/SUP]", "S[SUP]2[/SUP]"};
    // A factory preset keeps the user's names too.
    ASSERT_TRUE(track.choose("Stereo, swapped"));
    StereoTrack::Names shown = track.names();
    EXPECT_EQ(shown.channels, (Shown {"S[SUP]1[/SUP]", "K[SUP]2[/SUP]"}));
    EXPECT_EQ(shown.group, "DRUMS");
    EXPECT_EQ(shown.meter, (Shown {"S", "K"}));
    // The host's names again; the stored preset brings its own back.
    name("io-params.in-channel-names", 0, "L");
    name("io-params.in-channel-names", 1, "R");
    name("io-params.group-names", 0, "STEREO");
    ASSERT_EQ(track.names().group, "STEREO");
    ASSERT_TRUE(track.choose("Preset"));
    shown = track.names();
    EXPECT_EQ(shown.channels, drums);
    EXPECT_EQ(shown.group, "DRUMS");
    EXPECT_EQ(shown.meter, (Shown {"K", "S"}));
    forgetUserRoutingPresets();
}

// A project reopened: a factory routing preset chosen from the Routing list
// and the group named "DRUMS", the host's state saved (getState) and loaded
// into a new instance on the same stereo track (setState) before it plays.
// The new instance's editor shows the preset's channels and the group's
// name, and each output plays the input the preset's name says (the
// harmonics muted, as above; the state carries the mutes too).
TEST(VSTEditorRoutingPresets, AProjectReopenedKeepsItsRoutingPresetAndGroupName)
{
    ASSERT_EQ(producttest::sharedTreeError(), "");
    enum Side { kLeft, kRight };
    using Shown = std::vector<std::string>;
    const struct {
        const char* name;
        Shown channels; // the I/O window's channels
        Side out[2]; // what each host output plays
    } cases[] = {
        {"Mid/Side", {"m(L & R)[SUP]1[/SUP]", "s(L & R)[SUP]2[/SUP]"}, {kLeft, kRight}},
        {"Stereo, swapped", {"R[SUP]1[/SUP]", "L[SUP]2[/SUP]"}, {kRight, kLeft}},
        {"Mono from left", {"L[SUP]1[/SUP]"}, {kLeft, kLeft}},
        {"Mono from right", {"R[SUP]1[/SUP]"}, {kRight, kRight}},
    };
    const double freqs[2] = {1000.0, 3000.0}, levels[2] = {-12.0, -18.0};
    constexpr size_t kLength = 24000, kWindow = 8192, kFrom = kLength - kWindow;
    bundletest::Channels input(2, std::vector<float>(kLength));
    for (size_t i = 0; i < kLength; ++i)
        for (size_t side = 0; side < 2; ++side)
            input[side][i] = float(
                producttest::lin(levels[side]) * std::sin(2.0 * M_PI * freqs[side] * double(i) / StereoTrack::kRate));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vsthost::HostStream saved;
        {
            StereoTrack before;
            ASSERT_EQ(before.error(), "");
            before.editor->pump();
            for (const char* mute : {"param-group-mb.mute2", "param-group-mb.mute3", "param-group-mb.mute4"})
                for (int32_t group = 0; group < 8; ++group)
                    setValueOf(before.in.vst, mute, group, 1.0);
            ASSERT_TRUE(before.choose(c.name));
            setNameOf(before.in.vst, "io-params.group-names", 0, "DRUMS");
            before.editor->pump();
            ASSERT_EQ(before.names().group, "DRUMS");
            ASSERT_EQ(before.in.vst->getState(&saved), kResultOk);
        }
        StereoTrack after;
        ASSERT_EQ(after.error(), "");
        vsthost::HostStream project;
        project.bytes = saved.bytes;
        ASSERT_EQ(after.in.vst->setState(&project), kResultOk);
        after.start();
        const bundletest::Channels out = after.play(input);
        const StereoTrack::Names shown = after.names();
        EXPECT_EQ(shown.channels, c.channels);
        EXPECT_EQ(shown.group, "DRUMS");
        for (size_t o = 0; o < 2; ++o)
            for (size_t side = 0; side < 2; ++side) {
                const double level = producttest::levelAt(out[o], kFrom, kWindow, StereoTrack::kRate, freqs[side]);
                if (c.out[o] == Side(side))
                    EXPECT_NEAR(level, levels[side], 0.5) << "output " << o + 1 << ", " << freqs[side];
                else
                    EXPECT_LT(level, -100.0) << "output " << o + 1 << ", " << freqs[side];
            }
    }
}
