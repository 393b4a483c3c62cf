/*
 * Turns a view's colour and slot names into pointers to palette colours, with one row of entries
 * per colour state. Setters change the names and set isDirty; getColor and getSlotColor first call
 * update, which resolves both lists when the table is dirty or the root table's palette was
 * replaced, and then index the result. The const lookups skip update, so they rely on an earlier
 * one. Colour slot objects write their slot name into the parent view's table from init.
 */
#include "UI/View/ViewColorTable.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Platform/MainLoop.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/View/View.h"

namespace dax {

CViewColorTable::CViewColorTable()
    : baseName("Panel"), disabledColorName("Disabled"), disabledTextColorName("DisabledText")
{
    // Each list starts with one entry. Without a colour state resolveList would have no rows and
    // resolve nothing, and currentColorState 0 would select no state.
    strListAddNew(colorNames);
    strListAddNew(slotNames);
    strListAddNew(colorStates);
}

void CViewColorTable::reserveEntries(int32_t entryCount)
{
    if (resolvedColors.capacity < entryCount)
        resolvedColors.resize(entryCount);
    if (resolvedSlotColors.capacity < entryCount)
        resolvedSlotColors.resize(entryCount);
}

// A leading "/" drops the base name but not the state: "/Text" in state "Active" gives
// "Text_Active". The palette must be set, which update checks before it resolves.
CColor* CViewColorTable::lookup(const CString& name, const CString& state)
{
    CString key;
    if (!name.isEmpty() && name.charAt(0) == '/') {
        key = strConstructSubstring(name, 1, name.length() - 1);
    } else {
        key = baseName;
        key += name;
    }
    if (!state.isEmpty()) {
        key += "_";
        key += state;
    }
    return palette->findColor(key, gradientPhase);
}

void CViewColorTable::resolveList(const CStringList& names, CInlineArray<CColor*>& out, bool useRaw)
{
    const int32_t nameCount = names.count();
    const int32_t total = nameCount * colorStates.count();
    if (out.capacity < total)
        out.resize(total);
    for (int32_t i = out.count; i < total; ++i)
        out.items[i] = nullptr;
    out.count = total;
    // Rows are states and columns are names: with 3 names, name 1 of state 1 is entry 1 x 3 + 1 =
    // 4. One more name widens the rows and moves the entries, so the list is resolved as a whole.
    for (int32_t s = 0; s < colorStates.count(); ++s)
        for (int32_t n = 0; n < nameCount; ++n) {
            CColor*& entry = out[s * nameCount + n];
            // Raw colours are held per name, not per state, so the same one fills its column in
            // each state; a "RAW" name without one gives null. For slots useRaw is false, and
            // "RAW" is looked up like other names.
            if (useRaw && names[n] == "RAW")
                entry = n < rawColors.count ? rawColors[n] : nullptr;
            else
                entry = lookup(names[n], colorStates[s]);
        }
}

void CViewColorTable::update()
{
    if (!rootTable) {
        writeLogLine("RootColors IS NULL", true);
        return;
    }
    // The time records changes to this table's own settings; a replaced palette alone does not
    // move it.
    if (isDirty)
        updateTime = platform::mainLoop().secondsSinceStart();
    if (!isDirty && palette == rootTable->palette)
        return;
    // Cleared before the palette check so that a missing palette is not logged by each getter: the
    // next update finds null equal to null and returns, until the root table has a palette or a
    // setter marks this table dirty.
    isDirty = false;
    palette = rootTable->palette;
    if (!palette) {
        writeLogLine("PALETTE IS NULL", true);
        return;
    }
    resolveList(colorNames, resolvedColors, /*useRaw=*/true);
    resolveList(slotNames, resolvedSlotColors, /*useRaw=*/false);
    // The disabled colours take neither base name nor state, and their phase is fixed at 0, so the
    // gradient animation does not move them.
    resolvedDisabledColor = palette->findColor(disabledColorName, 0.0);
    resolvedDisabledTextColor = palette->findColor(disabledTextColorName, 0.0);
}

CColor* CViewColorTable::defaultColor()
{
    return palette ? &palette->defaultColor : nullptr;
}

namespace {

enum class EntryLookup { kFound, kNothingResolved, kWrongIndex };

// Entry state x count + index of a resolved array: an index past the names
// reads the next state's row, as code that walks the whole table expects;
// only an entry outside the array is wrong.
EntryLookup resolvedEntry(
    const CInlineArray<CColor*>& resolved, int32_t nameCount, int32_t state, int32_t index, CColor*& out)
{
    // Widened before the multiplication so that a large state cannot overflow. With 3 names and 2
    // states, state 0 and index 4 read entry 4, which is name 1 of state 1.
    const int64_t entry = int64_t(state) * nameCount + index;
    if (entry >= 0 && entry < resolved.count) {
        out = resolved[int32_t(entry)];
        return EntryLookup::kFound;
    }
    // Nothing resolved yet (no palette): the update logged it.
    const bool named = index >= 0 && index < nameCount;
    return resolved.count == 0 && named ? EntryLookup::kNothingResolved : EntryLookup::kWrongIndex;
}

} // namespace

CColor* CViewColorTable::getColor(int32_t index)
{
    update();
    CColor* color = nullptr;
    // A found entry may itself be null, as for a "RAW" name without a colour; only a failed lookup
    // falls back to the default colour.
    switch (resolvedEntry(resolvedColors, colorNames.count(), currentColorState, index, color)) {
    case EntryLookup::kFound:
        return color;
    case EntryLookup::kWrongIndex:
        writeLogLineF("WRONG COLOR INDEX %i", int(index));
        break;
    case EntryLookup::kNothingResolved:
        break;
    }
    return defaultColor();
}

CColor* CViewColorTable::getSlotColor(int32_t index)
{
    update();
    CColor* color = nullptr;
    switch (resolvedEntry(resolvedSlotColors, slotNames.count(), currentColorState, index, color)) {
    case EntryLookup::kFound:
        return color;
    case EntryLookup::kWrongIndex:
        writeLogLineF(
            "WRONG SLOT INDEX %i (state %i) // %p", int(index), int(currentColorState), static_cast<void*>(this));
        break;
    case EntryLookup::kNothingResolved:
        break;
    }
    return defaultColor();
}

CColor* CViewColorTable::colorIn(int32_t state, int32_t index) const
{
    const int32_t entry = state * colorNames.count() + index;
    // Stricter than getColor: index 4 of 3 names gives the default colour, not an entry of the
    // next row. The test against the resolved count also catches a state added since the last
    // update.
    if (index < 0 || index >= colorNames.count() || entry < 0 || entry >= resolvedColors.count)
        return palette ? &palette->defaultColor : nullptr;
    return resolvedColors[entry];
}

CColor* CViewColorTable::slotColorIn(int32_t state, int32_t slot) const
{
    const int32_t entry = state * slotNames.count() + slot;
    if (slot < 0 || slot >= slotNames.count() || entry < 0 || entry >= resolvedSlotColors.count)
        return palette ? &palette->defaultColor : nullptr;
    return resolvedSlotColors[entry];
}

void CViewColorTable::release()
{
    if (--refCount <= 0)
        delete this;
}

namespace {

// Grows the list to index + 1 entries and sets the name; true on a change.
bool setListName(CStringList& list, int32_t index, const CString& name)
{
    bool changed = false;
    if (index >= list.count()) {
        strListResize(list, index + 1);
        changed = true;
    }
    if (!(list[index] == name)) {
        list[index] = name;
        changed = true;
    }
    return changed;
}

} // namespace

void CViewColorTable::setColorName(int32_t index, const CString& name)
{
    if (index >= 0 && setListName(colorNames, index, name))
        isDirty = true;
}

void CViewColorTable::setRawColor(int32_t index, CColor* color)
{
    if (index < 0)
        return;
    setListName(colorNames, index, CString("RAW"));
    if (rawColors.count <= index)
        rawColors.setCount(index + 1, nullptr);
    rawColors[index] = color;
    // Marked even when the name was "RAW" already, because the colour behind it may be a different
    // one.
    isDirty = true;
}

void CViewColorTable::setSlotName(int32_t index, const CString& name)
{
    if (index >= 0 && setListName(slotNames, index, name))
        isDirty = true;
}

void CViewColorTable::setBaseName(const CString& name)
{
    if (!(baseName == name)) {
        baseName = name;
        isDirty = true;
    }
}

void CViewColorTable::setGradientPhase(double phase)
{
    if (phase != gradientPhase) {
        gradientPhase = phase;
        isDirty = true;
    }
}

int32_t CViewColorTable::addColorState(const CString& state)
{
    // Every frame asks for each view's states: lengths first, so most
    // entries are passed over without a text compare.
    for (int32_t i = 0; i < colorStates.count(); ++i) {
        const CString& known = colorStates[i];
        if (known.length() == state.length() && known == state)
            return i;
    }
    // Appended at the end, so the indexes handed out earlier, and currentColorState with them,
    // still name the same states.
    strListAdd(colorStates, state);
    isDirty = true;
    return colorStates.count() - 1;
}

void CViewColorTable::selectColorState(const CString& state)
{
    currentColorState = addColorState(state);
}

// ---------------------------------------------------------------- colour slot

ErrorChain* CViewColorSlot::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    parentView = dynamic_cast<CView*>(parent);
    CViewColorTable* table = parentView ? parentView->colorTable : nullptr;
    if (!table) {
        // A view without a table is refused as well. The pointer is cleared so that a failed slot
        // keeps no parent view.
        parentView = nullptr;
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
    }
    // A negative index names no slot: refused, and nothing is written.
    const int32_t index = getAttrInt("slot-index");
    if (index < 0)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CViewColorSlot_init_NegativeIndex Invalid slot index %1.", strConstructFromInt(index));
    CString name = getAttrBool("is-color-abs-path") ? CString("/") : CString();
    name += getAttrString("color");
    table->setSlotName(index, name);
    return nullptr;
}

} // namespace dax
