// Image preparation of the window shared data: layers queued per display
// scale with the records that wait for them, the cost that decides how many
// workers share the scaling, the scaling itself on the calling thread and on
// workers, and the copies kept per scale.
#include "UITestSupport.h"

#include "Other/Color.h"
#include "Other/ImageLayer.h"

#include <memory>
#include <vector>

using namespace dax;
using daxtest::EditorTree;

namespace {

// A raw layer of w x h pixels at its own scale, 4 bytes per pixel, opaque grey.
std::unique_ptr<CImageLayer> rawLayer(int32_t w, int32_t h, double scale, int32_t offsetX = 0, int32_t offsetY = 0)
{
    auto layer = std::make_unique<CImageLayer>();
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 200);
    layer->setup(0, w, h, offsetX, offsetY, scale, 0.0, 0, 0, 0, 4, 128, pixels.data(), 32);
    byteBufAssign(layer->data, pixels.data(), uint32_t(pixels.size()));
    return layer;
}

struct Shared {
    EditorTree tree;
    CWindowSharedData& data = *tree.shared;
    CColor color;

    PreparedLayer* request(const CImageLayer* layer, double scale)
    {
        PreparedLayer* record = data.preparedLayers.take();
        data.requestPreparedLayer(record, layer, &color, false, 1.0, scale);
        return record;
    }
};

} // namespace

TEST(ImagePreparation, OneLayerAskedTenTimesIsScaledOnceForAllItsRecords)
{
    Shared s;
    auto layer = rawLayer(20, 10, 2.0);
    std::vector<PreparedLayer*> records;
    for (int i = 0; i < 10; ++i)
        records.push_back(s.request(layer.get(), 1.0));
    PreparedScale* p = s.data.findPreparedScale(1.0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pendingCount, 1);
    EXPECT_FALSE(records[0]->isReady);
    s.data.prepareImages(8);
    EXPECT_EQ(s.data.layersPrepared, 1);
    EXPECT_EQ(layer->copies.count, 1);
    for (PreparedLayer* r : records) {
        EXPECT_TRUE(r->isReady);
        EXPECT_EQ(r->op.layer, layer->copies[0]);
        EXPECT_EQ(r->op.width, 10);
        EXPECT_EQ(r->op.height, 5);
    }
    // Every record went back to the pool; the copy is kept for the scale.
    EXPECT_EQ(s.data.preparedLayers.inUseCount(), 0);
    EXPECT_EQ(p->pendingCount, 0);
    PreparedLayer* again = s.request(layer.get(), 1.0);
    EXPECT_TRUE(again->isReady);
    EXPECT_EQ(again->op.layer, layer->copies[0]);
    EXPECT_EQ(p->pendingCount, 0);
}

// A pass inside a host stops at its deadline: past it, one layer is still
// scaled (so that a picture is whole at last), the others are no longer
// queued and their records not ready; asked again, the copy made is used at
// once and only the rest is scaled.
TEST(ImagePreparation, APassPastItsDeadlineScalesOneLayerAndLeavesTheRestToBeAskedAgain)
{
    Shared s;
    std::vector<std::unique_ptr<CImageLayer>> layers;
    std::vector<PreparedLayer*> records;
    for (int i = 0; i < 4; ++i) {
        layers.push_back(rawLayer(200, 200, 2.0));
        records.push_back(s.request(layers.back().get(), 1.0));
    }
    int ready = 0;
    const double past = 1e-9;
    EXPECT_FALSE(s.data.prepareImages(8, past));
    for (PreparedLayer* r : records)
        ready += r->isReady ? 1 : 0;
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(s.data.layersPrepared, 1);
    PreparedScale* p = s.data.findPreparedScale(1.0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pendingCount, 0);
    EXPECT_EQ(p->pixelCost, 0);
    ready = 0;
    for (auto& layer : layers)
        ready += s.request(layer.get(), 1.0)->isReady ? 1 : 0;
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(p->pendingCount, 3);
    EXPECT_TRUE(s.data.prepareImages(8));
    EXPECT_EQ(s.data.layersPrepared, 4);
    for (auto& layer : layers)
        EXPECT_EQ(layer->copies.count, 1);
}

// 40 layers of 100 x 100 at half their own scale: 50 x 50 each.
TEST(ImagePreparation, CostsOfFortyLayersAtHalfScaleAskForThirtyTwoWorkers)
{
    Shared s;
    std::vector<std::unique_ptr<CImageLayer>> layers;
    for (int i = 0; i < 40; ++i) {
        layers.push_back(rawLayer(100, 100, 2.0));
        s.request(layers.back().get(), 1.0);
    }
    PreparedScale* p = s.data.findPreparedScale(1.0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pendingCount, 40);
    EXPECT_EQ(p->pixelCost, 100000);
    EXPECT_EQ(p->weightedCost, 1600000);
    EXPECT_EQ(preparationWorkerEstimate(p->pixelCost, p->weightedCost), 32);
    s.data.prepareImages(5); // capped by the maximum
    EXPECT_EQ(s.data.lastPrepareWorkers, 5);
    EXPECT_EQ(p->pixelCost, 0);
    EXPECT_EQ(p->weightedCost, 0);
    EXPECT_EQ(s.data.layersPrepared, 40);
    for (auto& layer : layers)
        EXPECT_EQ(layer->copies.count, 1);
}

TEST(ImagePreparation, CostOfOneLayer)
{
    struct Case {
        int32_t w, h, offsetX, offsetY;
        double ownScale, scale;
        int64_t pixels, weighted;
    };
    const Case cases[] = {
        {100, 100, 0, 0, 2.0, 2.0, 10000, 0},       // its own scale: only the pixels
        {100, 100, 0, 0, 2.0, 1.0, 2500, 40000},    // half: the source is larger
        {10, 10, 0, 0, 1.0, 2.0, 400, 1600},        // double: the copy is larger
        {10, 10, 3, 3, 2.0, 1.5, 64, 400},          // offsets: ceil(trunc(128 * 0.75 * (13 - 2 / 0.75)) / 128) = 8
    };
    for (const Case& c : cases) {
        Shared s;
        auto layer = rawLayer(c.w, c.h, c.ownScale, c.offsetX, c.offsetY);
        s.request(layer.get(), c.scale);
        PreparedScale* p = s.data.findPreparedScale(c.scale);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pixelCost, c.pixels) << c.w << " at " << c.scale << " offset " << c.offsetX;
        EXPECT_EQ(p->weightedCost, c.weighted) << c.w << " at " << c.scale << " offset " << c.offsetX;
        s.data.prepareImages(0);
    }
}

// However large the work, n pending layers never take more than n - 1
// workers besides the calling thread.
TEST(ImagePreparation, PendingLayersLimitTheWorkers)
{
    struct Case {
        int layers;
        int32_t maxWorkers;
        int32_t workers;
    };
    const Case cases[] = {{2, 8, 1}, {1, 8, 0}, {3, 8, 2}, {3, 0, 0}};
    for (const Case& c : cases) {
        Shared s;
        std::vector<std::unique_ptr<CImageLayer>> layers;
        std::vector<PreparedLayer*> records;
        for (int i = 0; i < c.layers; ++i) {
            layers.push_back(rawLayer(600, 600, 1.0));
            records.push_back(s.request(layers.back().get(), 0.5));
        }
        s.data.prepareImages(c.maxWorkers);
        EXPECT_EQ(s.data.lastPrepareWorkers, c.workers) << c.layers << " layers, max " << c.maxWorkers;
        for (PreparedLayer* r : records)
            EXPECT_TRUE(r->isReady);
        EXPECT_EQ(s.data.layersPrepared, c.layers);
    }
}

TEST(ImagePreparation, CodedLayersAreDrawnAsTheyAreAndNeverQueued)
{
    Shared s;
    auto layer = rawLayer(8, 6, 2.0);
    std::vector<uint8_t> pixels(8 * 6 * 4, 255);
    layer->encodeAlphaRuns(pixels.data(), 32);
    ASSERT_TRUE(layer->isCoded);
    for (double scale : {1.0, 2.0, 3.0}) {
        PreparedLayer* r = s.request(layer.get(), scale);
        EXPECT_TRUE(r->isReady);
        EXPECT_EQ(r->op.layer, layer.get());
        EXPECT_EQ(r->op.width, 8);
    }
    EXPECT_EQ(s.data.preparedScales.count, 0);
    s.data.prepareImages(8);
    EXPECT_EQ(s.data.layersPrepared, 0);
    EXPECT_EQ(layer->copies.count, 0);
}

TEST(ImagePreparation, EveryScaleKeepsItsOwnCopies)
{
    Shared s;
    auto layer = rawLayer(40, 40, 2.0);
    // Records are recycled after each pass: their ops are read before the next.
    const LayerDrawOp atTwo = s.request(layer.get(), 2.0)->op;
    EXPECT_EQ(atTwo.width, 0); // waits for the pass
    s.data.prepareImages(8);
    const LayerDrawOp twoDone = s.data.preparedLayers.freeHead->op;
    const LayerDrawOp atOneHalf = [&] {
        PreparedLayer* r = s.request(layer.get(), 1.5);
        s.data.prepareImages(8);
        return r->op;
    }();
    ASSERT_EQ(s.data.preparedScales.count, 2);
    EXPECT_EQ(s.data.preparedScales[0]->scale, 2.0);
    EXPECT_EQ(s.data.preparedScales[1]->scale, 1.5);
    EXPECT_EQ(layer->copies.count, 2);
    EXPECT_EQ(s.data.layersPrepared, 2);
    EXPECT_EQ(twoDone.width, 40);
    EXPECT_EQ(atOneHalf.width, 30);
    EXPECT_NE(twoDone.layer, atOneHalf.layer);
    // Both are found again without new work.
    EXPECT_TRUE(s.request(layer.get(), 2.0)->isReady);
    EXPECT_TRUE(s.request(layer.get(), 1.5)->isReady);
    EXPECT_EQ(s.data.preparedScales[0]->pendingCount + s.data.preparedScales[1]->pendingCount, 0);
}

// A record without a layer draws nothing and waits for nothing.
TEST(ImagePreparation, RecordWithoutLayerIsReadyAndEmpty)
{
    Shared s;
    PreparedLayer* r = s.request(nullptr, 1.0);
    EXPECT_TRUE(r->isReady);
    EXPECT_EQ(r->op.width, 0);
    EXPECT_EQ(s.data.preparedScales.count, 0);
}

// A layer destroyed and another made at its address must not get the old
// layer's freed copy: here the layer forgets its copy as a new one would.
TEST(ImagePreparation, CopyNoLongerOwnedByTheLayerIsMadeAgain)
{
    Shared s;
    auto layer = rawLayer(20, 20, 2.0);
    s.request(layer.get(), 1.0);
    s.data.prepareImages(0);
    ASSERT_EQ(layer->copies.count, 1);
    CImageLayer* old = layer->copies[0];
    layer->copies.count = 0;
    PreparedLayer* r = s.request(layer.get(), 1.0);
    EXPECT_FALSE(r->isReady);
    s.data.prepareImages(0);
    EXPECT_TRUE(r->isReady);
    ASSERT_EQ(layer->copies.count, 1);
    EXPECT_EQ(r->op.layer, layer->copies[0]);
    EXPECT_NE(r->op.layer, old);
    EXPECT_EQ(s.data.layersPrepared, 2);
    imageLayerArrayDestroyRange(&old, 0, 1);
}
