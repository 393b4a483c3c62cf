// A scripted editing session on the control surface, drawn after every step
// by the window renderer on the headless back end: a band added, queued
// moves flushed, a band switched off, a sweep, a group copy and a reset on a
// band layer, then freeform drawing switched on and off on a curve. Each
// step that makes an undo entry is undone and redone through the interface
// client, and the frames before, after, undone and redone are compared; the
// frames after each step are stored as hashes and written as PNGs.
#include "ControlSurfaceTestSupport.h"

#include "support/WritePng.h"

#include "Audio/AudioInterfaceClient.h"
#include "UI/Lists/ValueList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace dax;
using cstest::SurfaceFixture;

namespace {

struct Session {
    explicit Session(SurfaceFixture& fixture) : f(fixture)
    {
        client = f.get<CAudioInterfaceClient>("ui.interface-client");
        base = ifacetest::findAs<CAudioInterfaceBase>(f.instanceRoot, "plugin.interface-base");
    }
    uint64_t draw(const std::string& name)
    {
        f.pump();
        EXPECT_EQ(f.frame(), "") << name;
        daxtest::writePng(f.surface(), "ControlSurfaceSequence-" + name + ".png");
        return f.surface().hashRGB();
    }
    // Runs the step; when it made an undo entry, undoes and redoes it and
    // checks the frames. The frame after the step.
    uint64_t step(const std::string& name, const std::function<void()>& run, bool makesEntry = true)
    {
        const uint64_t before = draw(name + "-before");
        const size_t entries = f.titles().size();
        run();
        const uint64_t after = draw(name);
        if (!makesEntry) {
            EXPECT_EQ(f.titles().size(), entries) << name;
            return after;
        }
        EXPECT_EQ(f.titles().size(), entries + 1) << name;
        const int32_t position = base->history->position;
        client->setUndoHistoryPos(position - 1);
        EXPECT_EQ(draw(name + "-undone"), before) << name;
        client->setUndoHistoryPos(position);
        EXPECT_EQ(draw(name + "-redone"), after) << name;
        return after;
    }
    SurfaceFixture& f;
    CAudioInterfaceClient* client = nullptr;
    CAudioInterfaceBase* base = nullptr;
};

double freqX(double hz)
{
    return std::log(hz / 20.0) / std::log(1000.0);
}

} // namespace

TEST(ControlSurfaceSequence, EditStepsDrawAndUndo)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CValueList* groups = nullptr;
    f.error += f.addView<CValueList>(f.find("ui"), "ui:value-list-manual", "sweep-groups", {}, &groups);
    ASSERT_NE(groups, nullptr) << f.error;
    CStringList items;
    strListAddCStr(items, "Main;1");
    strListAddCStr(items, "Side;2");
    ASSERT_EQ(daxtest::takeText(groups->setValues(items)), "");
    CControlSurface* s = f.surfaceView({{"add-band-auto-types", "0,100,5,  100,7000,1,  7000,96000,6"},
        {"temp-point-filter-mode", "1"}, {"temp-point-audio-groups", "ui.sweep-groups"}});
    ASSERT_NE(s, nullptr) << f.error;
    CControlSurfaceLayer* layer = f.bandLayer(s);
    ASSERT_NE(layer, nullptr) << f.error;
    const int32_t l = layer->layerIndex;
    f.setBands({{100, 3, 1, 1}, {1000, -6, 1, 1}, {6000, 6, 1, 1}});
    Session session(f);
    ASSERT_TRUE(session.client && session.base);
    auto px = [&](double fx) { return s->plotRect.x + fx * s->plotRect.width; };
    auto py = [&](double fy) { return s->plotRect.y + (1.0 - fy) * s->plotRect.height; };

    std::vector<uint64_t> frames;
    frames.push_back(session.step("add", [&] {
        EXPECT_EQ(daxtest::takeText(s->addPoint(l, false, -1, px(freqX(300)), py(0.7))), "");
    }));
    frames.push_back(session.step("moves", [&] {
        s->pendingMoves.append(PendingMove {0.05, 0.0, 1, 0, l, 0});
        s->pendingMoves.append(PendingMove {0.0, -0.1, 0, 1, l, 1});
        s->pendingMoves.append(PendingMove {0.05, 0.0, 1, 0, l, 0});
        EXPECT_EQ(daxtest::takeText(s->flushPendingEdits()), "");
        s->changeSet.commit(CString("Control points group position change"));
    }));
    frames.push_back(session.step("toggle", [&] {
        bool glue = false;
        EXPECT_EQ(daxtest::takeText(s->toggleBandFilter({l, 2}, false, true, glue)), "");
    }));
    frames.push_back(session.step(
        "sweep", [&] { EXPECT_EQ(daxtest::takeText(s->sweep.begin(px(freqX(2000)), py(0.6))), ""); }, false));
    EXPECT_EQ(s->sweep.sweepPoints.head.count, 2u);
    frames.push_back(session.step("sweep-end", [&] { EXPECT_EQ(daxtest::takeText(s->sweep.end()), ""); }, false));
    // The bands as they were; only the selection the sweep took is gone.
    EXPECT_EQ(f.values("count", 0), std::vector<double> {4});
    EXPECT_EQ(f.values("count", 1), std::vector<double> {0});
    frames.push_back(session.step("copy-group", [&] {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "text").setFromText(CString("2"));
        EXPECT_EQ(daxtest::takeText(s->runEventWithArgs(CString("copy-group"), args)), "");
    }));
    frames.push_back(session.step("reset", [&] {
        CAttrMap args;
        EXPECT_EQ(daxtest::takeText(s->runEventWithArgs(CString("reset"), args)), "");
    }));
    s->destroy();

    // Freeform drawing on a curve.
    CControlSurface* xy = f.surfaceView({{"is-simple-xy-param-mode", "true"}});
    ASSERT_NE(xy, nullptr) << f.error;
    CControlSurfaceLayer* curve = f.singleGroupCurveLayer(xy, "curve", {{"freeform-drawing-point-count", "12"}});
    ASSERT_NE(curve, nullptr) << f.error;
    frames.push_back(session.step("freeform-on", [&] {
        EXPECT_EQ(daxtest::takeText(xy->setFreeformDrawing(curve->layerIndex, true)), "");
    }));
    frames.push_back(session.step("freeform-off", [&] {
        EXPECT_EQ(daxtest::takeText(xy->setFreeformDrawing(curve->layerIndex, false)), "");
    }));

    const std::vector<uint64_t> expected = {12604737102847345509ull, 3050310945611224385ull,
        15748022178604931373ull, 16449001809153298147ull, 13369326251389244479ull, 13369326251389244479ull,
        11430952931379785091ull, 9291475255792277622ull, 16336866155138843449ull};
    EXPECT_EQ(frames, expected);
}
