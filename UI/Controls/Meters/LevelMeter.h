#pragma once
// CLevelMeter ("ui:level-meter"): the drawing LED level meter. Over its
// model (CLevelMeterBase: listeners, per-channel values, summary values,
// thresholds) it shows a stripe of lamps per channel, or per band on a
// multiband display, lit up to the level with fractional ends, coloured
// through three zones ("zone-yellow", "zone-red" or their ui-params), with a
// peak lamp ("is-peak-shown"), a threshold marker per stripe and, in
// density mode, where the level has been lately (decaying over the
// "ui-param-peaktime" seconds). A stripe without data (before any audio, or
// after it stopped) shows its lamps unlit.
//
// One scale for lamps and rulers: the meter writes the pixel ends that its
// lamps cover into its scale ruler ("ruler-scale") and marks them external,
// so lamps, markers and hairlines all map values through that ruler's
// CRulerScale; the channel and correlation-frequency rulers get the stripe
// centres. A change of geometry is taken up at the next frame
// (refreshLayout), or at once with "is-update-ruler-scale".
//
// Bands over frequencies: a multiband display whose "ui-param-corr-freqs"
// lists the bands' centre frequencies, and whose "ruler-corr-freqs" is the
// display's frequency axis (a ruler with a range of its own, across the
// stripes), stands each band's stripe over that band's frequencies on the
// ruler's scale, reaching halfway to its neighbours; the ruler keeps its
// own ends and labels. Where equal stripes already stand there (a layout
// over the whole axis) they stay.
//
// Drawing: one grey mask per lamp size and one coloured strip of every lamp
// per stripe thickness are rendered when their size or colours change;
// every frame only lists the runs of equally lit lamps (at most five per
// stripe, or one per density group), each one clipped draw of the strip,
// plus the peak lamp (the mask tinted) and the threshold marker (a fill).
//
// Mouse input goes to the knob named by "target-knob" (".knob-base" below
// it) while the model has thresholds, marked as coming from the meter; after
// a drag the cursor is put back on the threshold marker.
//
// Ownership: the masks, strips, colours, draw items and density data belong
// to the meter; rulers, the min-max object, the knob and the ui-params to
// the tree. Threads: main thread; drawContent on the tile's thread reads
// only the prepared items.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Target.h"
#include "Other/Color.h"
#include "UI/Visual/LevelMeterBase.h"
#include "UI/Controls/Meters/LevelMeterLamps.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace dax {

class CImageLayer;
class CKnob;
class CMinMax;
class CRuler;

// One drawing step of a frame.
struct LevelMeterDrawItem {
    double opacity = 1.0;   // of a layer item, before the view's draw opacity
    double rect[4] = {0.0, 0.0, 0.0, 0.0}; // x, y, width, height relative to the view
    int32_t x = 0;          // window position of a layer's origin
    int32_t y = 0;
    CImageLayer* layer = nullptr; // null: rect filled with color
    CColor* color = nullptr;
    PreparedLayer* prepared = nullptr;
    bool hasOwnRegion = false;
    // The window pixels the step may set (its region within the view, and
    // a layer's own bounds), set when the step is prepared.
    IntRect pixels;
    // The stripe the step belongs to (kMarkerGroup: a threshold marker); the
    // steps of a group are consecutive and the groups ascend.
    int32_t group = 0;
    // The window pixels the step may set as the comparison found them
    // (CLevelMeter::itemPixels), for the meter's pixel epoch in which they
    // were found (-1: not found).
    IntRect comparedPixels;
    int32_t pixelsEpoch = -1;
    // A run of lamps: the fixed-point factor it blends its strip with, at
    // the view's draw opacity (set when the run is built, and again when it
    // is prepared; 0 for a run without the shared layer). The runs of one
    // strip share one prepared layer and draw it with their own factor.
    int32_t blend = 0;

    static constexpr int32_t kMarkerGroup = 1 << 24;
    // Draws the same pixels as other (its prepared layer aside) when both are
    // drawn with the view's draw opacity: layers whose opacities round to one
    // fixed-point blend factor count as equal.
    bool drawsAs(const LevelMeterDrawItem& other, double drawOpacity) const;
};

class CLevelMeter : public CLevelMeterBase {
public:
    enum ColorSlot : int32_t {
        kSlotPeak = 0,
        kSlotPeakRed = 1,
        kSlotThreshold = 2,
        kSlotZone1 = 3,
        kSlotZone2 = 4,
        kSlotZone3 = 5,
    };

    CLevelMeter();
    ~CLevelMeter() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    bool prepareContent() override;
    void drawContent(RenderTile& tile) override;

    ErrorChain* onMouseEnter() override;
    ErrorChain* onMouseExit() override;
    ErrorChain* onMouseMove(CAttrMap& args) override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMousePressR(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* onMouseReleaseR(CAttrMap& args) override;
    ErrorChain* onMouseWheel(CAttrMap& args) override;
    ErrorChain* onMouseXButtonRelease(CAttrMap& args) override;

    void onRegisterUIParam(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;
    ErrorChain* updateMeters() override;
    void onBandUpdate(int32_t listener, int32_t band, double time) override;
    void onChannelUpdate(int32_t listener, int32_t channel, double time) override;

    virtual ErrorChain* attrDensityMode(CAttrValue& value);
    virtual ErrorChain* attrFlat(CAttrValue& value);
    virtual ErrorChain* onMinMaxUpdate();
    // "corr-freqs-update": the frequency ruler was laid out again; the
    // stripes follow when its axis moved.
    virtual ErrorChain* onCorrFreqsUpdate();
    // The window starts a frame: the changes of the records since the last
    // one are compared and marked for repaint, once.
    virtual ErrorChain* onRepaintChanges();
    virtual ErrorChain* onShowRulerChannels(CAttrMap& args);

    static void initClassInfo(CClassInfo& info);

    // ---- layout ----
    ErrorChain* refreshLayout();
    ErrorChain* updateLamps();
    void updateRange();
    int32_t updateStripes(double thickness);
    ErrorChain* updateLampColors();
    ErrorChain* updateRulers();
    ErrorChain* updateLampMasks(int32_t thickness, int32_t lampSize, int32_t variant = 0);
    // The strips follow the masks, the colours and the layout: one change
    // of a layout pass touches several of them, so the strips are marked
    // and made once, when the next steps are built from them.
    void markLampStripStale();
    ErrorChain* renderLampStrip(int32_t variant);

    // ---- the frame ----
    void buildDrawItems();
    // The repaint of what new values changed: the whole view while its
    // layout waits or before anything was drawn; else the parts where the
    // drawing steps differ from the ones drawn last (in density mode the
    // fading lamps, until they blend like the unlit ones). Records arrive
    // one by one, so inside a window the comparison waits for its frame.
    void repaintChangedItems();
    void compareWithDrawnItems();
    // Repaints rect (null: the whole meter), now or at the next "render".
    void repaintChanges(const ViewRect* rect);
    // The lamps lit by a level, from the base value to the level.
    LampSpan levelToLamps(double p, double q) const;

    // ---- the threshold knob ----
    // The knob named by "target-knob" (its "knob-base"), while the meter
    // has thresholds; anything else there takes no input from the meter.
    CKnob* getTargetKnob();
    void moveCursorToThreshold();

    // Fields.
    bool isVertical = false;
    bool isMinimal = false;
    bool isHalfLampMargin = false;
    bool isMirroredZones = false;
    bool isPeakShown = false;
    bool isUpdateRulerScale = false;
    bool isFlat = false;
    bool isDensityMode = false;
    bool lampsFromOrigin = false;
    double rulerLabelSize = 0.0;
    double zoneRed = 0.0;
    double zoneYellow = 0.0;
    CTarget<CMinMax> minMax;
    double rangeMin = 0.0;
    double rangeSpan = -1.0;
    bool hasRange = false;
    double zeroFraction = 0.0;
    double zoneRedPos = 0.0;
    double zoneYellowPos = 0.0;
    int32_t lampSize = 1;
    int32_t lampCount = 1;
    int32_t lampOffset = 0;
    int32_t partialLampSize = 0;
    int32_t stripeCount = 0;
    int32_t stripeThickness = 0;
    CInlineArray<int32_t> stripeWiden;
    // Per stripe, its first pixel across from the view's rounded edge (made
    // with stripeWiden).
    CInlineArray<int32_t> stripeStarts;
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    std::unique_ptr<CImageLayer> lampMasks[2];
    std::unique_ptr<CImageLayer> lampStrips[2];
    // Per strip, the blend factors at which its runs may change a pixel
    // (made with the strip, on the main thread; read by the comparison of
    // frames only): a fading run whose factor moves within one step keeps
    // its pixels and is not repainted.
    std::unique_ptr<BlendFactorSteps> stripFactorSteps[2];
    std::vector<LampRgb> lampColors;
    // The strips no longer show the masks, colours or layout (made again
    // before the next steps are built).
    bool lampStripStale = false;
    CColor lampColor;
    CColor peakColors[2]; // the mask tinted for the peak lamp: "Peak", "PeakRed"
    double paletteStamp = 0.0;
    double peakTime = 1.0;
    CUIParam* zoneRedParam = nullptr;
    CUIParam* zoneYellowParam = nullptr;
    CUIParam* peakTimeParam = nullptr;
    CTarget<CRuler> rulerChannels;
    CTarget<CRuler> rulerCorrFreqs;
    CTarget<CRuler> rulerScale;
    bool movedSincePress = false;
    bool movedSincePressR = false;

    // The frame's drawing steps and the update region of each step that
    // has one (kept from frame to frame).
    CInlineArray<LevelMeterDrawItem, 1> drawItems;
    CInlineArray<int32_t> drawRegions;
    // Where the view was when the regions got their rectangles.
    ViewRect regionsArea;
    // The prepared steps by group (stripe, or the markers): their range in
    // drawItems and the window pixels they may set. Made with the steps on
    // the main thread, read by the tiles.
    // A group's leading runs [runsBegin, runsEnd) whose pixels follow one
    // another along the axis (order 1: ascending, -1: descending, 0: not
    // so) are looked up by the part drawn instead of walked one by one; the
    // runs before runsBegin set no pixel.
    struct DrawGroup {
        int32_t first = 0, end = 0;
        IntRect bounds;
        int32_t runsBegin = 0, runsEnd = 0;
        int32_t order = 0;
    };
    std::vector<DrawGroup> drawGroups;
    // The steps of the last frame that drew the meter (valid while
    // hasDrawnItems): what is on screen. They stay in drawItems, where the
    // tiles read them, until the next steps are built
    // (drawnInDrawItems); the two lists then trade places.
    CInlineArray<LevelMeterDrawItem, 1> drawnItems;
    bool drawnInDrawItems = false;
    bool hasDrawnItems = false;
    // The view's draw opacity the runs' factors were worked out at: those
    // of the steps built last, and of the steps prepared last (the ones on
    // screen). Not a number: none yet.
    double builtFactorOpacity = std::numeric_limits<double>::quiet_NaN();
    double drawnFactorOpacity = std::numeric_limits<double>::quiet_NaN();
    // The steps on screen, wherever they are kept now.
    const CInlineArray<LevelMeterDrawItem, 1>& stepsOnScreen() const
    {
        return drawnInDrawItems ? drawItems : drawnItems;
    }
    // The steps the comparison built for the coming frame, kept for its
    // drawing while nothing they come from changed: new values, layout,
    // range and ui-params drop them; the view's place, state and colours,
    // the scale ruler and the thresholds are compared.
    bool hasFrameItems = false;
    struct FrameItemsKey {
        ViewRect area;
        bool disabled = false;
        int32_t colorState = 0;
        double scale[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        bool hasThresholds = false;
        std::vector<std::pair<int32_t, double>> thresholds;
    };
    FrameItemsKey frameItemsKey;
    // What a step's window pixels come from besides its own rectangle and
    // layer: the view's clipped region and its place. An epoch lasts while
    // they and the strips' geometry hold; a step compared in it keeps its
    // pixels for an equal step of the next comparison.
    int32_t pixelsEpoch = 0;
    IntRect pixelsRegion;
    ViewRect pixelsArea;
    // Per step of the comparison's frame: the drawn step found equal to it
    // (-1: none). Its update region already has the step's rectangle, so
    // the step takes that region over (a density run that splits shifts
    // the steps after it, whose regions would otherwise all be set again).
    std::vector<int32_t> frameMatches;
    // The new steps matched that have no region of their own (their
    // matches are dropped when the regions are taken).
    std::vector<int32_t> regionlessMatches;
    std::vector<int32_t> regionScratch;
    std::vector<uint8_t> regionTaken;
    // New values wait for the window's next "render" (whose full name
    // frameSource holds once the meter listens to it) to be compared.
    bool changesPending = false;
    CString frameSource;
    // Changes compared while the paint prepares the meter (records that
    // came after the window's "render"): that paint has planned its parts
    // and drops new repaints, so they wait for the next "render".
    std::vector<ViewRect> lateRepaints;
    bool lateFullRepaint = false;

    // Density data per channel (or band).
    std::vector<std::vector<double>> densityLevels;
    std::vector<double> prevLevels;
    std::vector<double> lastTimes;
    std::vector<double> timeSteps;

private:
    double axisLength() const;
    double thickness() const;
    int32_t stripeSourceCount() const;
    // The frequency axis the bands' stripes stand on: the scale of
    // "ruler-corr-freqs" and where its ruled view lies across from the
    // meter's rounded edge (valid: a ruler with a range of its own, laid
    // out across the stripes).
    struct BandAxis {
        bool valid = false;
        bool isLog = false;
        double minValue = 0.0, maxValue = 0.0, scalePower = 1.0, pos0 = 0.0, pos1 = 0.0, origin = 0.0;
        bool operator==(const BandAxis&) const = default;
    };
    BandAxis bandAxis();
    // The axis the stripes were last laid out on.
    BandAxis laidBandAxis;
    // The bands' centres across (pixel i spanning i .. i + 1 from the
    // view's rounded edge) on axis, one per stripe; false when the bands'
    // frequencies or the axis are not known.
    bool bandCentres(const BandAxis& axis, std::vector<double>& centres);
    void clearDensity();
    // The values or the layout changed: the next frame builds its steps.
    void dropFrameItems() { hasFrameItems = false; }
    // Fills key from the current inputs, or tells whether it still holds
    // them (check).
    bool frameItemsKeyOf(FrameItemsKey& key, bool check);
    void resetListenersAndDensity();
    double lampPositionAcross(int32_t stripe) const;
    double lampPositionAlong(int32_t lamp) const;
    void addStripeLamps(int32_t stripe, bool hasData, int32_t source, double level);
    void addLevelLamps(int32_t stripe, double level);
    void addLampRun(int32_t stripe, int32_t first, int32_t last, double intensity);
    // What every run of one stripe shares, worked out once for its runs,
    // with the meter's settings a run is built from (held here, so that
    // building a run reads none of the meter's fields).
    struct RunStripe {
        int32_t stripe = 0;
        int32_t x = 0, y = 0; // the strip's origin
        double viewAlong = 0.0, originAlong = 0.0, roundedLength = 0.0, length = 0.0;
        double acrossStart = 0.0, acrossSize = 0.0;
        CImageLayer* layer = nullptr;
        CColor* color = nullptr;
        double lampSize = 1.0;
        bool fromOrigin = false;
        bool vertical = false;
        bool disabled = false;
        // Density runs are held to densityLo .. densityHi along the axis.
        bool clipsDensity = false;
        double densityLo = 0.0, densityHi = 0.0;
        bool zeroBase = false;
        int32_t lampOffset = 0;
        double drawOpacity = 1.0;
    };
    RunStripe runStripe(int32_t stripe) const;
    void addRun(const RunStripe& s, int32_t first, int32_t last, double intensity);
    void addPeakLamp(int32_t stripe, double peak);
    void addThresholdMarker(int32_t stripe);
    void accumulateDensity(int32_t channel, bool hasData, double level);
    void updateChannelTime(int32_t channel, double time);
    double fractionOf(double value) const;
    bool canDraw();
    // The window pixels a step may set: its region (setRegionRect's
    // rounding, within the view) and, for a layer, the layer's own bounds.
    IntRect itemPixels(const LevelMeterDrawItem& item) const;
    // Begins finding the new steps' pixels (comparedPixels; the epoch, no
    // matches yet): compareGroupSteps then finds them group by group.
    void beginComparedPixels();
    // Gives each step of the comparison's frame that has a match its drawn
    // twin's update region, which holds the step's rectangle already, and
    // the others the regions left, in order; a match whose drawn step had no
    // region of its own is dropped from frameMatches.
    void takeMatchedRegions();
    static IntRect layerPixels(const LevelMeterDrawItem& item);
    // What differs between the steps drawn and the new ones of one group:
    // by the lamps whose opacity changed (the runs of one strip), or, where
    // the group holds other steps, by the steps that differ.
    bool changedLampPixels(const LevelMeterDrawItem* was, int32_t wasCount, const LevelMeterDrawItem* now,
        int32_t nowCount, IntRect& changed);
    // Finds the pixels of one group's new steps, in order, taking those of
    // an equal drawn step of the epoch where one lies near it in its group
    // (wasFrom: the drawn step reached so far, 0 at first) and, for a group
    // whose new steps all have their drawn twins in order, what changed, as
    // changedLampPixels would find it, quicker (false: not so, nothing
    // found). Made for each way the meter may stand.
    template <bool kVertical>
    bool compareGroupSteps(
        int32_t wasFirst, int32_t wasEnd, int32_t nowFirst, int32_t nowEnd, int32_t& wasFrom, IntRect& changed);
    IntRect changedStepPixels(
        const LevelMeterDrawItem* was, int32_t wasCount, const LevelMeterDrawItem* now, int32_t nowCount) const;
    // A run's pixels along the axis and its blend factor.
    struct LampSegment {
        int32_t start = 0, end = 0, key = 0;
    };
    // The run all runs of a group must match but for extent and opacity.
    struct RunModel {
        const LevelMeterDrawItem* item = nullptr;
        int32_t acrossStart = 0, acrossSize = 0;
    };
    bool collectLampSegments(const LevelMeterDrawItem* items, int32_t count, bool drawn, RunModel& model,
        std::vector<LampSegment>& segments) const;
    // A run of lamps drawn from a strip (not a peak lamp or a marker).
    static bool isLampRun(const LevelMeterDrawItem& item) { return item.layer && item.hasOwnRegion; }
    std::vector<LampSegment> wasSegments, nowSegments;
    // The group of the prepared steps first .. end - 1 (one stripe, or the
    // markers), after those before it.
    void addDrawGroup(int32_t first, int32_t end);
    // The first of a group's ordered runs that may meet the window pixels
    // lo .. hi - 1 along the axis; those that do follow it.
    int32_t firstRunAlong(const DrawGroup& group, int32_t lo, int32_t hi) const;
    // The lamp runs a tile part draws one after another from one prepared
    // strip, gathered to be drawn with one set-up (drawLayerParts); any
    // other step flushes them first, so the drawing order stays.
    struct RunParts;
    void drawItem(RenderTile& tile, int32_t i, RunParts& runs);
    void drawRun(RenderTile& tile, const LevelMeterDrawItem& item, RunParts& runs);
    // The ordered runs of a group from run from on that meet the part drawn
    // (clip, in window pixels), as drawRun would draw each.
    template <bool kVertical>
    void drawOrderedRuns(RenderTile& tile, const IntRect& clip, const DrawGroup& group, int32_t from, RunParts& runs);
    // The prepared layer shared by the runs of one strip in one colour
    // (a frame has one or two); made on the main thread in prepareContent.
    struct RunLayer {
        const CImageLayer* layer = nullptr;
        const CColor* color = nullptr;
        PreparedLayer* prepared = nullptr;
    };
    RunLayer runLayers[4];
    int32_t runLayerCount = 0;
    PreparedLayer* runLayerFor(CImageLayer* layer, CColor* color);
    ErrorChain* forwardToKnob(ErrorChain* (CView::*handler)(CAttrMap&), CAttrMap& args);
};

} // namespace dax
