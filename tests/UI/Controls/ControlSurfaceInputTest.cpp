// Pointer input on the control surface, through the shared translator and
// the window's routing: drags of points and groups with their undo entries,
// axis locks, the ctrl double click, the right button's frequency copy, the
// extra buttons; the readouts the surface publishes; and CSV files of a
// layer's points, saved and loaded back.
#include "ControlSurfaceTestSupport.h"

#include "Audio/AudioParamUndo.h"
#include "Core/App/Clipboard.h"
#include "Core/Streams/File.h"
#include "Other/CSVTable.h"
#include "UI/Lists/ValueList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace dax;
using cstest::Bands;
using cstest::Curve;
using cstest::freqX;
using cstest::pixelX;
using cstest::pixelY;
using cstest::SurfaceFixture;
using daxtest::ViewAttrs;

namespace {

// View path given to the fixture's press, move, release and wheel helpers, so those events reach
// the surface through the window's routing instead of by a direct handler call.
const char* const kSurface = "ui.main.surface";

platform::Modifiers mods(bool ctrl, bool alt = false, bool shift = false)
{
    platform::Modifiers m;
    m.isCtrl = ctrl;
    m.isAlt = alt;
    m.isShift = shift;
    return m;
}

// The pixel of point k of the layer.
void pointPixel(Bands& b, int32_t k, double& x, double& y)
{
    // A point that does not exist gives -1 for both coordinates instead of a null dereference, so
    // a caller that needs the point should check it separately.
    SurfacePoint* p = b.s->getPointData({b.l, k});
    x = p ? pixelX(b.s, p->posX) : -1;
    y = p ? pixelY(b.s, p->posY) : -1;
}

// A left drag from (x, y) by (dx, dy) in steps, released at the end.
void drag(SurfaceFixture& f, double x, double y, double dx, double dy, platform::Modifiers m = {}, int steps = 4)
{
    // The release lands exactly where the last move ended. With the default 4 steps and dy = -20
    // the moves are at -5, -10, -15 and -20. Nothing is pumped between the events, so parameter
    // values are to be read after the final pump.
    f.press(kSurface, x, y, platform::kButtonLeft, 1, m);
    for (int i = 1; i <= steps; ++i)
        f.move(kSurface, x + dx * i / steps, y + dy * i / steps, m);
    f.release(kSurface, x + dx, y + dy, platform::kButtonLeft, m);
    f.pump();
}

// Snaps values to multiples of step so that vectors can be compared with ==. With the default step
// 0.50004 becomes 0.5. The vector is taken by value, so the caller's copy keeps its full
// precision.
std::vector<double> rounded(std::vector<double> v, double step = 1e-3)
{
    for (double& x : v)
        x = std::round(x / step) * step;
    return v;
}

// Reads in binary mode so that the \r\n line ends a save writes are compared as they are on disk.
// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// following load opens the file.
void spit(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// A folder of its own per test, removed at the end.
struct TempFolder {
    // The process id keeps parallel runs of the test program apart, and the test name keeps the
    // tests of one run apart. gtest knows the current test just while one is running, so this has
    // to be constructed inside a test body.
    TempFolder()
    {
        path = std::filesystem::temp_directory_path() /
            ("cs-csv-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path);
    }
    // Removes nested content as well, which matters for the test that creates a folder inside this
    // one. Running it in the destructor cleans up after a failed ASSERT too, since that returns
    // from the test body.
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// Builds the argument map that both performCsvSave and performCsvLoad take. The folder and the
// file name travel as two attributes, and the folder text ends with a slash.
CAttrMap fileArgs(const std::filesystem::path& folder, const char* name)
{
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "path").setText(CString((folder.string() + "/").c_str()));
    attrMapFindOrInsertCStr(args, "filename").setText(CString(name));
    return args;
}

// The surface's "error-csv-load" and "error-csv-save" commands record
// themselves in the input log ("error-csv-load record").
struct CsvErrors {
    // For both names this adds a logging view under "ui" and then a command on the surface. When
    // the surface raises the event, the command runs "record" on that view, addressed as "ui."
    // plus the name.
    CsvErrors(SurfaceFixture& f, CControlSurface* s)
    {
        for (const char* name : {"error-csv-load", "error-csv-save"}) {
            f.add(f.find("ui"), "test:event-log", name, {});
            f.add(s, "ui:view-command", name,
                {{"on-event", name}, {"run-event", "record"}, {"run-event-target", std::string("ui.") + name}});
        }
    }
    // Counts exact matches over the whole input log, so the result is cumulative within a test and
    // load failures are not mixed with save failures. The log is global, which is why this can be
    // static.
    static int count(const char* name)
    {
        int n = 0;
        for (const daxtest::InputEntry& e : daxtest::inputLog())
            n += e.what == std::string(name) + " record" ? 1 : 0;
        return n;
    }
};

} // namespace

// ---------------------------------------------------------------- drags

TEST(ControlSurfaceInput, DragsOfOnePointAndOfAGroupAreOneEntryEach)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f, {{"update-fps", "15"}, {"timer-tag", "ui:update-timer"}});
    ASSERT_TRUE(b.r) << f.error;
    b.set(f, {{1000, 0, 1}, {4000, 0, 1}});
    f.pump();
    f.frame();
    double x = 0, y = 0;
    pointPixel(b, 0, x, y);
    const std::vector<double> y0 = rounded(f.values("sg-y"));
    // Setting up the bands may already have put entries in the history, so the checks below
    // compare against this baseline instead of absolute counts.
    const size_t entries = f.titles().size();

    // Under a pixel from the press: nothing moves, no entry.
    drag(f, x, y, 0.4, 0.4);
    EXPECT_EQ(rounded(f.values("sg-y")), y0);
    EXPECT_EQ(f.titles().size(), entries);

    // Pixel y grows downwards, so a negative dy raises the point's value.
    drag(f, x, y, 0, -20);
    const std::vector<double> y1 = f.values("sg-y");
    ASSERT_EQ(y1.size(), 2u);
    EXPECT_GT(y1[0], y0[0] + 0.5);
    EXPECT_NEAR(y1[1], y0[1], 1e-9) << "the other band stays";
    ASSERT_EQ(f.titles().size(), entries + 1);
    EXPECT_EQ(f.titles().back(), "Control point position change");

    // Both selected: a press on one of them drags the group.
    b.s->currentSelection->addPoint({b.l, 0}, true);
    b.s->currentSelection->addPoint({b.l, 1}, true);
    // The pixel is looked up again, now for the second band, because the group drag has to start
    // on a selected point.
    pointPixel(b, 1, x, y);
    drag(f, x, y, 0, 15);
    const std::vector<double> y2 = f.values("sg-y");
    EXPECT_LT(y2[0], y1[0]);
    EXPECT_LT(y2[1], y1[1]);
    ASSERT_EQ(f.titles().size(), entries + 2);
    EXPECT_EQ(f.titles().back(), "Control points group position change");
}

// Each case drags diagonally by (30, -25), so without the lock both parameters would change. Ctrl
// alone lets just the height change, and ctrl with alt just the frequency.
TEST(ControlSurfaceInput, CtrlDragsVerticallyAndCtrlAltHorizontally)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f);
    ASSERT_TRUE(b.r) << f.error;
    // Columns: whether alt is held along with ctrl, then whether the frequency and the height are
    // expected to change.
    const struct {
        bool alt;
        bool xMoves, yMoves;
    } cases[] = {{false, false, true}, {true, true, false}};
    for (const auto& c : cases) {
        // Set again for each case, so the second drag starts from 1000 and 0 and not from where
        // the first one left the band.
        b.set(f, {{1000, 0, 1}});
        f.pump();
        f.frame();
        double x = 0, y = 0;
        pointPixel(b, 0, x, y);
        const double fx = f.values("sg-x")[0], fy = f.values("sg-y")[0];
        drag(f, x, y, 30, -25, mods(true, c.alt));
        // The thresholds separate a real move from the small error of converting between pixels
        // and values.
        EXPECT_EQ(std::fabs(f.values("sg-x")[0] - fx) > 1.0, c.xMoves) << "alt " << c.alt;
        EXPECT_EQ(std::fabs(f.values("sg-y")[0] - fy) > 0.5, c.yMoves) << "alt " << c.alt;
    }
}

// With both bands selected, a double click on one resets the two heights, 6 and -6, to 0 as a
// single undo entry. The release that follows must not be taken as the end of a drag.
TEST(ControlSurfaceInput, CtrlDoubleClickResetsHeightInOneEntryAndTheReleaseDoesNothing)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f);
    ASSERT_TRUE(b.r) << f.error;
    b.set(f, {{1000, 6, 1}, {4000, -6, 1}});
    f.pump();
    f.frame();
    b.s->currentSelection->addPoint({b.l, 0}, true);
    b.s->currentSelection->addPoint({b.l, 1}, true);
    double x = 0, y = 0;
    pointPixel(b, 0, x, y);
    const size_t entries = f.titles().size();
    // The click count of 2 is passed directly, without a first single press, so any change seen
    // here comes from the double click.
    f.press(kSurface, x, y, platform::kButtonLeft, 2, mods(true));
    f.pump();
    EXPECT_EQ(rounded(f.values("sg-y")), (std::vector<double> {0, 0}));
    EXPECT_EQ(f.titles().size(), entries + 1);
    // The press raises this flag to have its own release ignored. The release clears it again, so
    // the next ordinary click is not swallowed.
    EXPECT_TRUE(b.s->skipNextRelease);
    f.release(kSurface, x, y + 10, platform::kButtonLeft, mods(true));
    f.pump();
    EXPECT_FALSE(b.s->skipNextRelease);
    EXPECT_FALSE(b.s->buttonDown);
    EXPECT_EQ(f.titles().size(), entries + 1);
}

TEST(ControlSurfaceInput, RightPressCopiesTheFrequencyUnderThePointer)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f, {{"copy-freq-to-clipboard", "true"}, {"freq-notify-parent", "ui"},
                   {"freq-notify-tag", "test:freq-notify"}});
    ASSERT_TRUE(b.r) << f.error;
    // A plot 301 px wide from x 1: its middle pixel is half way on the log
    // axis; beyond its right end the copy stays at the range's end.
    b.s->plotRect.x = 1;
    // The first pixel is 1 and the last 301, so x = 151 is (151 - 1) / 300 = 0.5 of the way. On a
    // log axis from 20 to 20000 that is sqrt(20 * 20000) = 632.46. The pointer at 390 lies past
    // the end and is held at 20000.
    b.s->plotRect.width = 301;
    const struct {
        double x;
        const char* text;
    } cases[] = {{1, "20.00"}, {151, "632.46"}, {390, "20000.00"}};
    for (const auto& c : cases) {
        // Reset before each press, so a press that copies nothing cannot pass on the text left by
        // the previous case.
        setClipboardText(CString("none"));
        f.move(kSurface, c.x, 50);
        f.press(kSurface, c.x, 50, platform::kButtonRight);
        f.release(kSurface, c.x, 50, platform::kButtonRight);
        CString text;
        getClipboardText(text);
        EXPECT_EQ(daxtest::str(text), c.text) << c.x;
        EXPECT_TRUE(b.s->freqNotifyView) << "the note is shown";
    }
    ASSERT_TRUE(f.find("ui.freq-notify"));
    // Runs the note's timer event by hand instead of waiting for it. The surface must then drop
    // its pointer to the note.
    ASSERT_EQ(daxtest::takeText(b.s->runEvent(CString("freq-notify-timer"))), "");
    f.pump();
    EXPECT_FALSE(b.s->freqNotifyView);
}

TEST(ControlSurfaceInput, ExtraButtonsStepTheFilterTypeAndWrap)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CValueList* list = cstest::typeList(f);
    ASSERT_TRUE(list) << f.error;
    Bands b(f, {}, {{"filter-mode-value-list", "ui.types"}});
    ASSERT_TRUE(b.r) << f.error;
    // The values counted by manualCount are left out of the cycle, so the last index the buttons
    // can reach is the total minus those minus one, 6 for this list.
    const int32_t last = list->values.count() - list->manualCount - 1;
    ASSERT_EQ(last, 6);
    // Starts on the last type, so a single step forward already has to wrap.
    b.set(f, {{1000, 0, double(last)}});
    f.pump();
    f.frame();
    double x = 0, y = 0;
    pointPixel(b, 0, x, y);
    f.move(kSurface, x, y);
    f.pump();
    // The button's arguments carry no position, so the step applies to the hovered point. Without
    // the move above there would be no band to act on.
    ASSERT_EQ(b.s->hoveredPointId, (PointPair {b.l, 0}));
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "xbutton").setInt(1);
    ASSERT_EQ(daxtest::takeText(b.s->onMouseXButtonRelease(args)), "");
    f.pump();
    EXPECT_EQ(f.values("sg-mode")[0], 0) << "forward from the last goes to the first";
    attrMapFindOrInsertCStr(args, "xbutton").setInt(2);
    ASSERT_EQ(daxtest::takeText(b.s->onMouseXButtonRelease(args)), "");
    f.pump();
    EXPECT_EQ(f.values("sg-mode")[0], last) << "back from the first goes to the last";
}

// A ctrl press away from the bands starts a sweep with a temporary extra band. The release takes
// that band away again, and the history must look as if nothing had happened.
TEST(ControlSurfaceInput, ASweepDragLeavesNoEntry)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f, {{"is-sweeping-enabled", "true"}, {"temp-point-filter-mode", "1"}});
    ASSERT_TRUE(b.r) << f.error;
    b.set(f, {{200, 0, 1}});
    f.pump();
    const size_t entries = f.titles().size();
    // 2000 is well away from the band at 200, so the press falls on empty plot and does not grab
    // that band.
    const double x = pixelX(b.s, freqX(2000)), y = pixelY(b.s, 0.5);
    f.press(kSurface, x, y, platform::kButtonLeft, 1, mods(true));
    f.pump();
    EXPECT_TRUE(b.s->sweep.isActive());
    EXPECT_EQ(f.values("sg-count"), (std::vector<double> {2})) << "the temporary band";
    for (int i = 1; i <= 4; ++i)
        f.move(kSurface, x + 5 * i, y - 5 * i, mods(true));
    f.release(kSurface, x + 20, y - 20, platform::kButtonLeft, mods(true));
    f.pump();
    EXPECT_FALSE(b.s->sweep.isActive());
    EXPECT_EQ(f.values("sg-count"), (std::vector<double> {1}));
    EXPECT_EQ(f.titles().size(), entries);
}

// The first and last points are dragged inwards and upwards. The sideways part must be ignored,
// leaving exactly 20 and 20000, while the height still follows the pointer.
TEST(ControlSurfaceInput, EndPointsOfASimpleCurveKeepTheirFrequency)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Curve c(f);
    ASSERT_TRUE(c.r) << f.error;
    c.set(f, {{20, 0}, {1000, 0}, {20000, 0}});
    for (int32_t k : {0, 2}) {
        SurfacePoint* p = c.s->getPointData({c.l, k});
        ASSERT_TRUE(p);
        // Just inside the plot: a press on its very edge may miss the window.
        const double x = pixelX(c.s, p->posX) + (k == 0 ? 1 : -1), y = pixelY(c.s, p->posY);
        // Inwards means right for the first point and left for the last, a direction in which the
        // frequency would have room to change if it were not held.
        drag(f, x, y, k == 0 ? 40 : -40, -20);
        const auto points = c.points(f);
        ASSERT_EQ(points.size(), 3u);
        EXPECT_EQ(points[k].first, k == 0 ? 20 : 20000) << k;
        EXPECT_GT(points[k].second, 1.0) << "it moved up " << k;
    }
}

TEST(ControlSurfaceInput, FreehandPaintsFromThreePixelsAndSetsAJumpedPointFromTheCrossing)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f, {{"is-freehand-mode-allowed", "true"}, {"freehand-right-button-delta", "3"}},
        {{"is-vertical", "true"}});
    ASSERT_TRUE(b.r) << f.error;
    b.set(f, {{200, 0, 1}, {1000, 0, 1}, {5000, 0, 1}});
    f.pump();
    f.frame();
    double x1 = 0, y1 = 0;
    pointPixel(b, 1, x1, y1);
    // The three bands share the same height, so one start value serves for all of them.
    const double start = b.s->getPointData({b.l, 1})->posY;
    f.press(kSurface, x1 - 40, 30, platform::kButtonRight);
    // Two pixels from the press, below the configured delta of 3, so the gesture does not count as
    // a stroke yet.
    f.move(kSurface, x1 - 38, 30);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(b.s->getPointData({b.l, k})->posY, start) << "under 3 px nothing is painted";
    // One jump across the band: its value comes from where the stroke
    // crossed it, not from where the pointer landed.
    f.move(kSurface, x1 + 90, 60);
    // The jump runs from x1 - 38 to x1 + 90, 128 px in all, and meets the band after 38 of them.
    // That is 0.297 of the way, so the crossing is at y = 30 + 0.297 * 30 = 38.9, not at the
    // landing height of 60.
    const double w = 38.0 / 128.0;
    const double crossing = 30 + w * (60 - 30);
    // posY is 1 at the top of the plot and 0 at the bottom, so the pixel fraction is turned over.
    const double expected = 1.0 - (crossing - b.s->plotRect.y) / b.s->plotRect.height;
    EXPECT_NEAR(b.s->getPointData({b.l, 1})->posY, expected, 0.02);
    EXPECT_EQ(b.s->getPointData({b.l, 0})->posY, start) << "not crossed";
    f.release(kSurface, x1 + 90, 60, platform::kButtonRight);
    f.pump();
    EXPECT_GT(f.values("sg-y")[1], 0.5);
}

// ---------------------------------------------------------------- readouts

TEST(ControlSurfaceReadouts, NoteNamesAndDetune)
{
    // Cents are the rounded distance to the nearest note: 1000 Hz is 1200 * log2(1000 / 987.77) =
    // 21 above B5, and 1 Hz is 38 below C-4. Zero, negative and non-finite input gives an empty
    // name and 0 cents.
    const struct {
        double hz;
        const char* note;
        int32_t cents;
    } cases[] = {{440, "A4", 0}, {261.6256, "C4", 0}, {1000, "B5", 21}, {20, "D#0", 49}, {20000, "D#10", 8},
        {27.5, "A0", 0}, {1, "C-4", -38}, {50, "G1", 35}, {0, "", 0}, {-5, "", 0}, {INFINITY, "", 0},
        {NAN, "", 0}};
    for (const auto& c : cases) {
        CString note;
        // A start value that no case expects, so a function that leaves cents unwritten for bad
        // input would fail the check.
        int32_t cents = 99;
        noteNameOfFrequency(c.hz, note, cents);
        EXPECT_EQ(daxtest::str(note), c.note) << c.hz;
        EXPECT_EQ(cents, c.cents) << c.hz;
    }
}

// Follows the published attributes through four pointer states: over a band, over it with ctrl
// held, on empty plot, and outside the surface.
TEST(ControlSurfaceReadouts, PointerHoverAndLeave)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = f.surfaceView({{"is-export-x", "true"}, {"is-export-y", "true"}, {"is-export-bw", "true"}});
    ASSERT_TRUE(s && f.bandLayer(s)) << f.error;
    f.setBands({{1000, 0, 1, 1}, {4000, 0, 1, 1}});
    f.pump();
    f.frame();
    SurfacePoint* p = s->getPointData({0, 1});
    ASSERT_TRUE(p);
    const double x = pixelX(s, p->posX), y = pixelY(s, p->posY);
    f.move(kSurface, x, y);
    f.pump();
    EXPECT_EQ(s->getAttrInt("curpos-hide-labels"), 0);
    EXPECT_EQ(daxtest::str(s->getAttrString("curpos-note")), "B7");
    // The hover parameter counts from 1 and uses 0 for no band, so index 1 is published as 2.
    EXPECT_EQ(f.values("hover"), (std::vector<double> {2})) << "hovered band 2";
    EXPECT_EQ(daxtest::str(s->getAttrString("curpos-y")), "") << "gain not shown, no ctrl";
    EXPECT_EQ(s->getAttrDouble("curpos-y-opacity"), 0.0);
    EXPECT_FALSE(daxtest::str(s->getAttrString("curpos-bw")).empty());
    const std::string xText = daxtest::str(s->getAttrString("curpos-x"));
    EXPECT_FALSE(xText.empty());

    // Ctrl held: the gain shows.
    f.move(kSurface, x, y, mods(true));
    f.pump();
    EXPECT_FALSE(daxtest::str(s->getAttrString("curpos-y")).empty());
    EXPECT_EQ(s->getAttrDouble("curpos-y-opacity"), 1.0);

    // Away from the bands: hover 0. Outside: the texts stay, labels hidden.
    f.move(kSurface, 5, 5);
    f.pump();
    EXPECT_EQ(f.values("hover"), (std::vector<double> {0}));
    const std::string away = daxtest::str(s->getAttrString("curpos-x"));
    // The exit handler is called directly. It hides the labels through flags and leaves the texts
    // alone, so they still show the last position inside.
    ASSERT_EQ(daxtest::takeText(s->onMouseExit()), "");
    f.pump();
    EXPECT_EQ(s->getAttrInt("curpos-hide-labels"), 1);
    EXPECT_EQ(s->getAttrInt("curpos-hide-spectrum"), 1);
    EXPECT_EQ(daxtest::str(s->getAttrString("curpos-x")), away);
}

// The alignment starts as "bottom", and it is the readout update that moves it to "top". No
// pointer event is needed for this.
TEST(ControlSurfaceReadouts, AFixedReadoutSitsAtTheTop)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = f.surfaceView({{"is-export-x", "true"}, {"is-readout-position-fixed", "true"}});
    ASSERT_TRUE(s && f.bandLayer(s)) << f.error;
    EXPECT_EQ(daxtest::str(s->getAttrString("curpos-alignment")), "bottom");
    ASSERT_EQ(daxtest::takeText(s->updateExportedReadouts()), "");
    EXPECT_EQ(daxtest::str(s->getAttrString("curpos-alignment")), "top");
}

// One notch upwards widens the hovered band by one undo entry and publishes that band as the
// focused one, leaving the other band's bandwidth at exactly 1.
TEST(ControlSurfaceInput, AWheelStepOverABandChangesItsBandwidthAndFocusesIt)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    // The wheel's step: precision setting 0, a fifth of the range a notch.
    f.takeOrFail(f.find("ui.global-settings")->setAttribute(CString("mouse-wheel-precision"), CString("0"), true));
    CControlSurface* s = f.surfaceView();
    ASSERT_TRUE(s && f.bandLayer(s)) << f.error;
    f.setBands({{1000, 0, 1, 1}, {4000, 0, 1, 1}});
    f.pump();
    f.frame();
    SurfacePoint* p = s->getPointData({0, 1});
    ASSERT_TRUE(p);
    const double x = pixelX(s, p->posX), y = pixelY(s, p->posY);
    const double before = f.values("bw")[1];
    const size_t entries = f.titles().size();
    // The pointer is placed on the band first, so that it is the hovered one when the wheel turns.
    f.move(kSurface, x, y);
    f.wheel(kSurface, 1, x, y);
    f.pump();
    EXPECT_GT(f.values("bw")[1], before);
    EXPECT_EQ(f.values("bw")[0], 1) << "only the band under the pointer";
    EXPECT_EQ(f.values("sel"), (std::vector<double> {2})) << "band 2 is the focused one";
    EXPECT_EQ(f.titles().size(), entries + 1);
}

// ---------------------------------------------------------------- CSV files

namespace {

using Points = std::vector<std::pair<double, double>>;

} // namespace

// Round trip of a curve: the file's exact bytes are checked first, then the curve is changed and
// the file has to bring the old points back as one undo entry.
TEST(ControlSurfaceCsv, CurveSaveWritesValueTextsAndLoadsBack)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Curve c(f, {}, {{"csv-table-format", "1"}});
    ASSERT_TRUE(c.s) << f.error;
    TempFolder dir;
    c.set(f, {{20, 0}, {1000, -3}, {20000, 0}});
    CAttrMap args = fileArgs(dir.path, "curve.csv");
    ASSERT_EQ(daxtest::takeText(c.s->performCsvSave(args)), "");
    // Fields are separated by semicolons and written with two decimals, and each row ends in \r\n,
    // the last one included.
    EXPECT_EQ(slurp(dir.path / "curve.csv"), "20.00;0.00\r\n1000.00;-3.00\r\n20000.00;0.00\r\n");

    // Different heights and a different middle point, so the comparison after the load can pass
    // only if the file replaced the curve.
    c.set(f, {{20, 5}, {300, 1}, {20000, 5}});
    const size_t entries = f.titles().size();
    ASSERT_EQ(daxtest::takeText(c.s->performCsvLoad(args)), "");
    f.pump();
    EXPECT_EQ(c.points(f), (Points {{20, 0}, {1000, -3}, {20000, 0}}));
    ASSERT_EQ(f.titles().size(), entries + 1);
    // One parameter changed: the entry is titled by it.
    EXPECT_EQ(f.titles().back(), "Curve change");
}

// Each case loads a small file over a curve whose end points are at 9. No 9 survives in any
// result: a load replaces the curve, and an end point the file does not give comes back at 0.
TEST(ControlSurfaceCsv, CurveRowsSnapMergeAndGainEndPoints)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Curve c(f, {}, {{"csv-table-format", "1"}});
    ASSERT_TRUE(c.s) << f.error;
    TempFolder dir;
    // 20.05 is close enough to become the end point 20, but 19.95 is outside the range and is
    // dropped, as are 15 and 25000. Rows at 1000 and 1000.05 merge into the later one, position
    // included, and for equal positions the later height wins. A quoted "1000,5" is read with a
    // decimal comma. Rows with a text height, notes and blank lines are skipped.
    const struct {
        const char* text;
        Points points;
    } cases[] = {
        {"1000;-3\n", {{20, 0}, {1000, -3}, {20000, 0}}},
        {"20.05;4\n100;1\n", {{20, 4}, {100, 1}, {20000, 0}}},
        {"19.95;4\n100;1\n", {{20, 0}, {100, 1}, {20000, 0}}},
        {"1000;-3\n1000.05;-5\n", {{20, 0}, {1000.05, -5}, {20000, 0}}},
        {"1000;-3\n1000;-7\n", {{20, 0}, {1000, -7}, {20000, 0}}},
        {"15;2\n25000;2\n500;1\n", {{20, 0}, {500, 1}, {20000, 0}}},
        {"\"1000,5\";-3\n", {{20, 0}, {1000.5, -3}, {20000, 0}}},
        {"500;abc\n700;2\n# note\n\n", {{20, 0}, {700, 2}, {20000, 0}}},
    };
    for (const auto& k : cases) {
        spit(dir.path / "in.csv", k.text);
        c.set(f, {{20, 9}, {20000, 9}});
        CAttrMap args = fileArgs(dir.path, "in.csv");
        ASSERT_EQ(daxtest::takeText(c.s->performCsvLoad(args)), "") << k.text;
        f.pump();
        EXPECT_EQ(c.points(f), k.points) << k.text;
    }
}

// Failures are reported through the error commands and not through the return value, which is
// empty even when the load or save did not work.
TEST(ControlSurfaceCsv, FailuresRunTheErrorCommandsAndChangeNothing)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Curve c(f, {}, {{"csv-table-format", "1"}});
    ASSERT_TRUE(c.s) << f.error;
    CsvErrors errors(f, c.s);
    f.clear();
    TempFolder dir;
    c.set(f, {{20, 1}, {20000, 1}});
    const size_t entries = f.titles().size();

    CAttrMap missing = fileArgs(dir.path, "missing.csv");
    ASSERT_EQ(daxtest::takeText(c.s->performCsvLoad(missing)), "");
    EXPECT_EQ(CsvErrors::count("error-csv-load"), 1);
    EXPECT_EQ(c.points(f), (Points {{20, 1}, {20000, 1}}));
    EXPECT_EQ(f.titles().size(), entries);

    // A failed save keeps what was there (here the new file cannot be
    // renamed over a folder) and leaves no temporary file behind.
    std::filesystem::create_directories(dir.path / "kept.csv");
    // A file inside makes the folder non-empty, so a rename cannot replace it, and its content
    // shows afterwards whether the save touched it.
    spit(dir.path / "kept.csv" / "old", "old");
    CAttrMap kept = fileArgs(dir.path, "kept.csv");
    ASSERT_EQ(daxtest::takeText(c.s->performCsvSave(kept)), "");
    EXPECT_EQ(CsvErrors::count("error-csv-save"), 1);
    int entriesInFolder = 0;
    // The iterator does not descend, so the expected count of 1 is the kept.csv folder itself.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path))
        ++entriesInFolder;
    EXPECT_EQ(entriesInFolder, 1) << "no temporary file left";
    EXPECT_EQ(slurp(dir.path / "kept.csv" / "old"), "old");
}

// Takes a band table through load, undo, a save and load round trip, and a table that is too long.
// The steps build on one another: the last check relies on the two bands left by the round trip.
TEST(ControlSurfaceCsv, BandTableLoadsAsOneEntryWithItsCount)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f, {{"csv-table-format", "2"}});
    ASSERT_TRUE(b.r) << f.error;
    CsvErrors errors(f, b.s);
    f.clear();
    TempFolder dir;
    b.set(f, {{300, 2, 1}});
    f.pump();
    // A row holds position, height and mode, with dynamics as an optional fourth field that
    // defaults to 0. The row with two fields and the one at 96000.5 are dropped, so two of the
    // four rows become bands.
    spit(dir.path / "bands.csv", "50;0.5;1\n1000;-3;2;0.5;3\n2000;1\n96000.5;1;1\n");
    const size_t entries = f.titles().size();
    CAttrMap args = fileArgs(dir.path, "bands.csv");
    ASSERT_EQ(daxtest::takeText(b.s->performCsvLoad(args)), "");
    f.pump();
    EXPECT_EQ(rounded(f.values("sg-x")), (std::vector<double> {50, 1000}));
    EXPECT_EQ(rounded(f.values("sg-y")), (std::vector<double> {0.5, -3}));
    EXPECT_EQ(rounded(f.values("sg-dyn")), (std::vector<double> {0, 0.5})) << "default dynamics";
    EXPECT_EQ(f.values("sg-count"), (std::vector<double> {2}));
    // The load changes several parameters and the band count together, so the entry has a general
    // title and not that of one parameter.
    ASSERT_EQ(f.titles().size(), entries + 1);
    EXPECT_EQ(f.titles().back(), "CSV file load");

    // Undo brings back the band and its count in one step.
    auto* base = ifacetest::findAs<CAudioInterfaceBase>(f.instanceRoot, "plugin.interface-base");
    // Steps the history back by one position, which has to undo the band values and the count
    // together.
    base->setHistoryPos(base->history->position - 1, true);
    f.pump();
    EXPECT_EQ(f.values("sg-count"), (std::vector<double> {1}));

    // Saved and loaded back: the same values.
    b.set(f, {{100, 1.5, 1}, {2500, -4.25, 3}});
    f.pump();
    CAttrMap out = fileArgs(dir.path, "saved.csv");
    ASSERT_EQ(daxtest::takeText(b.s->performCsvSave(out)), "");
    // The expected values are read back from the parameters instead of being written as literals,
    // so what is compared is the trip through the file.
    const std::vector<double> x = f.values("sg-x"), y = f.values("sg-y"), mode = f.values("sg-mode");
    // A single band with other values, so both the count and the contents have to come from the
    // file.
    b.set(f, {{700, 0, 1}});
    ASSERT_EQ(daxtest::takeText(b.s->performCsvLoad(out)), "");
    f.pump();
    EXPECT_EQ(rounded(f.values("sg-x")), rounded(x));
    EXPECT_EQ(rounded(f.values("sg-y")), rounded(y));
    EXPECT_EQ(rounded(f.values("sg-mode")), rounded(mode));

    // More rows than the layer may hold: refused, nothing changes.
    std::string many;
    // Forty well-formed rows at 100, 110 and so on up to 490, so their number is the one reason to
    // refuse them.
    for (int i = 0; i < 40; ++i)
        many += std::to_string(100 + i * 10) + ";0;1\n";
    spit(dir.path / "many.csv", many);
    CAttrMap tooMany = fileArgs(dir.path, "many.csv");
    ASSERT_EQ(daxtest::takeText(b.s->performCsvLoad(tooMany)), "");
    f.pump();
    // The count is cumulative, so 1 also shows that the earlier loads, the one with dropped rows
    // among them, did not raise the error.
    EXPECT_EQ(CsvErrors::count("error-csv-load"), 1);
    EXPECT_EQ(f.values("sg-count"), (std::vector<double> {2}));
}

// With format 0 a save returns without an error text and creates no file.
TEST(ControlSurfaceCsv, FormatZeroDoesNothing)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Curve c(f, {}, {{"csv-table-format", "0"}});
    ASSERT_TRUE(c.s) << f.error;
    TempFolder dir;
    CAttrMap args = fileArgs(dir.path, "none.csv");
    ASSERT_EQ(daxtest::takeText(c.s->performCsvSave(args)), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "none.csv"));
}

// The second column records the order of insertion. After sorting by the first, rows with equal
// keys must still read b, d for 1 and a, c, f for 5. The key x is not a number and comes before
// them.
TEST(CSVTable, SortKeepsTheOrderOfEqualKeys)
{
    CCSVTable t;
    for (const char* r : {"5;a", "1;b", "5;c", "1;d", "x;e", "5;f"}) {
        CStringList* row = t.addRow();
        // The first character is the key, and r + 2 skips the key and the semicolon to reach the
        // label.
        strListAdd(*row, CString(std::string(r, 1).c_str()));
        strListAdd(*row, CString(r + 2));
    }
    t.sortByColumn(0, true);
    std::string order;
    for (int32_t i = 0; i < t.rowCount(); ++i)
        order += daxtest::str(t.row(i)[1]);
    EXPECT_EQ(order, "ebdacf");
}

// Format 1 rows hold just a position and a height, which is not enough to describe a band. Both
// directions therefore run their error command: the save creates no file and the load keeps the
// single band.
TEST(ControlSurfaceCsv, ACurveFileOfABandLayerIsRefused)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f, {{"csv-table-format", "1"}});
    ASSERT_TRUE(b.r) << f.error;
    CsvErrors errors(f, b.s);
    f.clear();
    TempFolder dir;
    b.set(f, {{300, 2, 1}});
    CAttrMap args = fileArgs(dir.path, "bands.csv");
    ASSERT_EQ(daxtest::takeText(b.s->performCsvSave(args)), "");
    EXPECT_EQ(CsvErrors::count("error-csv-save"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "bands.csv"));

    // Loading one changes nothing, the band count included.
    spit(dir.path / "curve.csv", "100;1\n200;2\n");
    CAttrMap in = fileArgs(dir.path, "curve.csv");
    ASSERT_EQ(daxtest::takeText(b.s->performCsvLoad(in)), "");
    f.pump();
    // The failed save above is logged under its own name, so this count covers the load alone.
    EXPECT_EQ(CsvErrors::count("error-csv-load"), 1);
    EXPECT_EQ(f.values("sg-count"), (std::vector<double> {1}));
}
