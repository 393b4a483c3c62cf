#pragma once
// CCaptionTextRun: the laid-out text of a one-line caption or ruler label.
// Its owner (a view) fills the inputs (text, font, colour slots, alignment,
// box, scale), asks measure for the size, calls layout before it is drawn
// and draw for each tile. Glyphs are the first layers of the images of the
// font's regular style; the only mark-up is an inline image,
// "[IMG=set#range]" or "[IMG=set#range:Colour]" (a palette colour; "Text"
// is the caption's own). Other bracketed text is logged and left out. With a
// shadow slot the text is laid four times around itself and a few times
// down and right under itself, then on top.
//
// Ownership: embedded in its owner; the font and images belong to the
// shared tree, the prepared layers of the runs to the owner's window.
// Threads: inputs, measure and layout on the user-interface thread; draw
// wherever the owner's tiles are drawn, reading only the runs.
#include "Core/Memory/InlineArray.h"
#include "Core/Text/String.h"
#include "Other/IntRect.h"
#include "UI/View/ViewAreaUpdateHandler.h"

#include <cstdint>

namespace dax {

class CColor;
class CFontObject;
class CImageLayer;
class CView;
struct PreparedLayer;
struct RenderTile;

class CCaptionTextRun {
public:
    // One glyph or image drawn at a whole pixel.
    struct GlyphRun {
        int32_t x = 0;
        int32_t y = 0;
        PreparedLayer* layer = nullptr;
    };

    // Size of the text at scale; precise keeps the last glyph's fraction to
    // a thousandth.
    void measure(double& width, double& height, bool precise);
    // Rebuilds the runs; false (runs kept) without a font.
    bool layout();
    // Appends one copy of the text at an offset, in color (null: each
    // glyph's own colour).
    void addGlyphRuns(const CFontObject& fontObject, CColor* color, double dx, double dy);
    void draw(RenderTile& tile) const;
    // Where the measured text stands (window pixels): the box's corner moved
    // by the alignments, textWidth by textHeight. The glyphs are laid from
    // its corner; owners and tests read it to keep labels apart and whole.
    ViewRect textRect() const;
    // The pixels the text's glyphs draw (window pixels, the shadow left
    // out), where layout lays them; false when nothing is drawn. Asked of
    // the measured text before or after layout, for owners that keep what
    // they draw clear of it.
    bool inkRect(IntRect& ink) const;
    // The glyph at position (advanced to its last character): its layer (or
    // null) and, for an inline image, its colour name.
    void nextGlyph(const CFontObject& fontObject, int32_t& position, CImageLayer*& glyph, CString& colorName) const;

    // Fields, in record order.
    uint32_t textColorIndex = uint32_t(-1);
    int32_t shadowColorIndex = -1; // -1: no shadow
    const CFontObject* font = nullptr;
    double rightGap = 0.0; // layout units
    CString text;
    int32_t alignH = -1; // -1 left, 0 centre, 1 right
    int32_t alignV = -1; // -1 top, 0 centre, 1 bottom
    double textWidth = 0.0;
    double textHeight = 0.0;
    double boxX = 0.0, boxY = 0.0, boxWidth = 0.0, boxHeight = 0.0; // window pixels
    double rightInset = 0.0;
    double scale = 0.0; // window pixels per font unit
    CInlineArray<GlyphRun> runs;
    CView* ownerView = nullptr;
    // The text's colour in place of its slot's for the next layout (its
    // owner's choice, to keep it readable); null: the slot's.
    CColor* inkColor = nullptr;

private:
    CColor* slotColor(uint32_t slot) const;
    void logMarkupError() const;
};

} // namespace dax
