// Rulers drawn in a window at scale 1 and 2 against stored pixel hashes: a
// meter's dB scale with its labels, channel titles in their long forms, a
// logarithmic frequency scale and a spectrum dB scale at the right.
#include "ControlsTestSupport.h"

#include "UI/Controls/Ruler.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

struct RulerTree : ControlsTree {
    explicit RulerTree(double scale) : ControlsTree("Rulers.xml", scale)
    {
        EXPECT_EQ(loadError, "");
        color("RulerLabelText", 156, 156, 156);
        color("Text", 214, 214, 214);
    }
    std::vector<std::string> texts(const char* ruler)
    {
        std::vector<std::string> out;
        auto* area = get<CRulerArea>((std::string(ruler) + ".label-area").c_str());
        if (area)
            for (const RulerLabelRecord* r : area->records)
                if (!r->text.isEmpty())
                    out.push_back(str(r->text));
        return out;
    }
};

} // namespace

TEST(RulerPictures, RulersAtScaleOneAndTwo)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    for (const Case c : {Case {1.0, "Rulers-1.png", 13033925486472584718ull},
             Case {2.0, "Rulers-2.png", 4843712233900357062ull}}) {
        SCOPED_TRACE(c.png);
        RulerTree t(c.scale);
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(t.frame(), "");
        // Long channel titles fit their boxes; the frequency scale shows
        // thousands with a "k".
        EXPECT_EQ(t.texts("ui.main.meter-box.channels"), (std::vector<std::string> {"Left", "Right"}));
        const std::vector<std::string> freq = t.texts("ui.main.graph-box.freq");
        for (const char* text : {"20k", "20", "1k"})
            EXPECT_NE(std::find(freq.begin(), freq.end(), text), freq.end()) << text;
        const std::vector<std::string> db = t.texts("ui.main.meter-box.db");
        ASSERT_GE(db.size(), 3u);
        EXPECT_EQ(db[0], "6");
        EXPECT_EQ(db[1], "-60");
        EXPECT_EQ(db[2], "0");
        platform::HeadlessSurface& s = t.surface();
        writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash);
    }
}
