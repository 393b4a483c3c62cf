#pragma once
// The records of the control surface: a point pair (layer index, point
// index), the point record that caches one element of a layer's point
// parameters, the layer record with the layer's parameters, ranges and
// point records, and the display records the drawing builds (point markers,
// segment lines, sliders, draw items). Record lists keep their records for
// reuse: clearing one only drops the count, so a layout that runs every
// frame allocates nothing once the lists are grown.
//
// Ownership: the surface owns every record (CControlSurfaceBase,
// CControlSurfaceVisual). Threads: the user-interface thread; the render
// threads read the draw items of a prepared frame.
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"
#include "Core/Objects/Target.h"
#include "Other/IntRect.h"
#include "Other/LinearBitmap.h"
#include "UI/View/PreparedLayer.h"

#include <cstdint>
#include <new>

namespace dax {

class CColor;
class CColorSwatch;
class CMinMax;
class CUIParam;

// A point named by its layer's index in the surface and its index in the
// layer; (-1, -1) is no point.
struct PointPair {
    int32_t layer = -1;
    int32_t point = -1;
    bool operator==(const PointPair& other) const { return layer == other.layer && point == other.point; }
    bool isNone() const { return layer == -1 || point == -1; }
};

// An ordered list of pairs without repeats (8 inline).
struct PairList {
    CInlineArray<PointPair> items;

    int32_t count() const { return items.count; }
    const PointPair& operator[](int32_t i) const { return items[i]; }
    int32_t indexOf(const PointPair& pair) const;
    bool contains(const PointPair& pair) const { return indexOf(pair) >= 0; }
    // Appends unless present.
    void add(const PointPair& pair);
    // Takes out the first equal pair, keeping the order.
    void remove(const PointPair& pair);
    void clear() { items.count = 0; }
    void copyFrom(const PairList& other);
};

// One point of a layer, read from the layer's parameters.
struct SurfacePoint {
    double bandwidth = 0.0;
    int32_t labelBase = 49; // the character "1"
    int32_t colorIndex = 0;
    int32_t dragAxisIndex = 0;
    int32_t filterMode = -1; // -1 until first read, 0: the band is off
    double dynamics = 0.0;
    double glueLabelFactor = 1.0;
    double glueCurveValue = 0.0;
    int32_t kind = 0; // 0 point, 3 anchor
    bool isFixedX = false;
    bool isFixedY = false;
    bool warpPending = false;
    double posX = 0.0;
    double posY = 0.0;
    double rawPosX = 0.0;
    double rawPosY = 0.0;
};

constexpr int32_t kPointKindAnchor = 3;

// Point records are pooled: made as copies, freed through these two.
inline SurfacePoint* newPointRecord(const SurfacePoint& from)
{
    auto* record = new CPooled<SurfacePoint>();
    static_cast<SurfacePoint&>(*record) = from;
    return record;
}
inline void freePointRecord(SurfacePoint* record)
{
    delete static_cast<CPooled<SurfacePoint>*>(record);
}

// A list of pooled records kept for reuse: count is the number in use.
template <class T> struct RecordList {
    RecordList() = default;
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    ~RecordList()
    {
        for (CPooled<T>* r : records)
            delete r;
    }
    int32_t count = 0;
    CInlineArray<CPooled<T>*> records;

    T* operator[](int32_t i) const { return records[i]; }
    // The next record, reset to its defaults.
    T* append()
    {
        if (count == records.count)
            records.append(new CPooled<T>());
        else
            resetRecord(*records[count]);
        return records[count++];
    }
    void clear() { count = 0; }

private:
    static void resetRecord(CPooled<T>& r)
    {
        T& plain = r;
        plain.~T();
        new (&plain) T();
    }
};

// The layer's parameters, in the order the layer binds them.
enum class LayerParam : int32_t {
    kCount,
    kXY,
    kX,
    kY,
    kBw,
    kDyn,
    kFilterMode,
    kPrevFilterMode,
    kSel,
    kHover,
    kReset,
    kFreeformDrawing,
    kHidePoints,
    kTotal
};

// The parameters a point is stored in, in the order they are written and
// released from a hold.
constexpr LayerParam kPointParams[] = {LayerParam::kXY, LayerParam::kX, LayerParam::kY, LayerParam::kBw,
    LayerParam::kDyn, LayerParam::kFilterMode, LayerParam::kPrevFilterMode};

struct SurfaceLayerData : CDaxMemAllocator {
    SurfaceLayerData() = default;
    SurfaceLayerData(const SurfaceLayerData&) = delete;
    SurfaceLayerData& operator=(const SurfaceLayerData&) = delete;
    ~SurfaceLayerData();

    CTarget<CColorSwatch> colorSwatch;
    SurfacePoint defaultPoint;
    CString filterModeValueListPath;
    double freeformDistanceThreshold = 0.05;
    int32_t freeformPointCount = 60;
    bool hasInactiveParam = false;
    bool isDragSegments = false;
    bool isEditable = false;
    bool freeformActive = false;
    bool pointsHidden = false;
    bool isSorted = false;
    bool isVertical = false;
    bool isVisible = true;
    CString linkedLayerName;
    double minDistance = -1.0;
    CTarget<CMinMax> minMaxX;
    CTarget<CMinMax> minMaxY;
    CTarget<CMinMax> minMaxYAlt;
    CString name;
    int32_t pointCount = 0;
    CInlineArray<int32_t> displayOrder;
    CUIParam* params[int32_t(LayerParam::kTotal)] = {};
    CInlineArray<SurfacePoint*> points;

    CUIParam*& param(LayerParam which) { return params[int32_t(which)]; }
    CUIParam* param(LayerParam which) const { return params[int32_t(which)]; }
    // The position parameter: xy in simple-xy mode, else x.
    CUIParam* positionParam(bool simpleXY) const { return param(simpleXY ? LayerParam::kXY : LayerParam::kX); }
    // Record i, the array first grown with copies of defaultPoint.
    SurfacePoint* pointAt(int32_t index);
    // Replaces the records by copies of definitions.
    void assignPoints(const CInlineArray<SurfacePoint*>& definitions);
    // Frees the records beyond count.
    void truncatePoints(int32_t count);
};

// One drawn point.
struct PointMarker {
    double x = 0.0, y = 0.0;
    CString colorName;
    int32_t pixelX = 0, pixelY = 0;
    bool isAnchor = false;
    int32_t imageIndex = 0;
    bool isEndPoint = false;
    bool isSwitchedOff = false;
    bool isInRange = true;
    int32_t layer = -1, point = -1;
    double hitLeft = 0.0, hitTop = 0.0, hitWidth = 0.0, hitHeight = 0.0;

    PointPair pair() const { return {layer, point}; }
};

// The line from one point of a layer to the next, absolute pixels.
struct SegmentLine {
    const CColor* color = nullptr;
    PointPair from, to;
    CurvePoint points[2] = {};
};

struct SliderMark {
    int32_t imageBase = 100;
    int32_t knobX = 0, knobY = 0;
    int32_t capBX = 0, capBY = 0;
    int32_t trackRegion = -1;
    int32_t capAX = 0, capAY = 0;
};

enum class DrawItemKind : int32_t { kImage, kFill, kPolyline };

struct DrawItem {
    DrawItemKind kind = DrawItemKind::kImage;
    int32_t imageIndex = -1;
    double opacity = 1.0;
    int32_t x = 0, y = 0;
    int32_t region = 1;
    bool repeatX = false, repeatY = false;
    PreparedImage image;
    const CColor* color = nullptr;
    CurvePoint points[2] = {};
    SpanFillOp span;
    IntRect bounds; // a polyline's pixels, window coordinates
};

} // namespace dax
