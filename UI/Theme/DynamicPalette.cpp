/*
 * Keeps the named colours of a theme, answers lookups for them and exchanges the editable ones
 * with a user-interface parameter. Colours fetch records and register their names here during
 * their own init; applyPaletteBytes then sets their attributes from a data block and computes
 * them. An edit comes back through onColorChanged, which stores a new block in the parameter and
 * notifies listeners. isLoaded and isApplyingPaletteData hold this back while colours are being
 * set up, and lastStoredData lets the palette recognise its own block when it returns. Colours
 * defined in code live in separate maps.
 */
#include "UI/Theme/DynamicPalette.h"

#include "Core/System/Log.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/App/Startup.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "Platform/Clock.h"
#include "UI/Lists/DynList.h"
#include "UI/Theme/DynamicColor.h"
#include "UI/Theme/DynamicColorData.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dax {

namespace {

// Two blocks of palette data with the same bytes (never two empty ones).
bool sameBytes(const ByteBuffer& a, const ByteBuffer& b)
{
    return a.size > 0 && a.size == b.size && std::memcmp(a.data, b.data, a.size) == 0;
}

// Keeps the first error of a walk that goes on after one; later ones are
// logged.
void keepFirstError(ErrorChain*& first, ErrorChain* e)
{
    // The error passes to this function: the caller must not use e again, as it is either kept in
    // first or freed.
    if (!e)
        return;
    if (!first) {
        first = e;
        return;
    }
    logAndFree(e);
}

// Reads palette data whole. A version other than 1 holds no records.
ErrorChain* parsePaletteData(const ByteBuffer& data, CStringList& names, CInlineArray<PaletteRecordValues>& values)
{
    CMemoryReader reader(data.data, int32_t(data.size));
    uint32_t version = 0;
    DAX_TRY(reader.read(&version, 4));
    // Such data is no error: the lists stay empty, so applyPaletteBytes returns every editable
    // colour to its defaults.
    if (version != CDynamicPalette::kPaletteDataVersion)
        return nullptr;
    for (;;) {
        CString name;
        DAX_TRY(reader.readString(name));
        if (name.isEmpty())
            return nullptr;
        PaletteRecordValues v;
        DAX_TRY(reader.read(&v.brightness, 8));
        DAX_TRY(reader.read(&v.contrast, 8));
        DAX_TRY(reader.read(&v.opacity, 8));
        DAX_TRY(reader.read(&v.tone, 4));
        DAX_TRY(reader.read(&v.tone2, 4));
        DAX_TRY(reader.read(&v.tone3, 4));
        // Both lists grow only after a whole record has been read, so names[i] and values[i]
        // belong together even when a later record fails.
        strListAdd(names, name);
        values.append(v);
    }
}

// Sets a colour's attribute only when its value changes: setting the same
// value again would compute nothing, but would still pass it on to every
// colour bound to this one.
ErrorChain* setColorValue(CDynamicColor* color, const char* name, double value)
{
    if (CAttrValue* current = attrMapFind(color->attributes, name))
        if (current->getDouble() == value)
            return nullptr;
    return color->setAttrDouble(CString(name), value, true);
}

ErrorChain* setColorTone(CDynamicColor* color, const CString& text)
{
    // The texts are compared, not the tones: "FF0000" in a definition differs from the lower-case
    // "ff0000" of toneToHexText and is set again, though both parse to the same number.
    if (color->getAttrString("tone") == text)
        return nullptr;
    return color->setAttribute(CString("tone"), text, true);
}

} // namespace

// The counterpart of parseTone: -1 gives the empty text that parseTone turns back into -1, and
// leading zeros are kept, so 0x000a13 gives "000a13".
CString toneToHexText(int32_t tone)
{
    if (tone == -1)
        return CString();
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", unsigned(tone >> 16) & 255u, unsigned(tone >> 8) & 255u,
        unsigned(tone) & 255u);
    return CString(text);
}

CDynamicPalette::~CDynamicPalette()
{
    for (auto* n = colorDataByName.first(); n; n = CStringKeyMap<CDynamicColorData*>::next(n))
        delete n->value;
    // Position 0 of a colour defined in code is in definedColors and the further ones are in
    // definedPositions, so no colour is deleted twice. The maps of registered colours own nothing
    // and are left alone.
    for (auto* n = definedColors.first(); n; n = CStringKeyMap<CColor*>::next(n))
        delete n->value;
    for (auto* n = definedPositions.first(); n; n = CStringKeyMap<CInlineArray<CColor*>>::next(n))
        for (CColor* c : n->value)
            delete c;
}

void CDynamicPalette::logInitTime(const char* step, uint64_t start) const
{
    const uint64_t now = platform::monotonicTicks();
    writeObjectLogLine(getFullName(), "Dynamic palette init time %s: %.4f s @ %.4f s", step, double(now - start) * 1e-9,
        double(now - appStartTime) * 1e-9);
}

// ---------------------------------------------------------------- lifecycle

ErrorChain* CDynamicPalette::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const uint64_t start = platform::monotonicTicks();
    isCacheDirty = false;
    isApplyingPaletteData = false;
    // This must come before the colours ask for records: getColorData keeps a record it finds
    // under the name if the shape fits, and makes one without tables otherwise.
    readCache();
    paletteParamId = registerUIParam(CString(".ui-param-palette"), true);
    logInitTime("1", start);
    defaultColor.setFromColor(0x45, 0x45, 0x45, 0.5, 1.0, 0.0);
    darkEnd.setLinear(0, 0, 0);
    lightEnd.setLinear(255, 255, 255);
    return nullptr;
}

ErrorChain* CDynamicPalette::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const uint64_t start = platform::monotonicTicks();
    // The children come first because applying data walks the registered names. isLoaded is still
    // false here, so the colours computed on the way neither store a block nor notify one by one.
    if (ErrorChain* e = applyPaletteData())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = fillColorList())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    logInitTime("2", start);
    isLoaded = true;
    return nullptr;
}

void CDynamicPalette::detachFromParent()
{
    writeCache();
    CObject::detachFromParent();
}

ErrorChain* CDynamicPalette::onUIParamUpdate(const UIParamUpdate& update)
{
    if (!isLoaded)
        return nullptr;
    if (update.id == paletteParamId)
        if (ErrorChain* e = applyPaletteData())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Updates of other parameters apply nothing but still notify, and so does the echo of the
    // palette's own store.
    if (ErrorChain* e = notifyListeners(CString("palette-updated-from-param"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- colours

CColor* CDynamicPalette::findColor(const CString& name, double position)
{
    CDynamicColor* color = nullptr;
    bool hover = false;
    // Plain names are tried before hover names, and both before colours defined in code, so a
    // registered name hides a code colour of the same name.
    if (auto* n = colorsByName.find(name)) {
        color = n->value;
    } else if (auto* h = colorsByHoverName.find(name)) {
        color = h->value;
        hover = true;
    }
    if (color) {
        // A colour that nothing has computed yet (no cached record of its
        // shape, no palette data applied) is computed now, so no ramp without
        // tables is ever drawn. Its inputs may equal a fresh record's; a value
        // that is not a number makes the fill happen all the same.
        CDynamicColor* owner = color->resolveAlias();
        if (owner->colorData && !owner->colorData->hasTables()) {
            owner->colorData->opacity = std::nan("");
            // fillRecord is used rather than updateColors, so a mere lookup neither stores palette
            // data nor notifies listeners. The cache flag, which onColorChanged would have set, is
            // therefore set here.
            owner->fillRecord();
            isCacheDirty = true;
        }
        return hover ? color->getHoverColor(position) : color->getGradientColor(position);
    }
    if (CColor* defined = findDefinedColor(name, position))
        return defined;
    writeObjectLogLine(getFullName(), "Color not found: '%s'", strConstructNarrowed(name).c_str());
    return &defaultColor;
}

CColor* CDynamicPalette::readableTextColor(CColor* text, const CColor& body, int32_t bodyIndex, double minRatio)
{
    const uint8_t* under = body.entries();
    const uint8_t* ink = text ? text->entries() : nullptr;
    // Without tables on both sides, or with an index outside the table, nothing can be measured
    // and text comes back as it is, null included.
    if (!under || !ink || bodyIndex < 0 || bodyIndex >= CColor::kEntryCount)
        return text;
    under += 4 * bodyIndex;
    ink += 4 * (CColor::kEntryCount - 1);
    const double bodyLuminance = colorRelativeLuminance(under[0], under[1], under[2]);
    const double a = std::clamp(text->opacity, 0.0, 1.0);
    // The text is measured as it looks over the body: a channel of 200 at opacity 0.5 over 100
    // counts as 150.
    auto drawn = [&](int32_t c) { return ink[c] * a + under[c] * (1.0 - a); };
    if (colorContrastRatio(colorRelativeLuminance(drawn(0), drawn(1), drawn(2)), bodyLuminance) >= minRatio)
        return text;
    // The end with the higher contrast wins, the dark one on a tie; it is returned even if it
    // misses minRatio too. Both belong to the palette.
    return colorContrastRatio(0.0, bodyLuminance) >= colorContrastRatio(1.0, bodyLuminance) ? &darkEnd : &lightEnd;
}

bool CDynamicPalette::hasColor(const CString& name) const
{
    return colorsByName.find(name) || colorsByHoverName.find(name) || definedColors.find(name);
}

bool CDynamicPalette::isRecordInUse(const CString& name, const CDynamicColorData* record) const
{
    const auto* n = colorsByName.find(name);
    // A record without a registered colour, such as one left in the map after unregisterColor,
    // counts as free, so getColorData may reuse or replace it.
    return n && n->value->colorData == record;
}

CDynamicColorData* CDynamicPalette::getColorData(const CString& name, int32_t gradientSize, bool hoverable)
{
    auto* node = colorDataByName.findOrInsert(name);
    CDynamicColorData* record = node->value;
    if (record && isRecordInUse(name, record)) {
        // Two colours under one name would fight over one record; the second
        // shares the first one's, which stays as it is.
        writeObjectLogLine(getFullName(), "Dynamic color '%s' is defined twice; the second shares the first's ramps.",
            strConstructNarrowed(name).c_str());
        return record;
    }
    // Both the step count and the presence of a hover colour must agree: a record with 5 steps and
    // hover is replaced when 5 steps without hover are wanted. One that fits keeps its inputs and
    // tables, so update refills it only if an input differs.
    if (!record || record->gradientSize() != gradientSize || (record->hoverColor != nullptr) != hoverable) {
        auto* fresh = new CDynamicColorData;
        fresh->reset(gradientSize, hoverable);
        delete record;
        node->value = fresh;
    }
    return node->value;
}

void CDynamicPalette::registerColor(CDynamicColor* color, const CString& name, const CString& hoverName)
{
    colorsByName.findOrInsert(name)->value = color;
    if (!hoverName.isEmpty())
        colorsByHoverName.findOrInsert(hoverName)->value = color;
}

void CDynamicPalette::unregisterColor(CDynamicColor* color, const CString& name, const CString& hoverName)
{
    // Another colour may have taken the entry over since; it must then stay, or that colour could
    // no longer be found.
    if (auto* n = colorsByName.find(name); n && n->value == color)
        colorsByName.remove(n);
    if (auto* n = colorsByHoverName.find(hoverName); n && n->value == color)
        colorsByHoverName.remove(n);
}

ErrorChain* CDynamicPalette::onColorChanged()
{
    isCacheDirty = true;
    // The changed ramps are not stored in these states, so lastStoredData may no longer describe
    // the colours. Dropping it keeps the next block from the parameter from being taken for an
    // echo.
    if (isApplyingPaletteData || !isLoaded) {
        byteBufRelease(lastStoredData);
        return nullptr;
    }
    if (ErrorChain* e = storePaletteData())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = notifyListeners(CString("dynamic-palette-updated"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- palette data

CUIParam* CDynamicPalette::paletteParam() const
{
    if (!isRegistered || !isActive)
        return nullptr;
    return getRegisteredUIParam(paletteParamId);
}

ErrorChain* CDynamicPalette::applyPaletteData()
{
    CUIParam* param = paletteParam();
    if (!param)
        return nullptr;
    const CRawData data = param->getValueData(0, 0);
    // The echo of this palette's own store: its colours hold these values
    // already, and applying them again would only recompute nothing and
    // make every view rebuild its colours once more.
    if (sameBytes(data, lastStoredData))
        return nullptr;
    if (ErrorChain* e = applyPaletteBytes(data))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CDynamicPalette::applyPaletteBytes(const ByteBuffer& data)
{
    // A block of size 0 changes nothing, unlike a block without records, which sends every
    // editable colour back to its defaults.
    if (data.size == 0)
        return nullptr;
    byteBufRelease(lastStoredData);
    CStringList names;
    CInlineArray<PaletteRecordValues> values;
    if (ErrorChain* e = parsePaletteData(data, names, values)) {
        // Damaged data must not leave the palette half applied: it counts
        // as data without records, so every editable colour returns to its
        // defaults.
        e = createError(e, __FILE__, __LINE__, getFullName(),
            "@daxstr_CDynamicPalette_applyPaletteData_Damaged Damaged palette data; the colours return "
            "to their defaults.");
        logAndFree(e);
        strListClear(names);
        values.count = 0;
    }

    // While this is set, onColorChanged neither stores nor notifies; a single notification follows
    // at the end, even after errors.
    isApplyingPaletteData = true;
    // Every colour is made not ready before the first attribute is set, because setting one can
    // change the attributes of colours bound to it, which would otherwise compute with half the
    // data applied.
    for (auto* n = colorsByName.first(); n; n = CStringKeyMap<CDynamicColor*>::next(n)) {
        n->value->isReady = false;
        n->value->isInPaletteData = false;
    }
    ErrorChain* first = applyRecords(names, values);
    for (auto* n = colorsByName.first(); n; n = CStringKeyMap<CDynamicColor*>::next(n)) {
        CDynamicColor* color = n->value;
        if (color->isEditable() && !color->isInPaletteData)
            keepFirstError(first, restoreDefaults(color));
        // The order matters: defaults set on a colour that is not ready start no computation of
        // their own, and once it is ready, later edits reach the record through the attribute
        // callbacks.
        color->isReady = true;
        keepFirstError(first, color->updateColors());
    }
    isApplyingPaletteData = false;
    keepFirstError(first, notifyListeners(CString("dynamic-palette-updated"), false));
    if (first)
        return DAX_PASS_ERROR_OBJ(first, getFullName());
    return nullptr;
}

ErrorChain* CDynamicPalette::applyRecords(const CStringList& names, const CInlineArray<PaletteRecordValues>& values)
{
    ErrorChain* first = nullptr;
    for (int32_t i = 0; i < names.count(); ++i) {
        auto* n = colorsByName.find(names[i]);
        if (!n)
            continue;
        CDynamicColor* color = n->value;
        const PaletteRecordValues& v = values[i];
        // Set whatever the features are, which keeps restoreDefaults from overwriting the colour
        // afterwards. Values of features that are not editable are ignored, and tone2 and tone3
        // are not applied from the data.
        color->isInPaletteData = true;
        if (color->isEditBrightness)
            keepFirstError(first, setColorValue(color, "brightness", v.brightness));
        if (color->isEditContrast)
            keepFirstError(first, setColorValue(color, "contrast", v.contrast));
        if (color->isEditOpacity)
            keepFirstError(first, setColorValue(color, "opacity", v.opacity));
        if (color->isEditTone)
            keepFirstError(first, setColorTone(color, toneToHexText(v.tone)));
    }
    return first;
}

ErrorChain* CDynamicPalette::restoreDefaults(CDynamicColor* color)
{
    CDynamicColor* source = nullptr;
    // The source's current attributes are copied, not its stored defaults; an unknown source name
    // falls back to the colour's own defaults.
    if (!color->copyDefaultFrom.isEmpty())
        if (auto* n = colorsByName.find(color->copyDefaultFrom))
            source = n->value;
    ErrorChain* first = nullptr;
    if (color->isEditBrightness)
        keepFirstError(first,
            color->setAttrDouble(
                CString("brightness"), source ? source->getAttrDouble("brightness") : color->defaultBrightness, true));
    if (color->isEditContrast)
        keepFirstError(first,
            color->setAttrDouble(
                CString("contrast"), source ? source->getAttrDouble("contrast") : color->defaultContrast, true));
    if (color->isEditOpacity)
        keepFirstError(first,
            color->setAttrDouble(
                CString("opacity"), source ? source->getAttrDouble("opacity") : color->defaultOpacity, true));
    if (color->isEditTone)
        keepFirstError(first,
            color->setAttribute(
                CString("tone"), source ? source->getAttrString("tone") : toneToHexText(color->defaultTone), true));
    return first;
}

ErrorChain* CDynamicPalette::writePaletteData(ByteBuffer& out) const
{
    CWriteSeqBuffer w;
    const uint32_t version = kPaletteDataVersion;
    DAX_TRY(w.write(&version, 4));
    // The walk is by name, so an editable colour that also has aliases gets a record for each of
    // its names.
    for (auto* n = colorsByName.first(); n; n = CStringKeyMap<CDynamicColor*>::next(n)) {
        const CDynamicColor* color = n->value;
        if (!color->isEditable())
            continue;
        PaletteRecordValues v;
        // Every record has the same 36 bytes after its name, three reals and three tones, whether
        // or not a feature is editable; parsePaletteData relies on this order.
        v.brightness = color->getAttrDouble("brightness");
        v.contrast = color->getAttrDouble("contrast");
        v.opacity = color->getAttrDouble("opacity");
        v.tone = parseTone(color->getAttrString("tone"));
        v.tone2 = parseTone(color->getAttrString("tone2"));
        v.tone3 = parseTone(color->getAttrString("tone3"));
        DAX_TRY(w.writeString(n->key));
        DAX_TRY(w.write(&v.brightness, 8));
        DAX_TRY(w.write(&v.contrast, 8));
        DAX_TRY(w.write(&v.opacity, 8));
        DAX_TRY(w.write(&v.tone, 4));
        DAX_TRY(w.write(&v.tone2, 4));
        DAX_TRY(w.write(&v.tone3, 4));
    }
    DAX_TRY(w.writeString(CString()));
    w.moveToBuffer(out);
    return nullptr;
}

ErrorChain* CDynamicPalette::storePaletteData()
{
    CUIParam* param = paletteParam();
    if (!param)
        return nullptr;
    ByteBuffer block;
    if (ErrorChain* e = writePaletteData(block))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!isLoaded)
        return nullptr;
    // A colour that changed without changing the stored values (one that
    // follows an edited colour but is not editable itself) has nothing to
    // store: the parameter keeps the one write of the edit.
    if (sameBytes(block, lastStoredData))
        return nullptr;
    // This has to precede the change: the parameter reports it back through onUIParamUpdate, and
    // applyPaletteData recognises the block only if lastStoredData already holds it.
    byteBufAssign(lastStoredData, block.data, block.size);
    param->beginChange(/*isUndoMerge=*/true, -1, nullptr, 0, /*isNoUndo=*/false);
    param->setValueData(0, 0, block);
    param->endChange(/*isNoSubmit=*/false);
    return nullptr;
}

ErrorChain* CDynamicPalette::fillColorList()
{
    // Palettes made for code (tests, benchmarks) may have no list to fill.
    CValueList* list = nullptr;
    if (ErrorChain* e = findObjectByAttr(list, CString("color-list"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!list)
        return nullptr;
    CStringList items;
    for (int32_t i = 0; i < children.count; ++i) {
        CObject* child = children[i];
        // Only direct children are listed. A colour titled Grid with the name Grid_Line gives the
        // item "[IMG=is.button#Color:Grid_Line] Grid;Grid_Line".
        if (auto* color = dynamic_cast<CDynamicColor*>(child)) {
            if (color->isEditable())
                strListAdd(items,
                    CString("[IMG=is.button#Color:") + color->colorName + "] " + color->getAttrString("title") + ";" +
                        color->colorName);
            continue;
        }
        const CString& title = child->getAttrString("title");
        if (strEqualsCStr(child->tag, "core:object") && !title.isEmpty())
            strListAdd(items,
                markItemTextNA(
                    CString("[IMG=is.button#Color:Invisible] [B]") + title + "[/B][IMG=is.button#IconCMD:Invisible]",
                    false));
    }
    if (ErrorChain* e = list->setValues(items))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- colours set in code

CColor& CDynamicPalette::defineColor(const CString& name)
{
    // The map only points at the colour, so the returned reference stays valid when the map grows.
    // Listeners learn of the new values only when the caller uses colorsChanged.
    auto* node = definedColors.findOrInsert(name);
    if (!node->value)
        node->value = new CColor;
    return *node->value;
}

CColor& CDynamicPalette::defineColorPosition(const CString& name, int32_t position)
{
    if (position <= 0)
        return defineColor(name);
    defineColor(name);
    CInlineArray<CColor*>& list = definedPositions.findOrInsert(name)->value;
    // Gaps are filled: asking for position 3 in an empty list makes three colours and returns the
    // last, at index 2.
    while (list.count < position)
        list.append(new CColor);
    return *list[position - 1];
}

CColor* CDynamicPalette::findDefinedColor(const CString& name, double position) const
{
    auto* node = definedColors.find(name);
    if (!node)
        return nullptr;
    auto* more = definedPositions.find(name);
    if (!more || more->value.count == 0 || !(position > 0.0))
        return node->value;
    const int32_t last = more->value.count;
    // Index 0 is the base colour and the others are shifted by one. With 4 further colours, 0.5
    // gives 2, which is list entry 1, while 0.1 gives 0.4, rounded to the base.
    const int32_t index = position >= 1.0 ? last : int32_t(std::lround(position * double(last)));
    return index == 0 ? node->value : more->value[index - 1];
}

ErrorChain* CDynamicPalette::colorsChanged()
{
    // Colours defined in code have no records and are not part of the palette data, so neither the
    // cache flag nor the parameter is involved.
    if (ErrorChain* e = notifyListeners(CString("dynamic-palette-updated"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
