/*
 * Builds a plug-in instance tree and an editor tree in one process, joins them, and gives tests
 * helpers to drive a control surface and read back what it did. Values written to an editor bridge
 * need main-loop ticks to travel, so the writing helpers either pump themselves or leave that to
 * their caller. SurfaceFixture owns the instance and gathers failures as text, while Bands and
 * Curve put a ready surface and layer on top of it. They hold plain pointers into the fixture's
 * tree and must not be used after it. The usual order is fixture, error check, Bands or Curve,
 * set, then the checks.
 */
#pragma once
// The control-surface fixture: a product-like instance joined to the editor
// (Surface.xml) through the command channel, with a bridge per band
// parameter of the small instance SurfaceShared.xml (frequency, gain,
// bandwidth, dynamics, type and previous type, count, selected and hovered
// band, and a curve of (frequency, gain) points); the surface and its layers
// are added in code.
#include "ControlsTestSupport.h"

#include "UI/Lists/ListsTestSupport.h"
#include "support/ErrorText.h"
#include "support/InterfaceFixture.h"

#include "Audio/AudioInterfaceBase.h"
#include "Audio/AudioParamCollector.h"
#include "Other/ParamInterfaceConnector.h"
#include "UI/Controls/ControlSurface/ControlSurface.h"
#include "UI/Controls/ControlSurface/ControlSurfaceLayer.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace cstest {

using namespace dax;
using daxtest::ControlsTree;
using daxtest::ViewAttrs;


// Each name is used twice: makeInstance requests "plugin.modMain." plus the name from the
// collector, and the fixture creates a bridge called name plus "-bridge". A new entry here
// therefore needs a matching parameter in the instance's definitions. The "sg-" names serve the
// single-group layers.
inline const std::vector<std::string>& bandParams()
{
    static const std::vector<std::string> names = {
        "x", "y", "bw", "dyn", "mode", "prev-mode", "count", "sel", "hover", "curve", "sg-x", "sg-y", "sg-bw",
        "sg-dyn", "sg-mode", "sg-prev-mode", "sg-count", "sg-curve", "sg-freeform"};
    return names;
}

// The test instance's shared tree, loaded beside the product's once.
inline const std::string& sharedFixtureError()
{
    // The static initializer runs once per process, so a failed load is not retried and its text
    // is returned to each later fixture too.
    static const std::string error = [] {
        daxtest::ensureSharedDefinitions();
        const std::string path = daxtest::buildDir() + "/tests/definitions/SurfaceShared.xml";
        return daxtest::takeText(dax::sharedTreeRoot()->loadXMLData(path.c_str(), false));
    }();
    return error;
}

// Returns an empty string on success. The root is assigned before anything can fail, so the caller
// has a tree to destroy even when an error comes back.
inline std::string makeInstance(CObject*& root, CAudioInterfaceDataProvider* provider)
{
    root = new CObject();
    root->setupAsTreeRoot(new CNotifyServer());
    CObject* plugin = nullptr;
    std::string error = daxtest::takeText(root->createChild(plugin, "cstest-plugin", "plugin", true, nullptr, nullptr));
    auto* collector = ifacetest::findAs<CAudioParamCollector>(root, "plugin.param-collector");
    // Without a collector nothing further can be set up. The text from createChild is preferred,
    // as it is closer to the cause than the generic message.
    if (!collector)
        return error.empty() ? "no parameter collector" : error;
    if (auto* base = ifacetest::findAs<CAudioInterfaceBase>(root, "plugin.interface-base"))
        base->setDataProvider(provider);
    // The names are requested before the single bindParamDefs call below, which therefore has the
    // full set in front of it.
    for (const std::string& n : bandParams())
        collector->getParam(("plugin.modMain." + n).c_str());
    collector->bindParamDefs();
    return error;
}

// Failures in construction do not throw. A failed load of the editor file stays in the base's
// loadError and leaves error empty, so a test has to look at both strings.
struct SurfaceFixture : ControlsTree {
    explicit SurfaceFixture(double scale = 1.0) : ControlsTree("Surface.xml", scale)
    {
        if (!loadError.empty())
            return;
        // The instance is made only if the shared tree loaded, and the editor is wired only if
        // both worked. The first failure is the one reported.
        error = sharedFixtureError();
        if (error.empty())
            error = makeInstance(instanceRoot, &provider);
        if (!error.empty())
            return;
        // Passes the address of the member, not the object, so instanceRoot must be filled by now.
        // It also comes before the connector below, whose base-connector path names an object in
        // the instance tree.
        takeOrFail(daxtest::TreeRoot::root->setAttrPointer("BaseConnectorRootPtr", &instanceRoot, true));
        CObject* ui = find("ui");
        add(ui, "other:param-interface-client-connector-uni", "interface-client-connector",
            {{"timer-tag", "core:timer"}, {"base-connector", "plugin.interface-base-connector"}});
        // Creation order follows the references: the client names the connector made just above,
        // and the bridges below name the client.
        add(ui, "audio:interface-client", "interface-client", {{"client-connector", "^interface-client-connector"}});
        for (const std::string& p : bandParams())
            add(ui, "ui:param-bridge", (p + "-bridge").c_str(),
                {{"interface-client", "ui.interface-client"}, {"param", "plugin.modMain." + p}});
        // At 20 fps a period lasts 1/20 = 0.05, slightly less than the 0.06 that pump advances per
        // tick, so one tick spans a whole period.
        if (auto* connector = get<CParamInterfaceClientConnectorUni>("ui.interface-client-connector"))
            takeOrFail(connector->setAttrDouble("fps", 20.0, true));
        // The provider's count is raised first, then announced by the instance; the pump
        // afterwards lets the editor catch up before any layer is built.
        provider.groups = 3;
        if (auto* base = ifacetest::findAs<CAudioInterfaceBase>(instanceRoot, "plugin.interface-base"))
            base->sendGroupCount(-1);
        pump();
        color("BandOff", 90, 90, 90);
        color("BandA", 230, 120, 40);
        color("BandB", 60, 160, 230);
        color("BandA_Hover", 255, 200, 120);
        color("BandAEdge", 255, 255, 255);
        color("BandBEdge", 255, 255, 255);
        color("BandOffEdge", 200, 200, 200);
        color("CSSegment", 200, 200, 120);
        color("CSSelectLine", 250, 250, 250);
        color("CSSelectBG", 40, 60, 90);
        color("GraphCurrentLines", 120, 220, 120);
        // surfaceView refers to this entry as "/Tint" in its colour modifier attribute, so the two
        // names must stay equal.
        color("Tint", 255, 0, 0);
    }
    // Tears down from the users to the used: surface, then client and connector, then instance.
    // The null checks let it also run after a constructor that returned early or a test that made
    // no surface.
    ~SurfaceFixture()
    {
        if (CObject* main = find("ui.main.surface"))
            main->destroy();
        for (const char* n : {"interface-client", "interface-client-connector"})
            if (CObject* o = find((std::string("ui.") + n).c_str()))
                o->destroy();
        // The provider is a member of this fixture, so the instance is detached from it before
        // being destroyed.
        if (auto* base = ifacetest::findAs<CAudioInterfaceBase>(instanceRoot, "plugin.interface-base"))
            base->setDataProvider(nullptr);
        if (instanceRoot)
            instanceRoot->destroy();
        // Runs whatever the destruction left queued while the members and the base class still
        // exist.
        platform::mainLoop().runUntilIdle();
    }

    // Appends instead of replacing, so failures from several steps add up and a later success does
    // not hide an earlier one.
    void takeOrFail(ErrorChain* e)
    {
        const std::string text = daxtest::takeText(e);
        if (!text.empty())
            error += text;
    }
    // Returns null if the view was not created; the reason is then in error, provided addView
    // reported one.
    CObject* add(CObject* parent, const char* tag, const char* name, const ViewAttrs& attrs)
    {
        CObject* out = nullptr;
        error += addView<CObject>(parent, tag, name, attrs, &out);
        return out;
    }
    void pump(int ticks = 3)
    {
        // Time advances first and the main loop is drained after it, so work queued by a step is
        // handled within the same tick. The default of three ticks advances 0.18.
        for (int i = 0; i < ticks; ++i) {
            step(0.06);
            platform::mainLoop().runUntilIdle();
        }
    }
    CControlSurface* surfaceView(const ViewAttrs& extra = {})
    {
        ViewAttrs attrs = {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
            {"image-set", "shared::is.csurface"}, {"color-swatch", "ui.swatch"}, {"is-draw-segments", "true"},
            {"brush-size-segment", "1.8"}, {"brush-size-hovered-segment", "2.5"}, {"brush-size-horizon-segment", "1.8"},
            {"max-dist-to-segment", "6"}, {"min-dist-to-segment-vertex", "11"},
            {"colorized-bands-color-modifier", "/Tint"}, {"interface-client", "ui.interface-client"}};
        // Extra attributes are appended, not merged. A name that is also among the defaults is
        // then in the list twice, with the caller's entry last.
        for (const auto& a : extra)
            attrs.push_back(a);
        CControlSurface* s = nullptr;
        // The destructor looks this view up as "ui.main.surface", so its parent and name must
        // change together with that path.
        error += addView<CControlSurface>(find("ui.main"), "ui:control-surface", "surface", attrs, &s);
        return s;
    }
    // The band layer on the single-group band parameters.
    CControlSurfaceLayer* singleGroupBandLayer(CControlSurface* s, const char* name = "bands", const ViewAttrs& extra = {})
    {
        ViewAttrs attrs = {{"is-editable", "true"}, {"color", "1"}, {"min-max-x", "ui.range-freq"},
            {"min-max-y", "ui.range-gain"}};
        for (const auto& a : extra)
            attrs.push_back(a);
        auto* layer = dynamic_cast<CControlSurfaceLayer*>(add(s, "ui:control-surface-layer", name, attrs));
        if (!layer)
            return nullptr;
        // The layer is given its parameters as children with fixed names, each pointing at a
        // bridge. Selection and hover are not connected here, unlike in bandLayer.
        for (const auto& [child, bridge] : std::vector<std::pair<const char*, const char*>> {
                 {"ui-param-x", "ui.sg-x-bridge"}, {"ui-param-y", "ui.sg-y-bridge"}, {"ui-param-bw", "ui.sg-bw-bridge"},
                 {"ui-param-dyn", "ui.sg-dyn-bridge"}, {"ui-param-filter-mode", "ui.sg-mode-bridge"},
                 {"ui-param-prev-filter-mode", "ui.sg-prev-mode-bridge"}, {"ui-param-count", "ui.sg-count-bridge"}})
            add(layer, "ui:ui-param", child, {{"bridge", bridge}});
        return layer;
    }
    // A simple-xy layer on the single-group curve and its freeform flag.
    CControlSurfaceLayer* singleGroupCurveLayer(CControlSurface* s, const char* name = "curve", const ViewAttrs& extra = {})
    {
        ViewAttrs attrs = {{"is-editable", "true"}, {"is-drag-segments", "true"}, {"color", "1"},
            {"min-max-x", "ui.range-freq"}, {"min-max-y", "ui.range-gain"}};
        for (const auto& a : extra)
            attrs.push_back(a);
        auto* layer = dynamic_cast<CControlSurfaceLayer*>(add(s, "ui:control-surface-layer", name, attrs));
        if (!layer)
            return nullptr;
        // One bridge supplies both coordinates, since each curve element holds frequency in value
        // 0 and gain in value 1.
        add(layer, "ui:ui-param", "ui-param-xy", {{"bridge", "ui.sg-curve-bridge"}});
        add(layer, "ui:ui-param", "ui-param-freeform-drawing", {{"bridge", "ui.sg-freeform-bridge"}});
        return layer;
    }
    // Values of the named parameter's elements (plain, value index k) in group g.
    std::vector<double> values(const char* param, int32_t g = 0, int32_t k = 0)
    {
        // An unknown parameter gives an empty result, just like one without elements. The index k
        // is not checked and must fit the element: values("curve", 0, 1) lists the gains of group
        // 0.
        std::vector<double> out;
        auto* b = get<CParamBridge>((std::string("ui.") + param + "-bridge").c_str());
        if (!b)
            return out;
        for (int32_t i = 0; i < b->getElementCount(g); ++i)
            out.push_back(b->getValues(g, i).values[k]);
        return out;
    }
    // Writes elements from 0 (plain values, element size 1) and a count.
    void setElements(const char* param, const std::vector<double>& v, int32_t g = 0)
    {
        // Writes the elements alone: neither the count parameter nor elements past v.size() are
        // touched, and nothing is pumped. Bands::set shows the full sequence, ending with setValue
        // on the count.
        if (auto* b = get<CParamBridge>((std::string("ui.") + param + "-bridge").c_str()))
            for (size_t i = 0; i < v.size(); ++i)
                b->setValues(g, int32_t(i), &v[i]);
    }
    std::vector<std::string> titles()
    {
        // Read from the instance's side, not from the editor tree.
        return ifacetest::historyTitles(ifacetest::findAs<CAudioInterfaceBase>(instanceRoot, "plugin.interface-base"));
    }

    // The band layer: every band parameter of the test instance.
    CControlSurfaceLayer* bandLayer(CControlSurface* s, const char* name = "bands")
    {
        auto* layer = dynamic_cast<CControlSurfaceLayer*>(add(s, "ui:control-surface-layer", name,
            {{"is-editable", "true"}, {"is-drag-segments", "true"}, {"color", "1"}, {"min-max-x", "ui.range-freq"},
                {"min-max-y", "ui.range-gain"}}));
        if (!layer)
            return nullptr;
        for (const auto& [child, bridge] : std::vector<std::pair<const char*, const char*>> {
                 {"ui-param-x", "ui.x-bridge"}, {"ui-param-y", "ui.y-bridge"}, {"ui-param-bw", "ui.bw-bridge"},
                 {"ui-param-dyn", "ui.dyn-bridge"}, {"ui-param-filter-mode", "ui.mode-bridge"},
                 {"ui-param-prev-filter-mode", "ui.prev-mode-bridge"}, {"ui-param-count", "ui.count-bridge"},
                 {"ui-param-sel", "ui.sel-bridge"}, {"ui-param-hover", "ui.hover-bridge"}})
            add(layer, "ui:ui-param", child, {{"bridge", bridge}});
        return layer;
    }
    // Writes bands {frequency, gain, bandwidth, mode} through the editor's
    // bridges (group 0), then their count.
    void setBands(const std::vector<std::array<double, 4>>& bands)
    {
        // Slot k of a band goes to names[k], so {1000, 6, 1, 3} as the second band writes
        // x[1]=1000, y[1]=6, bw[1]=1 and mode[1]=3. Dynamics and previous mode keep their values.
        const char* names[4] = {"x", "y", "bw", "mode"};
        for (size_t i = 0; i < bands.size(); ++i)
            for (int k = 0; k < 4; ++k)
                if (auto* b = get<CParamBridge>((std::string("ui.") + names[k] + "-bridge").c_str()))
                    b->setValues(0, int32_t(i), &bands[i][k]);
        // The count goes last so that the bands it covers are already written, and its pump also
        // serves the element writes above.
        setValue("count", double(bands.size()));
    }
    // Writes to group 0 and then pumps, even if no such bridge exists; in that case no value is
    // written and no error is recorded.
    void setValue(const char* param, double value, int32_t element = 0)
    {
        if (auto* b = get<CParamBridge>((std::string("ui.") + param + "-bridge").c_str()))
            b->setValues(0, element, &value);
        pump();
    }

    // Three channel groups, so that a layer can show another group's curve
    // and a group can be copied into the third.
    liststest::TestProvider provider;
    // Owned by the fixture: created by makeInstance, destroyed in the destructor, and null if
    // construction stopped before that.
    CObject* instanceRoot = nullptr;
    std::string error;
};

// The position fraction of a frequency on the 20 .. 20000 Hz log axis.
inline double freqX(double hz)
{
    // The divisor is log(1000) because 20000 / 20 = 1000. So 20 Hz gives 0, 200 Hz gives 1/3,
    // about 632.5 Hz gives 0.5 and 20000 Hz gives 1. The input must be positive, and results
    // outside 0 .. 1 are not clamped.
    return std::log(hz / 20.0) / std::log(1000.0);
}

// View pixels of position fractions (y from the bottom).
inline double pixelX(CControlSurface* s, double fx)
{
    // Depends on plotRect, so the surface must have been laid out by a frame first.
    return s->plotRect.x + fx * s->plotRect.width;
}
inline double pixelY(CControlSurface* s, double fy)
{
    // Pixels grow downwards while fractions grow upwards, hence the flip: with a height of 200, a
    // fraction of 0.25 lies 150 pixels below the top of the plot.
    return s->plotRect.y + (1.0 - fy) * s->plotRect.height;
}


// Triples in which the second number of one is the first number of the next, so the ranges 0 to
// 100, 100 to 7000 and 7000 to 96000 join without a gap. Both Bands and Curve pass it to the
// surface.
inline const char* const kAutoTypes = "0,100,5,  100,7000,1,  7000,96000,6";

// A surface with a single-group band layer, laid out.
struct Bands {
    // If the surface or layer cannot be made, layer and r stay null and l stays -1, so a test
    // should check layer before going on. The closing frame lays out the plot that the pixel
    // helpers rely on.
    Bands(SurfaceFixture& f, const ViewAttrs& surfaceAttrs = {}, const ViewAttrs& layerAttrs = {})
    {
        ViewAttrs attrs = {{"add-band-auto-types", kAutoTypes}};
        for (const auto& a : surfaceAttrs)
            attrs.push_back(a);
        s = f.surfaceView(attrs);
        layer = s ? f.singleGroupBandLayer(s, "bands", layerAttrs) : nullptr;
        if (layer) {
            l = layer->layerIndex;
            r = s->layerAt(l);
        }
        f.frame();
    }
    // Bands {frequency, gain, type} with prev-mode 0 and bandwidth 1.
    void set(SurfaceFixture& f, const std::vector<std::array<double, 3>>& bands)
    {
        // Turns the band rows into one column per parameter, as each parameter has its own bridge.
        std::vector<double> x, y, mode;
        for (const auto& b : bands) {
            x.push_back(b[0]);
            y.push_back(b[1]);
            mode.push_back(b[2]);
        }
        f.setElements("sg-x", x);
        f.setElements("sg-y", y);
        f.setElements("sg-mode", mode);
        f.setElements("sg-prev-mode", std::vector<double>(bands.size(), 0.0));
        f.setElements("sg-bw", std::vector<double>(bands.size(), 1.0));
        // Written after the columns, because setElements does not pump: this call's pump covers
        // them as well. With fewer bands than before, the old elements remain beyond the new
        // count.
        f.setValue("sg-count", double(bands.size()));
        f.frame();
    }
    // Calls the surface directly with view pixels, without a mouse event. At 632.5 Hz and the
    // default gain fraction the point is the centre of the plot. The caller has to take the
    // returned error.
    ErrorChain* addAt(double hz, double gainFraction = 0.5)
    {
        return s->addPoint(l, false, -1, pixelX(s, freqX(hz)), pixelY(s, gainFraction));
    }
    // Surface and layer belong to the fixture's tree, which destroys them; this struct only
    // borrows them.
    CControlSurface* s = nullptr;
    CControlSurfaceLayer* layer = nullptr;
    int32_t l = -1;
    SurfaceLayerData* r = nullptr;
};

// The filter types' list: two manual items ("remove" and a separator), then
// the types 0 .. 6.
inline CValueList* typeList(SurfaceFixture& f)
{
    CValueList* list = nullptr;
    f.error += f.addView<CValueList>(f.find("ui"), "ui:value-list-manual", "types", {}, &list);
    if (!list)
        return nullptr;
    CStringList items;
    for (const char* t : {"Remove filter", "-", "Off", "Low cut", "High cut", "Bell", "Notch", "Low shelf", "High shelf"})
        strListAddCStr(items, t);
    f.error += daxtest::takeText(list->setValues(items));
    // Marks the first two entries as manual, so a type's list index is the type plus 2: "Bell" is
    // at index 5 and stands for type 3.
    list->manualCount = 2;
    return list;
}

// The counterpart of Bands for a surface in simple-xy mode with one curve layer. The constructor
// takes the layer attributes first and the surface attributes second, the reverse of Bands; both
// have the same type, so the compiler will not notice a swap.
struct Curve {
    explicit Curve(SurfaceFixture& f, const ViewAttrs& layerAttrs = {}, const ViewAttrs& surfaceAttrs = {})
    {
        ViewAttrs attrs = {{"is-simple-xy-param-mode", "true"}, {"add-band-auto-types", kAutoTypes}};
        for (const auto& a : surfaceAttrs)
            attrs.push_back(a);
        s = f.surfaceView(attrs);
        layer = s ? f.singleGroupCurveLayer(s, "curve", layerAttrs) : nullptr;
        if (layer) {
            l = layer->layerIndex;
            r = s->layerAt(l);
        }
        f.frame();
    }
    // Points (frequency, gain) written into the curve from element 0.
    void set(SurfaceFixture& f, const std::vector<std::pair<double, double>>& points)
    {
        // The bridge is used without a null check, so the fixture must have been built without
        // errors.
        auto* b = f.get<CParamBridge>("ui.sg-curve-bridge");
        std::vector<UIParamValue> v;
        for (const auto& p : points) {
            UIParamValue e;
            // The points are written normalized, and each value index has its own conversion: 0
            // for frequency, 1 for gain.
            e.values[0] = b->plainToNorm(0, p.first);
            e.values[1] = b->plainToNorm(1, p.second);
            v.push_back(e);
        }
        b->setNormValues(0, 0, int32_t(v.size()), v.data(), true);
        f.pump();
        f.frame();
    }
    // Reads the points back from the editor's bridge in plain units.
    std::vector<std::pair<double, double>> points(SurfaceFixture& f)
    {
        std::vector<std::pair<double, double>> out;
        auto* b = f.get<CParamBridge>("ui.sg-curve-bridge");
        for (int32_t i = 0; i < b->getElementCount(0); ++i) {
            const UIParamValue v = b->getValues(0, i);
            // Rounding to three decimals removes the small error of the trip through normalized
            // values, so 999.99996 comes back as 1000 and a test can compare exactly.
            out.emplace_back(std::round(v.values[0] * 1000) / 1000, std::round(v.values[1] * 1000) / 1000);
        }
        return out;
    }
    CControlSurface* s = nullptr;
    CControlSurfaceLayer* layer = nullptr;
    int32_t l = -1;
    SurfaceLayerData* r = nullptr;
};

} // namespace cstest
