#pragma once
// CControlSurfaceSweep: the control surface's audition of a temporary band.
// A sweep press adds one temporary point at the pointer in every channel
// group the sweep covers (the groups of a value list whose items end in
// ";" and a 1-based group number, plus the current layer's group), selects
// the current group's point, shows "Hz" and "dB" in the two unit captions
// and tells the graph to leave the current response out of its sum; the
// release removes the points again and restores what it changed. The
// bandwidth the current point had at the end is given to the next sweep's
// points.
//
// A plain member of the surface, not an object of the tree. Ownership: the
// surface owns it; the value list, captions and graph belong to the tree.
// Threads: the user-interface thread only.
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"
#include "Core/Objects/Target.h"
#include "UI/Controls/ControlSurface/ControlSurfaceStructs.h"

#include <cstdint>

namespace dax {

class CControlSurfaceBase;
class CValueList;

class CControlSurfaceSweep {
public:
    CControlSurfaceSweep() = default;
    CControlSurfaceSweep(const CControlSurfaceSweep&) = delete;
    CControlSurfaceSweep& operator=(const CControlSurfaceSweep&) = delete;

    void init(CControlSurfaceBase* owner);
    // x, y: the press position in view pixels.
    ErrorChain* begin(double x, double y);
    ErrorChain* end();
    void collectGroups();
    bool isActive() const { return !sweepPoints.isEmpty(); }
    // The layer named by temp-point-layer-name; no layer is when none has
    // that name.
    bool isSweepLayer(int32_t layer) const { return hasNamedLayer && layer == layerIndex; }

    double lastBandwidth = 0.5;
    int32_t filterMode = -1;
    int32_t layerIndex = 0;
    bool hasNamedLayer = false;
    CIntKeyMap<PointPair> sweepPoints;
    PointPair currentPoint;
    CInlineArray<int32_t> groups;
    CTarget<CValueList> groupsSource;
    int32_t savedLayerIndex = -1;
    CString savedTitleX, savedTitleY;
    CControlSurfaceBase* surface = nullptr;

private:
    // Adds the sweep point of group g; the pair made, or none.
    ErrorChain* addGroupPoint(int32_t g, double x, double y, PointPair& added);
    ErrorChain* findCaptions(CObject*& captionX, CObject*& captionY);
    ErrorChain* setGraphFlags(bool on);
};

} // namespace dax
