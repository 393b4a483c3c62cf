// The paragraph half of CTextWrapper: the paragraph list, the settings, the
// mark-up walk that lays a paragraph out into lines, the stacking of the
// lines, the line lookup and the paragraph states.
#include "UI/Text/TextWrapper.h"

#include "Core/System/ErrorChain.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "Other/Font.h"
#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/View/ViewBasePlacement.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// Mark-up styles: flags, not a stack.
struct TextStyles {
    bool bold = false;
    bool italic = false;
    bool colour1 = false;
    bool colour2 = false;
    bool superscript = false;
};

// True when s[from, to) is exactly text.
bool rangeIs(const CString& s, int32_t from, int32_t to, const char* text)
{
    int32_t i = from;
    // Both ends must agree and case matters. Against "BR", a range holding "B" fails at i >= to,
    // and one holding "BRX" runs through the loop but fails the final i == to.
    for (; *text; ++text, ++i)
        if (i >= to || s.charAt(i) != char32_t(uint8_t(*text)))
            return false;
    return i == to;
}

// Applies a style tag named s[from, to); false when the name is none.
bool applyStyleTag(const CString& s, int32_t from, int32_t to, TextStyles& styles)
{
    struct Entry {
        const char* name;
        bool TextStyles::*flag;
        bool on;
    };
    static const Entry entries[] = {
        {"B", &TextStyles::bold, true},
        {"/B", &TextStyles::bold, false},
        {"I", &TextStyles::italic, true},
        {"/I", &TextStyles::italic, false},
        {"C1", &TextStyles::colour1, true},
        {"/C1", &TextStyles::colour1, false},
        {"C2", &TextStyles::colour2, true},
        {"/C2", &TextStyles::colour2, false},
        {"SUP", &TextStyles::superscript, true},
        {"/SUP", &TextStyles::superscript, false},
    };
    for (const Entry& e : entries)
        if (rangeIs(s, from, to, e.name)) {
            // The flag is set, not counted: in "[B][B]x[/B]y" the one closing tag already makes y
            // plain, and a closing tag without an opening one changes nothing.
            styles.*e.flag = e.on;
            return true;
        }
    return false;
}

// An inline image tag "IMG=set#range:palette" at s[from, to).
struct ImageTag {
    CImage* image = nullptr;
    CString paletteName;
    bool isRule = false;
};

// Fills out from the tag and returns false when the name is no image tag or the image is not
// found. The walk then draws the bracket as ordinary text.
bool parseImageTag(const CString& s, int32_t from, int32_t to, ImageTag& out)
{
    if (to - from < 4 || !rangeIs(s, from, from + 4, "IMG="))
        return false;
    CStringList parts, reference;
    // The palette is split off first, then the set from the range: "is.button#HR:Action" gives the
    // parts "is.button#HR" and "Action", and the first of these gives "is.button" and "HR".
    strSplit(strConstructSubstring(s, from + 4, to - from - 4), parts, ':', /*skipEmpty=*/true, /*clearFirst=*/true);
    if (parts.count() == 0)
        return false;
    strSplit(parts[0], reference, '#', /*skipEmpty=*/true, /*clearFirst=*/true);
    if (reference.count() == 0)
        return false;
    const CString rangeName = reference.count() > 1 ? reference[1] : CString();
    out.image = findImageInImageSetObject(reference[0], rangeName, true);
    if (!out.image)
        return false;
    if (parts.count() > 1)
        out.paletteName = parts[1];
    out.isRule = reference[0] == "is.button" && rangeName == "HR";
    return true;
}

// The laid-out text of a paragraph: password stars, the active prefix.
void laidOutText(const CTextWrapper& w, int32_t index, const CString& text, CString& out)
{
    out = CString();
    if (index == w.activeParagraph)
        out = w.activeParagraphPrefix;
    // The prefix was added before this test, so it is shown as it stands even in a password, and
    // its mark-up is still read.
    if (!w.isPassword) {
        out += text;
        return;
    }
    // Stars replace brackets and line feeds too, so no tag or line break inside a password takes
    // effect, and a position in the stars matches the same position in the text.
    for (int32_t i = 0; i < text.length(); ++i)
        strAppendChar(out, '*');
}

// The walk over one paragraph's laid-out text that makes its lines.
class LineWalk {
public:
    // The walk keeps references to the wrapper, the paragraph and the laid-out string, so all
    // three must outlive it. pad is half the line height modifier in whole pixels: a modifier of 3
    // at scale 1.5 gives 2.25, so 2. placeLines adds the same rounded amount twice to each line's
    // height.
    LineWalk(CTextWrapper& wrapper, CTextParagraph& paragraph, int32_t paragraphIndex, const CString& laidOut,
        double displayScale, double wrapLimit)
        : w(wrapper), para(paragraph), index(paragraphIndex), s(laidOut), n(laidOut.length()), scale(displayScale),
          wrapWidth(wrapLimit), baseHeight(wrapper.fontAscent + wrapper.fontDescent),
          pad(std::round(wrapper.lineHeightModifier * 0.5 * displayScale))
    {
    }

    void run();

private:
    void startLine(int32_t start, double height);
    // Ends the line; the walk goes on at resume.
    void finishLine(int32_t resume, bool wrapped);
    // The glyph of character c in the current style, or null.
    CImage* glyphFor(char32_t c) const;
    // Appends the item unless it overflows a wrapped line and a break is
    // found; then ends the line at the break and returns false.
    bool placeItem(CTextChar& item, bool isSpaceChar);
    void takeImageTag(const ImageTag& tag, CTextChar& item);
    double lineX(double width) const;

    CTextWrapper& w;
    CTextParagraph& para;
    int32_t index;
    const CString& s;
    int32_t n;
    double scale;
    double wrapWidth;
    double baseHeight;
    double pad;
    // Lives as long as the walk: a style left open reaches the end of its paragraph but not the
    // next one, which gets a walk of its own.
    TextStyles styles;
    CTextLine* line = nullptr;
    double pen = 0.0;
    double lineHeight = 0.0;
    double imageOffsetY = 0.0;
    int32_t spaces = 0;
    int32_t lineStart = 0;
    bool isRuleLine = false;
    // False after a style tag or a character without a glyph; it decides whether breakWidth gets
    // its extra pixel.
    bool lastStepMadeItem = false;
    // Text position of the last space met on the current line, or -1. The three values after it
    // hold the line's state just before that space and mean nothing while this is -1.
    int32_t breakPos = -1;
    double breakWidth = 0.0;
    double breakHeight = 0.0;
    double breakImageOffsetY = 0.0;
    // Set by finishLine and read by run after placeItem has returned false, because the walk may
    // have to go back to an earlier character.
    int32_t resumeAt = 0;
};

// The previous line must already have been handed to the paragraph, since the pointer is simply
// replaced. The styles are left alone, so bold opened before a [BR] goes on after it.
void LineWalk::startLine(int32_t start, double height)
{
    line = new CTextLine;
    pen = 0.0;
    lineHeight = height;
    imageOffsetY = 0.0;
    spaces = 0;
    lineStart = start;
    isRuleLine = false;
    lastStepMadeItem = false;
    breakPos = -1;
}

double LineWalk::lineX(double width) const
{
    switch (w.textAlignment) {
    case TextAlignment::left:
    case TextAlignment::justify:
        return w.margins[0];
    case TextAlignment::right:
        return w.viewWidth - width - 2.0 * scale - w.margins[1];
    case TextAlignment::centre:
    default:
        return (w.viewWidth - width) * 0.5;
    }
}

void LineWalk::finishLine(int32_t resume, bool wrapped)
{
    line->naturalHeight = lineHeight;
    line->startPos = lineStart;
    line->paragraphIndex = index;
    line->imageOffsetY = imageOffsetY;
    // A wrapped line was measured when its last space was met; pen has since moved on over the
    // items that were cut off.
    line->width = wrapped ? breakWidth : pen;
    line->x = isRuleLine ? 0.0 : lineX(line->width);
    // Only justified text stretches its spaces, and only on lines the
    // wrapping ended.
    if (wrapped && spaces >= 1 && w.textAlignment == TextAlignment::justify)
        line->justifySpace = (wrapWidth - line->width) / spaces;
    // From here on the paragraph owns the line and frees it in freeLines.
    para.lines.append(line);
    line = nullptr;
    resumeAt = resume;
    // A resume of n still opens a line, so a text ending in a line feed gets an empty last line.
    // Only n + 1, passed at the end of the text, opens none.
    if (resume <= n)
        startLine(resume, baseHeight);
}

// Superscript has a single face and wins over bold and italic. The character code is the index
// into the font's images; a code without an image falls back to image 164 where the font has that
// many, and otherwise gives null, which makes run pass over the character.
CImage* LineWalk::glyphFor(char32_t c) const
{
    if (c < 32)
        return nullptr;
    int32_t face = kFontStyleRegular;
    if (styles.superscript)
        face = kFontStyleSuperscript;
    else if (styles.bold && styles.italic)
        face = kFontStyleBoldItalic;
    else if (styles.bold)
        face = kFontStyleBold;
    else if (styles.italic)
        face = kFontStyleItalic;
    const CFont* font = w.faces[face];
    if (!font)
        return nullptr;
    if (c < char32_t(font->imageCount()))
        if (CImage* glyph = font->imageAt(int32_t(c)))
            return glyph;
    return font->imageCount() >= 165 ? font->imageAt(164) : nullptr;
}

void LineWalk::takeImageTag(const ImageTag& tag, CTextChar& item)
{
    if (!tag.paletteName.isEmpty()) {
        strListAdd(para.paletteNames, tag.paletteName);
        // Must follow the add: the index is that of the name just appended, and it refers to this
        // paragraph's list only.
        item.paletteIndex = para.paletteNames.count() - 1;
        item.isTintable = 0;
    }
    const CImageLayer* first = tag.image->layer(0);
    // The layer's size is in its own scale: a height of 40 in a layer of scale 2 comes to 20
    // pixels at display scale 1.
    const double imageHeight = first ? (first->extraHeight + first->height) * scale / first->scale : 0.0;
    // Only an image taller than everything so far raises the line. With an image of 40, a font
    // height of 16 and an ascent of 12, the offset becomes 20 + 8 - 12 = 16.
    if (imageHeight > lineHeight) {
        imageOffsetY = imageHeight * 0.5 + w.fontHeight * 0.5 - w.fontAscent;
        lineHeight = imageHeight;
    }
    if (tag.isRule) {
        imageOffsetY = 0.0;
        isRuleLine = true;
    }
    item.image = tag.image;
    item.isGlyph = 0;
    // Centres the image on the height of a text line, so a taller image gets a shift below pad:
    // with a base height of 16 and an image of 40 it is pad - 12. On a rule line, images after the
    // rule sit at pad as well.
    item.shiftY = isRuleLine ? pad : pad + baseHeight * 0.5 - imageHeight * 0.5;
}

bool LineWalk::placeItem(CTextChar& item, bool isSpaceChar)
{
    // Worked example: the wrap width is 100, letters are 20 wide and spaces 10. In "aaa bbb" the
    // second b would reach 110, so the line is cut at item 3, the space. It keeps "aaa" with a
    // width of 61, and the walk resumes at position 4 to lay out both b's again.
    const double right = pen + item.advance;
    if (w.isTextWrapped && right > wrapWidth) {
        int32_t cut = -1;
        // An overflowing space is itself the break: it has not been appended yet, so nothing is
        // removed. A line without items is not broken, as that would leave it empty.
        if (isSpaceChar) {
            if (line->chars.count > 0)
                cut = line->chars.count;
        } else {
            // Stops before item 0, because cutting there would leave a line without items. When no
            // usable space is found the item is appended anyway, so a word wider than the line
            // sticks out instead of being split.
            for (int32_t k = line->chars.count - 1; k >= 1; --k)
                if (line->chars[k].isSpace) {
                    // A space without an item of its own (a font without
                    // one) is not where the line breaks: no text is lost.
                    if (line->chars[k].textPos == breakPos)
                        cut = k;
                    break;
                }
        }
        if (cut >= 0) {
            line->chars.count = cut;
            // The space at the break belongs to neither line. run has already counted it, and
            // counting it here would make the justified gaps too small.
            --spaces;
            // Puts back the height from before the space, so a tall image that moves to the next
            // line does not leave this one tall.
            lineHeight = breakHeight;
            imageOffsetY = breakImageOffsetY;
            // Resuming behind the space guarantees progress: breakPos lies on the current line, so
            // the next line starts further on in the text.
            finishLine(breakPos + 1, /*wrapped=*/true);
            return false;
        }
    }
    // With both colour styles open, C2 wins.
    item.colourIndex = styles.colour2 ? 2 : (styles.colour1 ? 1 : 0);
    item.isRule = isRuleLine ? 1 : 0;
    line->chars.append(item);
    pen = right;
    return true;
}

// Steps through the laid-out text one character or tag at a time. Style tags only change flags;
// [BR] and line feeds end the line; images and glyphs go to placeItem, which may send the walk
// back to an earlier position. The font metrics and the wrapper's settings must be up to date
// before it starts.
void LineWalk::run()
{
    const bool separator = para.text == CTextWrapper::kSeparatorText;
    if (n == 0) {
        // An empty paragraph still gets one line of normal height, so it takes up room and can be
        // found by lineAt.
        auto* empty = new CTextLine;
        empty->naturalHeight = baseHeight;
        empty->paragraphIndex = index;
        empty->x = lineX(0.0);
        para.lines.append(empty);
        return;
    }
    // A separator starts at height zero, so its line becomes as tall as the rule image and not at
    // least as tall as the text.
    startLine(0, separator ? 0.0 : baseHeight);
    int32_t p = 0;
    while (p <= n) {
        if (p == n) {
            finishLine(n + 1, false);
            break;
        }
        const char32_t c = s.charAt(p);
        // The state is saved before the space is laid out, so breakWidth does not include the
        // space itself. It is done even if the font has no glyph for the space; placeItem checks
        // for that case.
        if (c == ' ') {
            ++spaces;
            breakPos = p;
            breakHeight = lineHeight;
            breakImageOffsetY = imageOffsetY;
            breakWidth = pen + (lastStepMadeItem ? 1.0 : 0.0);
        }
        int32_t next = p + 1;
        CTextChar item;
        CImage* image = nullptr;
        if (c == '[') {
            const int32_t close = strFindChar(s, ']', p + 1);
            // A bracket that is never closed, or whose name is unknown, falls through and is drawn
            // as a plain "[", and the walk goes on with the next character.
            if (close > p) {
                if (applyStyleTag(s, p + 1, close, styles)) {
                    lastStepMadeItem = false;
                    p = close + 1;
                    continue;
                }
                if (rangeIs(s, p + 1, close, "BR")) {
                    finishLine(close + 1, false);
                    p = close + 1;
                    continue;
                }
                ImageTag tag;
                if (parseImageTag(s, p + 1, close, tag)) {
                    takeImageTag(tag, item);
                    image = tag.image;
                    next = close + 1;
                }
            }
        }
        if (c == '\n') {
            finishLine(p + 1, false);
            p = next;
            continue;
        }
        if (!image) {
            image = glyphFor(c);
            item.image = image;
            item.isGlyph = 1;
            // Both heights are rounded up to keep the shift on whole pixels: a base height of
            // 15.2, a descent of 3.1 and a pad of 2 give 2 + 16 - 4 = 14. Superscript is raised by
            // half the font height.
            item.shiftY = pad + std::ceil(baseHeight) - std::ceil(w.fontDescent) -
                (styles.superscript ? w.fontHeight * 0.5 : 0.0);
        }
        const CImageLayer* first = image ? image->layer(0) : nullptr;
        // Without an image layer there is nothing to measure or draw. The text is passed over
        // without an item, so the items of a line need not have consecutive text positions.
        if (!first) {
            lastStepMadeItem = false;
            p = next;
            continue;
        }
        if (item.isGlyph) {
            const double advance = first->advance * scale / first->scale;
            // The last glyph before a line break keeps its fraction rounded.
            const bool beforeBreak = p + 1 == n || s.charAt(p + 1) == '\n';
            // A scaled advance of 7.6 counts as 7 inside the line but as 8 at its end.
            item.advance = beforeBreak ? std::round(advance) : std::floor(advance);
            item.isSpace = c == ' ' ? 1 : 0;
        } else {
            // The rule adds nothing to the pen, and neither do images after it on the same line,
            // so the line's width does not grow with them.
            item.advance = isRuleLine ? 0.0 : std::trunc((first->extraWidth + first->width) * scale / first->scale);
        }
        item.textPos = p;
        if (!placeItem(item, item.isGlyph && c == ' ')) {
            // finishLine has already opened the next line; the current item is dropped and made
            // again when the walk reaches its character.
            p = resumeAt;
            continue;
        }
        lastStepMadeItem = true;
        p = next;
    }
    if (line) {
        delete line;
        line = nullptr;
    }
}

} // namespace

// Copies the stretches between style tags: "[B]Hi[/B] [x]" becomes "Hi [x]". from marks the start
// of the text not yet copied.
CString textWithoutStyleTags(const CString& text)
{
    // A tag ends at the first ']' after its '[', as the line walk reads it.
    CString out;
    TextStyles ignored;
    int32_t from = 0;
    for (int32_t at = strFindChar(text, '[', 0); at >= 0; at = strFindChar(text, '[', at + 1)) {
        const int32_t close = strFindChar(text, ']', at + 1);
        if (close < 0)
            break;
        // The search goes on just behind the rejected bracket, so in "[[B]" the name "[B" is
        // refused but the tag inside it is still found, leaving "[".
        if (!applyStyleTag(text, at + 1, close, ignored))
            continue;
        strAppendSubstring(out, text, from, at - from);
        from = close + 1;
        at = close;
    }
    strAppendSubstring(out, text, from, -1);
    return out;
}

// ---------------------------------------------------------------- paragraphs

CTextParagraph::~CTextParagraph()
{
    freeLines();
}

// Other lines' prev and next and the wrapper's lineMap may still point at the deleted lines.
// Whoever calls this on a paragraph in use must have placeLines run before those are read again,
// as parseMarkup does through linesDirty.
void CTextParagraph::freeLines()
{
    for (CTextLine* l : lines)
        delete l;
    lines.count = 0;
}

CTextWrapper::CTextWrapper(CTextWrapperOwner* textOwner) : owner(textOwner) { }

CTextWrapper::~CTextWrapper()
{
    for (CTextParagraph* p : paragraphs)
        delete p;
    paragraphs.count = 0;
    clearUndoHistory(0);
}

// The reference for a valid index lasts only until that paragraph is removed.
const CTextParagraph& CTextWrapper::paragraphAt(int32_t index) const
{
    return index >= 0 && index < paragraphs.count ? *paragraphs[index] : nullParagraph;
}

bool CTextWrapper::isSeparator(int32_t index) const
{
    return index >= 0 && index < paragraphs.count && paragraphs[index]->text == kSeparatorText;
}

void CTextWrapper::markDirty(int32_t index)
{
    // Repeated and out-of-range indexes are harmless here, since parseMarkup checks the range and
    // laying out twice gives the same lines.
    dirtyParagraphs.append(index);
}

void CTextWrapper::renumberLines(int32_t from)
{
    for (int32_t i = std::max(from, 0); i < paragraphs.count; ++i)
        for (CTextLine* l : paragraphs[i]->lines)
            l->paragraphIndex = i;
}

int32_t CTextWrapper::addParagraph(const CString& text)
{
    paragraphs.append(new CTextParagraph);
    setParagraphText(paragraphs.count - 1, text);
    return paragraphs.count - 1;
}

void CTextWrapper::insertParagraph(int32_t index, const CString& text)
{
    setParagraphText(openParagraphs(index, 1), text);
}

void CTextWrapper::insertParagraphs(int32_t index, const CStringList& texts, int32_t first)
{
    const int32_t count = texts.count() - first;
    if (count <= 0)
        return;
    // The clamped index must be taken over: with 3 paragraphs and an index of 9, the new ones are
    // at 3, and texts written to 9 would be ignored.
    index = openParagraphs(index, count);
    for (int32_t k = 0; k < count; ++k)
        setParagraphText(index + k, texts[first + k]);
}

int32_t CTextWrapper::openParagraphs(int32_t index, int32_t count)
{
    index = std::clamp(index, 0, paragraphs.count);
    const int32_t end = paragraphs.count + count;
    if (paragraphs.capacity < end)
        paragraphs.resize(std::max(end, inlineArrayGrownCapacity(paragraphs.capacity)));
    // Runs from the end down so that no pointer is overwritten before it has moved. With 3
    // paragraphs, index 1 and count 2, slot 4 takes 2 and slot 3 takes 1, and slots 1 and 2 are
    // then filled with new paragraphs.
    for (int32_t i = end - 1; i >= index + count; --i)
        paragraphs[i] = paragraphs[i - count];
    paragraphs.count = end;
    for (int32_t k = 0; k < count; ++k)
        paragraphs[index + k] = new CTextParagraph;
    renumberLines(index + count);
    linesDirty = true;
    return index;
}

void CTextWrapper::setParagraphText(int32_t index, const CString& text)
{
    if (index < 0 || index >= paragraphs.count)
        return;
    CTextParagraph& p = *paragraphs[index];
    p.isUnavailable = false;
    p.sourceText = text;
    if (strStartsWith(text, kUnavailablePrefix)) {
        p.isUnavailable = true;
        // 5 is the length of kUnavailablePrefix; the two must change together.
        p.text = strConstructSubstring(text, 5, -1);
    } else {
        p.text = text;
    }
    // The limit applies after the prefix is gone: with a limit of 4, "[N/A]Closed" is shown as
    // "Clos". sourceText keeps the whole text.
    if (maxParagraphLength > 0 && p.text.length() > maxParagraphLength)
        p.text = strConstructSubstring(p.text, 0, maxParagraphLength);
    markDirty(index);
}

bool CTextWrapper::updateParagraphText(int32_t index, const CString& text)
{
    if (index < 0 || index >= paragraphs.count || paragraphs[index]->text == text)
        return false;
    setParagraphText(index, text);
    return true;
}

void CTextWrapper::removeParagraph(int32_t index)
{
    removeParagraphs(index, 1);
}

void CTextWrapper::removeParagraphs(int32_t first, int32_t count)
{
    if (first < 0 || count <= 0 || first >= paragraphs.count)
        return;
    count = std::min(count, paragraphs.count - first);
    for (int32_t i = first; i < first + count; ++i)
        delete paragraphs[i];
    for (int32_t i = first + count; i < paragraphs.count; ++i)
        paragraphs[i - count] = paragraphs[i];
    paragraphs.count -= count;
    renumberLines(first);
    // lineMap and the links of the neighbouring lines still point at the deleted ones until
    // placeLines rebuilds them.
    linesDirty = true;
}

void CTextWrapper::clear()
{
    for (CTextParagraph* p : paragraphs)
        delete p;
    paragraphs.count = 0;
    dirtyParagraphs.count = 0;
    linesDirty = true;
    reparseAll = true;
}

// ---------------------------------------------------------------- settings

ErrorChain* CTextWrapper::setFontObject(const CFontObject* fontObject)
{
    if (!fontObject)
        return DAX_NEW_ERROR("@daxstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.");
    for (int32_t style = 0; style < kFaceCount; ++style) {
        const CFont* face = fontObject->font(style);
        // A missing style borrows the regular face. If that is missing too the entry stays null,
        // and glyphFor then finds no glyph.
        if (!face)
            face = fontObject->font(kFontStyleRegular);
        if (face != faces[style]) {
            faces[style] = face;
            reparseAll = true;
        }
    }
    return nullptr;
}

void CTextWrapper::setTextWrapped(bool wrapped)
{
    if (wrapped != isTextWrapped) {
        isTextWrapped = wrapped;
        reparseAll = true;
    }
}

void CTextWrapper::setTextAlignment(TextAlignment alignment)
{
    if (alignment != textAlignment) {
        textAlignment = alignment;
        reparseAll = true;
    }
}

void CTextWrapper::setVerticalAlignment(TextAlignmentV alignment)
{
    if (alignment != verticalAlignment) {
        verticalAlignment = alignment;
        reparseAll = true;
    }
}

void CTextWrapper::setViewWidth(double width)
{
    if (!viewValuesEqual(width, viewWidth)) {
        viewWidth = width;
        reparseAll = true;
    }
}

void CTextWrapper::setLineHeightModifier(double modifier)
{
    if (!viewValuesEqual(modifier, lineHeightModifier)) {
        lineHeightModifier = modifier;
        linesDirty = true;
    }
}

void CTextWrapper::setParagraphSpacing(double spacing)
{
    if (!viewValuesEqual(spacing, paragraphSpacing)) {
        paragraphSpacing = spacing;
        // Spacing lies between paragraphs and changes nothing inside a line, so stacking the lines
        // again is enough.
        linesDirty = true;
    }
}

void CTextWrapper::setAvailableHeight(double height)
{
    if (!viewValuesEqual(height, availableHeight)) {
        availableHeight = height;
        // Text at the top does not depend on this height, and a later switch to centre asks for a
        // new layout itself.
        if (verticalAlignment == TextAlignmentV::centre)
            reparseAll = true;
    }
}

// ---------------------------------------------------------------- layout

double CTextWrapper::ownerScale() const
{
    return owner ? owner->textLayoutScale() : 1.0;
}

void CTextWrapper::parseMarkup(int32_t index)
{
    if (index < 0 || index >= paragraphs.count)
        return;
    CTextParagraph& para = *paragraphs[index];
    const double scale = ownerScale();
    strListClear(para.paletteNames);
    para.freeLines();
    linesDirty = true;
    const double wrapWidth = viewWidth - margins[0] - margins[1];
    // With no room to wrap in, the paragraph is left without lines, so code reading lines must
    // allow for an empty list. A later change of the view width lays it out again.
    if (isTextWrapped && wrapWidth < 1.0)
        return;
    CString shown;
    const CString* laidOut = &para.text;
    if (isPassword || index == activeParagraph) {
        laidOutText(*this, index, para.text, shown);
        laidOut = &shown;
    }
    LineWalk(*this, para, index, *laidOut, scale, wrapWidth).run();
}

void CTextWrapper::placeLines(double scale)
{
    linesDirty = false;
    layoutScale = scale;
    lineMap.count = 0;
    textWidth = 0.0;
    double y = 0.0;
    const double pad2 = 2.0 * std::round(lineHeightModifier * 0.5 * scale);
    CTextLine* previous = nullptr;
    for (int32_t i = 0; i < paragraphs.count; ++i) {
        CTextParagraph& p = *paragraphs[i];
        p.startY = y;
        p.height = 0.0;
        if (i > 0)
            y += paragraphSpacing * scale;
        for (CTextLine* l : p.lines) {
            const double g = l->naturalHeight + pad2;
            l->height = std::ceil(g);
            // The height is rounded up and the surplus is shared above and below: a natural height
            // of 15.2 with a pad2 of 4 gives 19.2, so the line is 20 high and starts 0.4 below its
            // slot's key.
            l->startY = y + (std::ceil(g) - g) * 0.5;
            l->prev = previous;
            l->next = nullptr;
            if (previous)
                previous->next = l;
            previous = l;
            // A line with the key of the one before (a line of no height
            // before it) takes its place in the map.
            if (lineMap.count > 0 && lineMap[lineMap.count - 1].key == y)
                lineMap[lineMap.count - 1].line = l;
            else
                lineMap.append(CTextLineSlot {y, l});
            y += l->height;
            p.height += l->height;
            textWidth = std::max(textWidth, l->width);
        }
    }
    // Without any line the text still reports the height of one line of the font.
    textHeight = previous ? y : fontAscent + fontDescent;
    if (verticalAlignment != TextAlignmentV::centre || paragraphs.count == 0)
        return;
    // Negative when the text is taller than the room: 100 available for 140 gives -20, so the
    // first lines start above zero. The map's keys move by the same amount and stay in order.
    const double offset = (availableHeight - textHeight) * 0.5;
    for (CTextParagraph* p : paragraphs) {
        p->startY += offset;
        for (CTextLine* l : p->lines)
            l->startY += offset;
    }
    for (CTextLineSlot& slot : lineMap)
        slot.key += offset;
}

void CTextWrapper::updateLayout()
{
    // The new paragraph is marked by setParagraphText, so the early return below is not taken and
    // it is laid out in this same call.
    while (paragraphs.count == 0 && !allowNoParagraphs)
        addParagraph(CString());
    // The owner's scale is asked for on each call and compared with the one last laid out, so a
    // change of scale needs no notice to the wrapper.
    const double scale = ownerScale();
    const bool scaleChanged = !viewValuesEqual(scale, layoutScale);
    if (!scaleChanged && !reparseAll && !linesDirty && dirtyParagraphs.count == 0)
        return;
    const CFont* regular = faces[kFontStyleRegular];
    // Without a regular face reparseAll stays set, so the full pass is made up for once a font has
    // arrived. The metrics come before the loop because the line walk reads them.
    if ((reparseAll || scaleChanged) && regular) {
        reparseAll = false;
        fontAscent = regular->ascent * scale * 0.9998;
        fontDescent = regular->descent * scale;
        fontHeight = regular->height * scale;
        for (int32_t i = 0; i < paragraphs.count; ++i)
            parseMarkup(i);
    } else {
        // The list may name a paragraph twice, or one that is gone.
        for (int32_t k = 0; k < dirtyParagraphs.count; ++k)
            parseMarkup(dirtyParagraphs[k]);
    }
    dirtyParagraphs.count = 0;
    // The scale test matters when there are no paragraphs: parseMarkup then sets nothing, yet
    // placeLines must still record the new scale.
    if (linesDirty || scaleChanged)
        placeLines(scale);
}

void CTextWrapper::getTextSize(double& width, double& height)
{
    updateLayout();
    width = textWidth;
    height = textHeight;
}

CTextLine* CTextWrapper::lineAt(bool anyParagraph, double y)
{
    updateLayout();
    if (lineMap.count == 0)
        return nullptr;
    CTextLine* found = nullptr;
    if (lineMap.count == 1) {
        CTextLine* only = lineMap[0].line;
        // A lone line is also found for heights above it, but not for heights below its bottom.
        return y < only->startY + only->height ? only : nullptr;
    }
    if (y < 0.0 && !viewValuesEqual(y, 0.0))
        return nullptr;
    // The slot with the greatest key at or below y; the first slot when y
    // lies above every key.
    int32_t lo = 0, hi = lineMap.count - 1, at = 0;
    // With keys 0, 20 and 40 and y = 25, slot 1 fits and is remembered, slot 2 is too high, and
    // the search ends with at = 1.
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (lineMap[mid].key <= y) {
            at = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    CTextLine* l = lineMap[at].line;
    // The slot found may end before y, as in the spacing between two paragraphs; such a height
    // belongs to no line.
    if (l->startY <= y && y < l->startY + l->height)
        found = l;
    if (found && !anyParagraph && isSeparator(found->paragraphIndex))
        return nullptr;
    return found;
}

// A height where no line is found counts as unavailable, so callers need no separate test for it.
bool CTextWrapper::isUnavailableAt(double y)
{
    CTextLine* l = lineAt(false, y);
    return !l || paragraphAt(l->paragraphIndex).isUnavailable;
}

CTextLine* CTextWrapper::firstLine()
{
    updateLayout();
    for (CTextParagraph* p : paragraphs)
        if (p->lines.count > 0)
            return p->lines[0];
    return nullptr;
}

CTextLine* CTextWrapper::lastLine()
{
    updateLayout();
    for (int32_t i = paragraphs.count - 1; i >= 0; --i)
        if (paragraphs[i]->lines.count > 0)
            return paragraphs[i]->lines[paragraphs[i]->lines.count - 1];
    return nullptr;
}

// ---------------------------------------------------------------- paragraph states

void CTextWrapper::setActiveParagraph(int32_t index)
{
    if (index == activeParagraph)
        return;
    auto listed = [this](int32_t i) {
        for (int32_t d : dirtyParagraphs)
            if (d == i)
                return true;
        return false;
    };
    // Only the active paragraph is laid out with the prefix, so the old one must lose it and the
    // new one gain it. Either index may be -1, which the layout ignores.
    if (!listed(activeParagraph))
        markDirty(activeParagraph);
    activeParagraph = index;
    if (!listed(index))
        markDirty(index);
    if (owner)
        owner->queueTextRelayout();
}

bool CTextWrapper::setSelectedParagraph(int32_t index)
{
    updateLayout();
    // An unavailable paragraph cannot be selected: the current selection stays, unless it has
    // become unavailable itself, in which case it is dropped to -1.
    if (paragraphAt(index).isUnavailable)
        index = paragraphAt(selectedParagraph).isUnavailable ? -1 : selectedParagraph;
    if (!isParagraphSelectable || index == selectedParagraph)
        return false;
    repaintBand(selectedParagraph);
    selectedParagraph = index;
    repaintBand(index);
    return true;
}

void CTextWrapper::repaintParagraph(int32_t index)
{
    repaintBand(index);
}

ViewRect CTextWrapper::paragraphBand(int32_t index) const
{
    const CTextParagraph& p = paragraphAt(index);
    // The paragraph spacing lies above the first line: the band reaches down
    // to the last line's bottom, so a repaint covers every line.
    double bottom = p.startY + p.height;
    if (p.lines.count > 0) {
        const CTextLine& last = *p.lines[p.lines.count - 1];
        bottom = std::max(bottom, last.startY + last.height);
    }
    return ViewRect {-4.0, p.startY, viewWidth + 8.0, bottom - p.startY + 1.0};
}

void CTextWrapper::repaintRect(const ViewRect& rect)
{
    if (owner)
        owner->repaintTextRect(rect);
}

void CTextWrapper::repaintBand(int32_t index)
{
    updateLayout();
    repaintRect(paragraphBand(index));
}

// ---------------------------------------------------------------- dump

namespace {

CString hundredths(double v)
{
    // Halves round away from zero: 0.125 becomes 13 hundredths and -0.125 becomes -13.
    return strFromFixedPoint(roundHalfAwayToInt64(v * 100.0), 2);
}

CString indexText(int32_t i)
{
    return strConstructFromInt(i);
}

} // namespace

void CTextWrapper::dump(CStringList& list)
{
    if (!faces[kFontStyleRegular])
        return;
    const CFont& regular = *faces[kFontStyleRegular];
    const double scale = ownerScale();
    // These three lines repeat the metric formulas of updateLayout and must be changed along with
    // them.
    strListAdd(list, "FontAscent " + hundredths(regular.ascent * scale * 0.9998));
    strListAdd(list, "FontDescent " + hundredths(regular.descent * scale));
    strListAdd(list, "FontHeight " + hundredths(regular.height * scale));
    strListAdd(list,
        "LineHeightModifier " + hundredths(std::round(lineHeightModifier * 0.5 * scale) * 2.0) + " (original " +
            hundredths(lineHeightModifier) + ", winscale " + hundredths(scale) + ")");
    updateLayout();
    strListAdd(list, "TextSize " + hundredths(textWidth) + " x " + hundredths(textHeight));
    strListAdd(list, "AvailableHeight " + hundredths(availableHeight));
    const double alignOffset = verticalAlignment == TextAlignmentV::top ? 0.0 : (availableHeight - textHeight) * 0.5;
    strListAdd(list, "AlignOffsetY " + hundredths(alignOffset));
    for (int32_t i = 0; i < paragraphs.count; ++i) {
        const CString para = "Paragraph[" + indexText(i) + "]";
        strListAdd(list, para + ".StartY " + hundredths(paragraphs[i]->startY));
        for (int32_t j = 0; j < paragraphs[i]->lines.count; ++j) {
            const CTextLine& l = *paragraphs[i]->lines[j];
            const CString ln = para + ".Line[" + indexText(j) + "]";
            strListAdd(list, ln + ".StartY " + hundredths(l.startY));
            strListAdd(list, ln + ".Height " + hundredths(l.height));
            for (int32_t k = 0; k < l.chars.count; ++k)
                strListAdd(list, ln + ".Char[" + indexText(k) + "].ShiftY " + hundredths(l.chars[k].shiftY));
        }
    }
}

} // namespace dax
