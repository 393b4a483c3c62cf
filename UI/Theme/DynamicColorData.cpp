/*
 * Computes the colour ramps of one record from its tones, brightness, contrast and opacity, and
 * moves the record to and from a stream. reset gives the record its shape, that is the number of
 * gradient steps and whether there is a hover colour; update keeps that shape and refills the
 * colours in place, so pointers to them stay valid. read builds a second record and swaps it in,
 * which does replace the colours. The field order of read and write must stay the same.
 */
#include "UI/Theme/DynamicColorData.h"

#include "Core/Streams/InputStream.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"
#include "UI/View/ViewBasePlacement.h"

#include <utility>

namespace dax {

namespace {

int32_t channel(int32_t toneValue, int32_t shift)
{
    // A missing tone, -1, has all bits set and reads as 255 in every channel; 0x102030 with shift
    // 8 gives 0x20.
    return (toneValue >> shift) & 255;
}

// A gradient channel between two stops, rounded half away from zero.
int32_t blend(int32_t from, int32_t to, double position)
{
    // From 16 to 32 at 0.25 gives 20; from 0 to 255 at 0.5 gives 127.5, rounded to 128.
    return roundHalfAwayToInt32(from + (to - from) * position);
}

} // namespace

CDynamicColorData::~CDynamicColorData()
{
    resizeGradient(0);
    delete hoverColor;
}

void CDynamicColorData::resizeGradient(int32_t n)
{
    // Entries past the new size are freed and added ones start as null, so the destructor can
    // delete every entry at any time, even when read stops halfway.
    for (int32_t i = n; i < gradientColors.count; ++i)
        delete gradientColors[i];
    if (n > gradientColors.capacity) {
        int32_t capacity = gradientColors.capacity;
        while (capacity < n)
            capacity = inlineArrayGrownCapacity(capacity);
        gradientColors.resize(capacity);
    }
    for (int32_t i = gradientColors.count; i < n; ++i)
        gradientColors[i] = nullptr;
    gradientColors.count = n;
}

void CDynamicColorData::reset(int32_t gradientSize, bool hoverable)
{
    brightness = -1.0;
    contrast = -1.0;
    hoverBrightness = 0.0;
    opacity = -1.0;
    tone = tone2 = tone3 = -1;
    resizeGradient(gradientSize < 0 ? 0 : gradientSize);
    // Colours that survived the resize are replaced too, so none keeps tables from earlier inputs.
    for (CColor*& c : gradientColors) {
        delete c;
        c = new CColor;
    }
    delete hoverColor;
    hoverColor = hoverable ? new CColor : nullptr;
}

bool CDynamicColorData::hasTables() const
{
    for (const CColor* c : gradientColors)
        if (!c->table)
            return false;
    return !hoverColor || hoverColor->table;
}

void CDynamicColorData::fill(CColor& color, int32_t toneValue, double brightnessValue) const
{
    color.setFromColor(
        channel(toneValue, 16), channel(toneValue, 8), channel(toneValue, 0), contrast, opacity, brightnessValue);
}

bool CDynamicColorData::update(int32_t newTone, int32_t newTone2, int32_t newTone3, double newBrightness,
    double newContrast, double newOpacity, double newHoverBrightness)
{
    if (viewValuesEqual(newBrightness, brightness) && viewValuesEqual(newContrast, contrast) &&
        viewValuesEqual(newHoverBrightness, hoverBrightness) && viewValuesEqual(newOpacity, opacity) &&
        newTone == tone && newTone2 == tone2 && newTone3 == tone3)
        return false;
    // The inputs are stored before any filling, because fill takes contrast and opacity from the
    // fields.
    tone = newTone;
    tone2 = newTone2;
    tone3 = newTone3;
    brightness = newBrightness;
    contrast = newContrast;
    opacity = newOpacity;
    hoverBrightness = newHoverBrightness;

    const int32_t n = gradientColors.count;
    if (n == 1) {
        fill(*gradientColors[0], tone, brightness);
    } else if (n >= 2) {
        const double step = 1.0 / (n - 1);
        for (int32_t i = 0; i < n; ++i) {
            const double p = i * step;
            int32_t rgb[3];
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t shift = 16 - 8 * k;
                // Two tones span the whole gradient; with a third, the second sits in the middle.
                // With 5 steps and three tones, p runs 0, 0.25, 0.5, 0.75, 1: step 1 is halfway
                // from tone to tone2, step 2 is tone2 itself and step 3 is halfway to tone3.
                if (tone3 == -1)
                    rgb[k] = blend(channel(tone, shift), channel(tone2, shift), p);
                else if (p < 0.5)
                    rgb[k] = blend(channel(tone, shift), channel(tone2, shift), 2.0 * p);
                else
                    rgb[k] = blend(channel(tone2, shift), channel(tone3, shift), 2.0 * (p - 0.5));
            }
            gradientColors[i]->setFromColor(rgb[0], rgb[1], rgb[2], contrast, opacity, brightness);
        }
    }
    // The hover colour uses the first tone only, whatever the gradient.
    if (hoverColor)
        fill(*hoverColor, tone, brightness + hoverBrightness);
    return true;
}

void CDynamicColorData::swap(CDynamicColorData& other)
{
    std::swap(brightness, other.brightness);
    std::swap(contrast, other.contrast);
    std::swap(hoverBrightness, other.hoverBrightness);
    std::swap(opacity, other.opacity);
    std::swap(tone, other.tone);
    std::swap(tone2, other.tone2);
    std::swap(tone3, other.tone3);
    std::swap(gradientColors, other.gradientColors);
    std::swap(hoverColor, other.hoverColor);
}

ErrorChain* CDynamicColorData::read(CInputStream& stream)
{
    // Into a temporary first: a damaged record leaves this one as it was.
    CDynamicColorData in;
    DAX_TRY(stream.read(&in.brightness, 8));
    DAX_TRY(stream.read(&in.contrast, 8));
    DAX_TRY(stream.read(&in.hoverBrightness, 8));
    DAX_TRY(stream.read(&in.opacity, 8));
    DAX_TRY(stream.read(&in.tone, 4));
    DAX_TRY(stream.read(&in.tone2, 4));
    DAX_TRY(stream.read(&in.tone3, 4));
    int32_t n = 0;
    DAX_TRY(stream.read(&n, 4));
    const int64_t left = stream.knownRemaining();
    // The count is tested before anything is allocated for it. The extra 1 is the hover flag: at
    // 776 bytes a colour, a count of 2 needs 1553 bytes left. A negative remainder skips the
    // length test.
    if (n < 0 || n > kMaxGradientSize || (left >= 0 && int64_t(n) * CColor::kStoredBytes + 1 > left))
        return DAX_NEW_ERROR("@daxstr_CDynamicColorData_read_BadCount The record announces %1 gradient colours that "
                             "its data cannot hold.",
            strConstructFromInt(n));
    in.resizeGradient(n);
    for (CColor*& c : in.gradientColors) {
        c = new CColor;
        DAX_TRY(c->read(stream));
    }
    uint8_t hasHover = 0;
    DAX_TRY(stream.read(&hasHover, 1));
    if (hasHover) {
        in.hoverColor = new CColor;
        DAX_TRY(in.hoverColor->read(stream));
    }
    // The old colours leave with the temporary, whose destructor frees them.
    swap(in);
    return nullptr;
}

ErrorChain* CDynamicColorData::write(COutputStream& stream) const
{
    // Four reals, three tones and the count take 32 + 12 + 4 bytes, and the hover flag makes 49,
    // which is kFixedBytes.
    DAX_TRY(stream.write(&brightness, 8));
    DAX_TRY(stream.write(&contrast, 8));
    DAX_TRY(stream.write(&hoverBrightness, 8));
    DAX_TRY(stream.write(&opacity, 8));
    DAX_TRY(stream.write(&tone, 4));
    DAX_TRY(stream.write(&tone2, 4));
    DAX_TRY(stream.write(&tone3, 4));
    const int32_t n = gradientColors.count;
    DAX_TRY(stream.write(&n, 4));
    for (const CColor* c : gradientColors)
        DAX_TRY(c->write(stream));
    const uint8_t hasHover = hoverColor ? 1 : 0;
    DAX_TRY(stream.write(&hasHover, 1));
    if (hoverColor)
        DAX_TRY(hoverColor->write(stream));
    return nullptr;
}

} // namespace dax
