// The editor-sized view tree shared by the view benchmarks: 18 rows of 15
// views each (pictures repeated from the small test image set, lines of
// glyphs of the small test font and colour swatches, every fourth of them at
// opacity 0.7) and a spectrum-like curve below, with the palette colours they
// use. The functions only add to a tree the caller owns (a RenderTree of the
// view tests' support code); the views belong to that tree and the image set
// and font to the support code. Main thread only, like the trees they build.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "UI/Theme/DynamicPalette.h"
#include "ViewRenderSupport.h"

namespace viewbench {

constexpr int32_t kRows = 18, kColumns = 15;

struct Named {
    const char* name;
    int32_t r, g, b;
};
inline constexpr Named kColors[] = {
    {"Back", 24, 28, 36}, {"Ink", 230, 230, 210}, {"Accent", 250, 160, 40}, {"Curve", 90, 220, 140},
    {"Swatch", 220, 40, 60},
};

using Attrs = std::vector<std::pair<const char*, std::string>>;

// Adds a child view of the tag with the attributes; returns the error text,
// empty on success.
inline std::string addView(
    dax::CObject* parent, const char* tag, const std::string& name, const Attrs& attrs, dax::CObject*& out)
{
    dax::CAttrMap map;
    for (const auto& [key, value] : attrs)
        dax::paramValueSetText(dax::attrMapFindOrInsertCStr(map, key), value.c_str());
    out = nullptr;
    return daxtest::takeText(parent->createChild(out, tag, dax::CString(name.c_str()), false, nullptr, &map));
}

inline void defineColors(dax::CDynamicPalette& palette)
{
    for (const Named& c : kColors)
        palette.defineColor(dax::CString(c.name)).setLinear(c.r, c.g, c.b);
}

// One row's view at the column: its tag, with its attributes added.
inline const char* cellView(int32_t row, int32_t column, bool translucent, Attrs& attrs)
{
    const int32_t kind = (row + column) % 3;
    attrs = {{"placement", "left"}, {"width", "80"}, {"height", "100%"}};
    if (translucent)
        attrs.push_back({"opacity", "0.7"});
    if (kind == 0) {
        attrs.push_back({"image", std::to_string(column % 7)});
        attrs.push_back({"repeat-x", "true"});
        attrs.push_back({"color-slots", "/Ink|/Accent"});
        return "test:picture";
    }
    if (kind == 1) {
        attrs.push_back({"text", "ABCABCABCAB"});
        attrs.push_back({"baseline", "20"});
        attrs.push_back({"color-slots", "/Ink"});
        return "test:glyphs";
    }
    attrs.push_back({"color", "Swatch"});
    return "test:swatch";
}

// Adds the rows and the curve under main; returns the collected error text.
// With `animated`, the translucent views are made dynamic and listed there.
inline std::string addEditorViews(dax::CObject* main, std::vector<dax::CView*>* animated = nullptr)
{
    std::string error;
    for (int32_t row = 0; row < kRows; ++row) {
        dax::CObject* line = nullptr;
        // Names are appended to their prefix: g++ 12 reports a false
        // overlap in the copy of `"v" + std::to_string(column)` once it is
        // inlined.
        error += addView(main, "test:swatch", std::string("row").append(std::to_string(row)),
            {{"placement", "top"}, {"width", "100%"}, {"height", "40"}, {"color", "Back"}}, line);
        for (int32_t column = 0; column < kColumns && line; ++column) {
            const bool translucent = (row * kColumns + column) % 4 == 3;
            Attrs attrs;
            const char* tag = cellView(row, column, translucent, attrs);
            dax::CObject* view = nullptr;
            error += addView(line, tag, std::string("v").append(std::to_string(column)), attrs, view);
            auto* v = dynamic_cast<dax::CView*>(view);
            if (!v)
                continue;
            const bool picture = (row + column) % 3 == 0;
            v->imageSet = picture ? static_cast<dax::CImageSet*>(&daxtest::testImageSet()) : &daxtest::testFont();
            if (translucent && animated) {
                v->isDynamic = true;
                animated->push_back(v);
            }
        }
    }
    dax::CObject* curve = nullptr;
    error += addView(main, "test:curve", "curve", {{"placement", "full"}, {"color", "Curve"}}, curve);
    return error;
}

} // namespace viewbench
