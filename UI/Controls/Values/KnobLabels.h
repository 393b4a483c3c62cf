#pragma once
// CKnobLabels ("ui:knob-labels"): the value labels a knob shows around
// itself while hovered. A picture (its background, aligned where the knob
// aligns its own image) with one caption per item of its value list (the
// child ".scale"), made from the run-time template "label-tag" and placed on
// a circle of "label-radius" units around the knob's centre: the first item
// 126 degrees left of the top, the last 126 degrees right of it, one item
// alone straight above. With "use-small-circles" only every third item gets
// a caption and the background is not drawn. A change of the list's items
// re-creates and re-titles the captions; area updates only move them.
//
// Ownership: the captions are children (released through the event bridge
// when the list shrinks); the array only points at them. The value list
// belongs to the tree. Threads: the user-interface thread, except
// drawContent as for every picture.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Target.h"
#include "UI/Controls/Buttons/Picture.h"

namespace dax {

class CCaption;
class CValueList;

class CKnobLabels : public CPicture {
public:
    CKnobLabels() = default;
    ~CKnobLabels() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    void drawContent(RenderTile& tile) override;
    // Re-creates or re-titles the captions and places them.
    virtual ErrorChain* refresh();

    static void initClassInfo(CClassInfo& info)
    {
        CView::initClassInfo(info);
        classInfoSetEvent(info, "scale-values-change", DAX_EVENT_THUNK(CKnobLabels, refresh));
    }

    ErrorChain* layoutLabels();

    // Fields.
    bool needsRebuild = false;
    double centerX = 0.0;
    double centerY = 0.0;
    CInlineArray<CCaption*, 8> labelViews;
    double labelRadius = 0.0;
    CTarget<CValueList> valueList;
    bool useSmallCircles = false;

private:
    ErrorChain* rebuildLabels(int32_t itemCount);
    void placeLabels();
};

} // namespace dax
