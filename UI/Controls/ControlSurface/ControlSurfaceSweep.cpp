/*
 * Places temporary points for the length of a press and takes them away again. begin collects the
 * channel groups, adds a point for each through the surface, and stores the resulting pairs in
 * sweepPoints by group; the sweep counts as active while that map is not empty. end reads the same
 * map to learn what to remove, so it must stay untouched in between. begin also saves the layer
 * index and caption titles that end writes back, which makes the two calls a pair, after a single
 * init.
 */
#include "UI/Controls/ControlSurface/ControlSurfaceSweep.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "UI/Controls/ControlSurface/ControlSurfaceBase.h"
#include "UI/Controls/Graphs/Graph.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"

namespace dax {

namespace {

void appendUnique(CInlineArray<int32_t>& list, int32_t value)
{
    for (int32_t v : list)
        if (v == value)
            return;
    list.append(value);
}

} // namespace

void CControlSurfaceSweep::init(CControlSurfaceBase* owner)
{
    surface = owner;
    filterMode = owner->getAttrInt("temp-point-filter-mode");
    // A filter mode of -1 leaves groupsSource unbound, and collectGroups then uses the current
    // layer's group alone.
    if (filterMode != -1) {
        groupsSource.init(owner, CString(), CString(), nullptr, CString("temp-point-audio-groups"));
        groupsSource.required = true;
    }
    const int32_t found = owner->findLayerByName(owner->getAttrString("temp-point-layer-name"));
    // Layer 0 stands in when the name is not found, but hasNamedLayer stays false so that
    // isSweepLayer matches nothing.
    layerIndex = found >= 0 ? found : 0;
    hasNamedLayer = found >= 0;
}

void CControlSurfaceSweep::collectGroups()
{
    groups.count = 0;
    // The list is bound only when the sweep has a filter mode.
    if (CValueList* list = filterMode != -1 ? groupsSource.resolve() : nullptr) {
        for (int32_t i = 0; i < list->rawValues.count(); ++i) {
            const CString& text = list->rawValues[i];
            const int32_t cut = strFindLastChar(text, U';');
            if (cut < 0)
                continue;
            // An item such as Left;2 yields group 1: the number after the last semicolon is
            // one-based, groups are zero-based. Repeated groups are dropped, so no group gets two
            // points.
            appendUnique(groups, strToInt(strConstructSubstring(text, cut + 1, -1), 0) - 1);
        }
    }
    SurfaceLayerData* current = surface->layerAt(surface->currentLayerIndex);
    if (current && current->param(LayerParam::kCount))
        appendUnique(groups, current->param(LayerParam::kCount)->group);
}

ErrorChain* CControlSurfaceSweep::addGroupPoint(int32_t g, double x, double y, PointPair& added)
{
    if (ErrorChain* e = surface->addPoint(surface->currentLayerIndex, true, g, x, y))
        return DAX_PASS_ERROR(e);
    added = surface->lastAddedPoint;
    return nullptr;
}

ErrorChain* CControlSurfaceSweep::findCaptions(CObject*& captionX, CObject*& captionY)
{
    DAX_TRY(surface->findObjectByAttr(captionX, CString("label-units-x"), false));
    DAX_TRY(surface->findObjectByAttr(captionY, CString("label-units-y"), false));
    return nullptr;
}

ErrorChain* CControlSurfaceSweep::setGraphFlags(bool on)
{
    auto* graph = dynamic_cast<CGraph*>(surface->graph.resolve());
    // A surface without a CGraph is allowed; the sweep then runs with no flags to set.
    if (!graph)
        return nullptr;
    DAX_TRY(graph->setAttrInt(CString("is-sum-ignores-current-graph"), on ? 1 : 0, true));
    if (surface->simpleXYMode)
        DAX_TRY(graph->setAttrInt(CString("is-sweep-mode"), on ? 1 : 0, true));
    return nullptr;
}

ErrorChain* CControlSurfaceSweep::begin(double x, double y)
{
    // The switch comes before the groups are collected because collectGroups, getLayerGroup and
    // addGroupPoint all work from currentLayerIndex.
    if (surface->simpleXYMode) {
        savedLayerIndex = surface->currentLayerIndex;
        surface->currentLayerIndex = layerIndex;
    }
    sweepPoints.clear();
    currentPoint = PointPair();
    collectGroups();
    const int32_t g0 = surface->getLayerGroup(surface->currentLayerIndex);
    bool coversCurrent = false;
    for (int32_t g : groups) {
        if (g == g0) {
            coversCurrent = true;
            continue;
        }
        PointPair added;
        DAX_TRY(addGroupPoint(g, x, y, added));
        // A pair of none means that no point was made for the group, so it gets no entry and end
        // will not try to remove it.
        if (!added.isNone())
            sweepPoints.findOrInsert(g)->value = added;
    }
    // The current group's point comes last, so that it is the one selected.
    if (coversCurrent) {
        PointPair added;
        DAX_TRY(addGroupPoint(g0, x, y, added));
        if (!added.isNone()) {
            sweepPoints.findOrInsert(g0)->value = added;
            currentPoint = added;
            if (CControlSurfaceSelection* selection = surface->currentSelection) {
                selection->clear(true);
                selection->addPoint(added, true);
            }
        }
    }
    CObject* captionX = nullptr;
    CObject* captionY = nullptr;
    DAX_TRY(findCaptions(captionX, captionY));
    if (captionX) {
        savedTitleX = captionX->getAttrString("title");
        DAX_TRY(captionX->setAttribute(CString("title"), CString("Hz"), true));
    }
    if (captionY) {
        savedTitleY = captionY->getAttrString("title");
        DAX_TRY(captionY->setAttribute(CString("title"), CString("dB"), true));
    }
    DAX_TRY(setGraphFlags(true));
    return nullptr;
}

ErrorChain* CControlSurfaceSweep::end()
{
    // Each distinct pair with the groups it stands in, in group order.
    struct PairGroups {
        PointPair pair;
        CInlineArray<int32_t> groups;
    };
    CInlineArray<PairGroups*> byPair;
    for (auto* n = sweepPoints.first(); n; n = sweepPoints.next(n)) {
        SurfaceLayerData* r = surface->layerAt(n->value.layer);
        if (!r)
            continue;
        // The bandwidth is read while the point still exists, before the removals below.
        if (n->value == currentPoint)
            if (CUIParam* bw = r->param(LayerParam::kBw))
                lastBandwidth = bw->getValue(n->value.point, -1).values[0];
        // Groups can share a pair, and one removal then covers them: groups 0 and 1 both at layer
        // 2, point 3 become a single entry that lists both groups.
        PairGroups* entry = nullptr;
        for (PairGroups* e : byPair)
            if (e->pair == n->value)
                entry = e;
        if (!entry) {
            entry = new PairGroups();
            entry->pair = n->value;
            byPair.append(entry);
        }
        entry->groups.append(n->key);
    }
    ErrorChain* error = nullptr;
    // After a failure the loop still runs to delete the remaining entries, but makes no further
    // removals.
    for (PairGroups* e : byPair) {
        if (!error)
            error = surface->removePoint(e->pair, true, -1, false, &e->groups);
        delete e;
    }
    if (error)
        return DAX_PASS_ERROR(error);
    sweepPoints.clear();
    currentPoint = PointPair();
    CObject* captionX = nullptr;
    CObject* captionY = nullptr;
    DAX_TRY(findCaptions(captionX, captionY));
    if (captionX)
        DAX_TRY(captionX->setAttribute(CString("title"), savedTitleX, true));
    if (captionY)
        DAX_TRY(captionY->setAttribute(CString("title"), savedTitleY, true));
    // The index goes back only after the removals, and -1 then marks that nothing is saved.
    if (surface->simpleXYMode && savedLayerIndex >= 0) {
        surface->currentLayerIndex = savedLayerIndex;
        savedLayerIndex = -1;
    }
    DAX_TRY(setGraphFlags(false));
    return nullptr;
}

} // namespace dax
