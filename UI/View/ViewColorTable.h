#pragma once
// CViewColorTable: the palette colours of one view (or of several views
// sharing it). A view names its colours relative to its base colour: with
// base "Button", colour name "Text" and colour state "Active" it draws with
// the palette colour "ButtonText_Active"; a name beginning with "/" is
// absolute. The table keeps the view's colour names, slot names and the
// colour states it has drawn in, and resolves every combination at once,
// lazily: changes only mark it dirty, the next getter resolves again, and
// so does a change of the window's palette (the root table's).
//
// CViewColorSlot (tag "ui:view-color-slot") is a child object that writes
// one slot name of its parent view's table from the definitions.
//
// Ownership: a view owns its table (a shared table belongs to the view that
// made it). Colours belong to the palette; the table only points at them.
// Threads: the user-interface thread changes and resolves; drawing reads.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"

namespace dax {

class CColor;
class CDynamicPalette;
class CView;

class CViewColorTable : public CDaxMemAllocator {
public:
    CViewColorTable();
    CViewColorTable(const CViewColorTable&) = delete;
    CViewColorTable& operator=(const CViewColorTable&) = delete;

    // Resolves every entry again when the table is dirty or the window's
    // palette changed.
    void update();
    // Room for that many resolved entries of either array.
    void reserveEntries(int32_t entryCount);
    // The colour of a colour name (or slot) in the current colour state;
    // an index outside the table logs and gives the palette's default
    // colour (null without a palette).
    CColor* getColor(int32_t index);
    CColor* getSlotColor(int32_t index);
    // Set by index; the list grows to the index when needed. A change marks
    // the table dirty.
    void setColorName(int32_t index, const CString& name);
    void setSlotName(int32_t index, const CString& name);
    // A colour of the caller's (not the palette's) for a colour name: the
    // name becomes "RAW" and the table marked changed. The caller keeps the
    // colour alive while the table may resolve it.
    void setRawColor(int32_t index, CColor* color);
    void setBaseName(const CString& name);
    void setGradientPhase(double phase);
    // The index of a colour state, added (table dirty) when missing.
    int32_t addColorState(const CString& state);
    // Adds the state when missing and makes it the current one.
    void selectColorState(const CString& state);
    // Read-only lookups in a given colour state, for drawing: the table was
    // resolved before the frame, so nothing is written. Out of range: the
    // palette's default colour (null without a palette), not logged.
    CColor* colorIn(int32_t state, int32_t index) const;
    CColor* slotColorIn(int32_t state, int32_t slot) const;

    // Views that share a table made with new each hold a reference; the
    // last release destroys it.
    void retain() { ++refCount; }
    void release();

    CString baseName;
    CStringList colorNames;
    CStringList slotNames;
    CStringList colorStates;
    int32_t currentColorState = 0;
    CString disabledColorName;
    CString disabledTextColorName;
    CInlineArray<CColor*> rawColors;
    CInlineArray<CColor*> resolvedColors; // state x colour names + name
    CInlineArray<CColor*> resolvedSlotColors; // state x slot names + slot
    CColor* resolvedDisabledColor = nullptr;
    CColor* resolvedDisabledTextColor = nullptr;
    CDynamicPalette* palette = nullptr;
    CViewColorTable* rootTable = nullptr;
    double gradientPhase = 0.0;
    bool isDirty = true;
    double updateTime = 0.0;
    int32_t refCount = 1;

private:
    CColor* lookup(const CString& name, const CString& state);
    void resolveList(const CStringList& names, CInlineArray<CColor*>& out, bool useRaw);
    CColor* defaultColor();
};

class CViewColorSlot : public CObject {
public:
    CViewColorSlot() = default;

    // Writes "color" (with a leading "/" for "is-color-abs-path") into slot
    // "slot-index" of the parent view's table.
    ErrorChain* init() override;

    static void initClassInfo(CClassInfo& info) { CObject::initClassInfo(info); }

    CView* parentView = nullptr;
};

} // namespace dax
