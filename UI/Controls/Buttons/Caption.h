#pragma once
// CCaption ("ui:caption"): one line of text (control labels, window titles,
// unit labels, value captions) in the font named by "font-name", the
// palette colour of its colour slot 0 ("text-color") and, with a
// "shadow-color" (slot 1), over a shadow of 4 + round(scale) copies. It
// feeds an embedded caption text run (UI/Text/CaptionTextRun.h) with its font,
// text ("title", with inline images "[IMG=set#name]"), alignments
// ("text-alignment" "right" or "center", "text-alignment-v" "bottom" or
// "center"; anything else is left or top) and geometry, and the run
// measures, lays out and draws.
//
// With "text-contrast" above 1 (a lit button's title) the text keeps that
// contrast ratio at least against the body drawn under it, the nearest view
// below that paints one (a frame's fill, a picture button's body): a text
// colour that reads less there is drawn in the palette's dark or light end
// instead, whichever reads better, so a palette whatever it holds leaves the
// title readable; one that reads is drawn as it is.
//
// With "is-text-shortened" (a status line's hints) a title wider than the
// box is shown up to its last whole word that fits, followed by "...":
// never cut inside a word or an inline tag. The title attribute keeps the
// whole text; the run holds what is shown.
//
// With "width" (or "height") "compact" its automatic size follows the text:
// "compact-width" is the measured width and "compact-height" the measured
// height rounded up, both in layout units; they are measured again after a
// font or title change and after the first update pass at a new scale, never
// per frame. Any other "width" or "height" is copied into the compact size
// once. A new title raises "title-changed" (a frame opens its top edge for
// it); the same title or font again changes nothing.
//
// Ownership: the caption owns its text run; the font belongs to the shared
// tree, the glyph runs' prepared layers to the window's pool for one frame.
// Threads: everything on the user-interface thread except drawContent,
// which runs on render threads, several tiles at once, and reads only the
// glyph runs prepareContent laid out.
#include "UI/Text/CaptionTextRun.h"
#include "UI/View/View.h"

namespace dax {

class CCaption : public CView {
public:
    CCaption() = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    void drawContent(RenderTile& tile) override;
    bool prepareContent() override;

    virtual ErrorChain* attrFontName(CAttrValue& value);
    virtual ErrorChain* attrTextAlignment(CAttrValue& value);
    virtual ErrorChain* attrTextAlignmentV(CAttrValue& value);
    virtual ErrorChain* attrTextColor(CAttrValue& value);
    virtual ErrorChain* attrTextContrast(CAttrValue& value);
    virtual ErrorChain* attrTitle(CAttrValue& value);
    // Measures the text and sets the compact sizes that "compact" asks for;
    // also what the update pass runs for a caption that queued itself.
    ErrorChain* updateCompactSize() override;

    // The current text's size at the run's scale, in pixels; fine keeps the
    // last glyph's advance to a thousandth of a pixel.
    void measureText(double& width, double& height, bool fine);
    // The title as given, and as shown (shortened or whole).
    const CString& fullTitle() const { return title; }
    const CString& shownTitle() const { return textRun.text; }

    static void initClassInfo(CClassInfo& info)
    {
        CView::initClassInfo(info);
        classInfoSetAttr(info, "font-name", DAX_ATTR_THUNK(CCaption, attrFontName));
        classInfoSetAttr(info, "text-alignment", DAX_ATTR_THUNK(CCaption, attrTextAlignment));
        classInfoSetAttr(info, "text-alignment-v", DAX_ATTR_THUNK(CCaption, attrTextAlignmentV));
        classInfoSetAttr(info, "text-color", DAX_ATTR_THUNK(CCaption, attrTextColor));
        classInfoSetAttr(info, "text-contrast", DAX_ATTR_THUNK(CCaption, attrTextContrast));
        classInfoSetAttr(info, "title", DAX_ATTR_THUNK(CCaption, attrTitle));
    }

    CCaptionTextRun textRun;

private:
    // Puts the title, or its shortened form, into the run.
    void fitShownText();
    // The colour the text is drawn in to keep "text-contrast" against its
    // body; null: its text colour slot's as it is.
    CColor* readableInk();

    CString title;
    double textContrast = 0.0;
    bool isTextShortened = false;
};

} // namespace dax
