#pragma once
// CDynamicColorData: the computed state of one named theme colour: the
// seven inputs it was last derived from (tones, brightness, contrast,
// opacity, hover brightness) and the colour ramps views draw with, one per
// gradient step and one for the hover state. A record is refilled only when
// an input really changed, and it is the unit of the palette cache, so an
// unchanged colour costs a comparison at start-up.
//
// Stored form (little-endian): brightness, contrast, hover brightness,
// opacity (f64); tone, tone2, tone3 (i32, 0xRRGGBB, -1 none); the gradient
// count n (i32) and n colours in their 776-byte form; a hover flag (u8) and,
// when it is not 0, the hover colour. 49 + 776 n bytes, 776 more with hover.
//
// Ownership: the palette owns the records (one per colour name); a record
// owns its CColor objects. Threads: the user-interface thread fills it;
// render threads only read the tables it filled.
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Other/Color.h"

#include <cstdint>

namespace dax {

class CInputStream;
class COutputStream;

class CDynamicColorData : public CDaxMemAllocator {
public:
    // Largest gradient a stored record may announce: the product's ramps have
    // up to 16 steps, and a damaged count must not ask for unbounded memory.
    static constexpr int32_t kMaxGradientSize = 256;
    static constexpr int32_t kFixedBytes = 49;

    CDynamicColorData() = default;
    CDynamicColorData(const CDynamicColorData&) = delete;
    CDynamicColorData& operator=(const CDynamicColorData&) = delete;
    ~CDynamicColorData();

    // Fresh inputs, gradientSize fresh colours (no tables) and a fresh hover
    // colour when hoverable.
    void reset(int32_t gradientSize, bool hoverable);
    // Refills every ramp from the inputs when any differs from the stored
    // ones (reals within a relative 2.2204461e-16, tones exactly; a value
    // that is not a number always differs); false when nothing changed.
    bool update(int32_t newTone, int32_t newTone2, int32_t newTone3, double newBrightness, double newContrast,
        double newOpacity, double newHoverBrightness);
    // The stored form. A read that fails leaves the record as it was; a
    // gradient count below 0, above kMaxGradientSize or beyond the bytes the
    // stream has left is a read error.
    ErrorChain* read(CInputStream& stream);
    ErrorChain* write(COutputStream& stream) const;

    int32_t gradientSize() const { return gradientColors.count; }
    // Whether the ramps were ever filled (or read): a fresh record's colours
    // have no tables yet.
    bool hasTables() const;
    // Moves every field of other here; other is left empty.
    void swap(CDynamicColorData& other);

    double brightness = -1.0;
    double contrast = -1.0;
    double hoverBrightness = 0.0;
    double opacity = -1.0;
    int32_t tone = -1;
    int32_t tone2 = -1;
    int32_t tone3 = -1;
    CInlineArray<CColor*> gradientColors;
    CColor* hoverColor = nullptr;

private:
    void resizeGradient(int32_t n);
    void fill(CColor& color, int32_t toneValue, double brightnessValue) const;
};

} // namespace dax
