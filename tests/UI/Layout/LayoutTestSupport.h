#pragma once
// Layout trees for tests, made from a compact description, and a listing of
// every area's rectangles after the update pass, so a layout case is one
// table row: a description and the rectangles it must give.
//
// Description: a node is "{words children}", children being nodes too. The
// root is named R, the others a, b, c, ... in the order they are written,
// unless a word "#name" names them. Words, applied in order after the area
// is made:
//   scroll                    the area is scrollable (read before it is made)
//   inline full top bottom left right overlay window-overlay
//   scroller-h scroller-v scroller-p      placements
//   match=NAME                placement "match" following the named area
//   w= h=                     N (pixels), N% , compact, compact:N%,
//                             balanced, full
//   minw= minh=               N, N%, compact, balanced
//   maxw= maxh=               N, N%
//   cw= ch=                   fixed compact width / height
//   ib= ob= spread=           one number for every side, or L,T,R,B
//   ah= av= iah= iav=         left|top, center, right|bottom
//   vert nr hidden            inline-vertical, new inline row, hidden
//   sw= sh= ox= oy= rx= ry= mrx= mry=   scroller sizes, offsets, ratios
//   unclip=N                  unclip level
//   scale=S,F                 total scale and pixel factor (root)
//
// Listing: "name:x,y,wxh" for each area in description order, followed by
// "[x,y,wxh]" when the clip differs from the area rectangle.
#include "Core/System/ErrorChain.h"
#include "Core/System/Log.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewAreaUpdate.h"
#include "support/ErrorText.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace daxtest {

// Records what the update pass reports; optional actions run inside the
// handler calls (to change the tree during a pass).
class RecordingHandler : public dax::CViewAreaUpdateHandler {
public:
    dax::ErrorChain* handleViewAreaUpdate(const dax::ViewRect& area, const dax::ViewRect& clip) override
    {
        if (dax::ErrorChain* e = CViewAreaUpdateHandler::handleViewAreaUpdate(area, clip))
            return e;
        ++reports;
        lastArea = area;
        lastClip = clip;
        if (onUpdate)
            return onUpdate();
        return nullptr;
    }
    dax::ErrorChain* updateCompactSize() override
    {
        ++compactCalls;
        if (onCompact)
            return onCompact();
        return nullptr;
    }

    int reports = 0;
    int compactCalls = 0;
    dax::ViewRect lastArea;
    dax::ViewRect lastClip;
    std::function<dax::ErrorChain*()> onUpdate;
    std::function<dax::ErrorChain*()> onCompact;
};

// One area of a test tree with its handler.
struct LayoutNode {
    std::string name;
    RecordingHandler handler;
    std::unique_ptr<dax::CViewArea> area;
    LayoutNode* parent = nullptr;
    std::vector<LayoutNode*> children;
};

class LayoutTree {
public:
    explicit LayoutTree(const std::string& description);
    ~LayoutTree();
    LayoutTree(const LayoutTree&) = delete;
    LayoutTree& operator=(const LayoutTree&) = delete;

    dax::CViewArea& area(const std::string& name);
    RecordingHandler& handler(const std::string& name);
    dax::CViewArea& root() { return *rootNode->area; }
    LayoutNode& node(const std::string& name);

    // A new area under parent, described by words, appended to the listing.
    LayoutNode& addNode(const std::string& parent, const std::string& name, const std::string& words);
    // Destroys the area (its descendants first) and drops it from the listing.
    void destroy(const std::string& name);

    // Runs the update pass; the error's message line, or "" on success.
    std::string update();
    // The rectangles of every area as last reported.
    std::string rects() const;
    // update(), then rects(); an error's message instead when the pass fails.
    std::string layout();

private:
    void parseNode(const std::vector<std::string>& tokens, size_t& pos, LayoutNode* parent);
    LayoutNode& makeNode(LayoutNode* parent, const std::string& name, const std::vector<std::string>& words);
    void applyWord(LayoutNode& node, const std::string& word);
    void destroyNode(LayoutNode* node);
    void listNode(const LayoutNode* node, std::string& out) const;

    LayoutNode* rootNode = nullptr;
    std::map<std::string, std::unique_ptr<LayoutNode>> nodes;
    std::vector<std::unique_ptr<LayoutNode>> graveyard;
    std::vector<std::pair<LayoutNode*, std::string>> matches;
    int autoName = 0;
};

// A console that keeps the log lines while it is installed.
class CapturedLog : public dax::CConsole {
public:
    CapturedLog() { previousSink = dax::setConsoleSink(this); }
    ~CapturedLog() override { dax::setConsoleSink(previousSink); }
    void clear() override { lines.clear(); }
    void writeLine(const char* text) override { lines.emplace_back(text); }
    int count(const std::string& text) const;

    std::vector<std::string> lines;

private:
    dax::CConsole* previousSink = nullptr;
};

// The value of a cell of an area.
inline double cellOf(const dax::CViewArea& area, int32_t index)
{
    return area.cell(index);
}

} // namespace daxtest
