#pragma once
// CDynamicPalette ("ui:dynamic-palette", "ui.palette"): the one object views
// take their colours from. Its children are the theme's named colours
// (CDynamicColor) and a few helpers: "cmods" (values the colours refer to),
// the ui-param "ui-param-palette" bound to the plug-in parameter that holds
// the user's palette, the value list named by "color-list", and
// "group-title" headings.
//
// The palette
// - owns one CDynamicColorData record per colour name and finds colours by
//   name (findColor); a colour also answers to its hover name ("Panel" to
//   "Panel_Hover", "Button_Active" to "Button_ActiveHover");
// - applies the palette data (every editable colour's values) whenever the
//   parameter changes, raising "dynamic-palette-updated" (views rebuild
//   their colour tables, the style follows) and then
//   "palette-updated-from-param"; an edit of a colour writes all editable
//   colours back into the parameter as one undo step;
// - fills the colour list of the palette editor;
// - keeps the computed ramps in the product's application-data item
//   "ui-palette-cache", read at init and written at detach when a record
//   changed, so an unchanged colour is not computed again.
//
// Palette data (little-endian): u32 version 1; records of name (u32 byte
// count and UTF-8 bytes), brightness, contrast, opacity (f64), tone, tone2,
// tone3 (i32); the empty name ends them. The cache: u32 version 2, u32
// count, then count times a name and a stored CDynamicColorData.
//
// Colours may also be set in code (defineColor, defineColorPosition; tests
// and benchmarks); findColor looks them up after the theme's colours, and
// colorsChanged tells the views.
//
// Ownership: the palette owns the records and the colours set in code; the
// colour objects are its descendants in the tree and only registered here.
// Threads: the user-interface thread; render threads read ramps that it
// filled before the frame.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"
#include "Other/Color.h"
#include "UI/Params/UIParamUpdateHandler.h"

#include <cstdint>

namespace dax {

class CDynamicColor;
class CDynamicColorData;
class CUIParam;

// "%02x%02x%02x" of the tone's three bytes; empty for -1.
CString toneToHexText(int32_t tone);

// The values of one record of palette data.
struct PaletteRecordValues {
    double brightness = 0.0;
    double contrast = 0.0;
    double opacity = 0.0;
    int32_t tone = -1;
    int32_t tone2 = -1;
    int32_t tone3 = -1;
};

class CDynamicPalette : public CObject, public CUIParamUpdateHandler {
public:
    static constexpr uint32_t kPaletteDataVersion = 1;
    static constexpr uint32_t kCacheVersion = 2;
    // Record id of the cache item, "adat".
    static constexpr uint32_t kCacheRecordId = 0x74616461;

    CDynamicPalette() = default;
    ~CDynamicPalette() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void detachFromParent() override;
    ErrorChain* onUIParamUpdate(const UIParamUpdate& update) override;

    static void initClassInfo(CClassInfo& info) { CObject::initClassInfo(info); }

    // ---- colours ----
    // The ramp of a colour name (or hover name) at a gradient position 0..1;
    // a name the palette lacks logs "Color not found" and gives the grey
    // default colour. Never null.
    CColor* findColor(const CString& name, double position);
    // Whether findColor resolves the name (a colour, hover name or colour
    // set in code), without logging.
    bool hasColor(const CString& name) const;
    // The record of a name, replaced by a fresh one of that shape when it has
    // another gradient size or hover presence, unless a colour uses it.
    CDynamicColorData* getColorData(const CString& name, int32_t gradientSize, bool hoverable);
    void registerColor(CDynamicColor* color, const CString& name, const CString& hoverName);
    // Forgets the entries of name and hover name that lead to color.
    void unregisterColor(CDynamicColor* color, const CString& name, const CString& hoverName);
    // A record changed: the cache is dirty; once loaded and outside an
    // apply, the palette data goes into the parameter and the views follow.
    ErrorChain* onColorChanged();

    // ---- palette data ----
    ErrorChain* applyPaletteData();
    // Applies palette data (read whole first: damaged data is logged and
    // applied as data without records). No bytes: nothing happens.
    ErrorChain* applyPaletteBytes(const ByteBuffer& data);
    ErrorChain* storePaletteData();
    ErrorChain* writePaletteData(ByteBuffer& out) const;
    ErrorChain* fillColorList();

    // ---- cache ----
    // Reads the cache item; a damaged one is logged, its records dropped and
    // the cache marked dirty (the editor starts all the same).
    void readCache();
    void writeCache();
    // The cache content: read whole, then merged by name (a later record of
    // a name wins); a read error leaves the records as they were.
    ErrorChain* readCacheData(const ByteBuffer& block);
    // The cache content of every record in name order; a record that fails
    // to write (a colour never filled) is logged and left out.
    void writeCacheData(ByteBuffer& out) const;

    // ---- colours set in code ----
    CColor& defineColor(const CString& name);
    // Further positions of a colour set in code (position 0 is
    // defineColor's): positions 0..n-1 answer position p with
    // round(p x (n - 1)).
    CColor& defineColorPosition(const CString& name, int32_t position);
    // Raises "dynamic-palette-updated".
    ErrorChain* colorsChanged();

    // ---- readable text ----
    // The colour to draw text of colour text with over a body drawn in
    // entry bodyIndex of body: text itself when its full colour, laid over
    // the body at its opacity, reads there at minRatio or more; otherwise
    // the dark end (black) or the light end (white) of the palette, the one
    // that reads better on the body (one of them reads at 4.58:1 or more on
    // any body). So text whose colour the user's palette moved near its
    // body's lightness stays readable, and text that reads is left as it is.
    CColor* readableTextColor(CColor* text, const CColor& body, int32_t bodyIndex, double minRatio);

    // The bound palette parameter, or null while there is none usable.
    CUIParam* paletteParam() const;

    CStringKeyMap<CDynamicColorData*> colorDataByName; // owned
    CStringKeyMap<CDynamicColor*> colorsByName;
    CStringKeyMap<CDynamicColor*> colorsByHoverName;
    CColor defaultColor;
    CColor darkEnd; // black: entry 255, what text draws with
    CColor lightEnd; // white at entry 255
    bool isCacheDirty = false;
    int32_t paletteParamId = -1;
    bool isApplyingPaletteData = false;
    bool isLoaded = false;
    // The palette data this palette stored last, while its colours still
    // hold exactly those values (empty once a colour changed without a
    // store, or data was applied): the parameter bringing it back is this
    // palette's own write, and a store of the same bytes changes nothing.
    ByteBuffer lastStoredData;

    CStringKeyMap<CColor*> definedColors; // owned; position 0
    CStringKeyMap<CInlineArray<CColor*>> definedPositions; // owned; positions 1 and up at index - 1

private:
    CColor* findDefinedColor(const CString& name, double position) const;
    bool isRecordInUse(const CString& name, const CDynamicColorData* record) const;
    ErrorChain* applyRecords(const CStringList& names, const CInlineArray<PaletteRecordValues>& values);
    ErrorChain* restoreDefaults(CDynamicColor* color);
    void logInitTime(const char* step, uint64_t start) const;
};

} // namespace dax
