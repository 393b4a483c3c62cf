#pragma once
// CView (tag "ui:view"): the base of every element on screen. Over the base
// layers (placement, states, control events) it adds what drawing needs: the
// render tile grid that the root view owns, the view's update regions in
// window pixels (0: clip rectangle, 1: area rectangle, 2 and up: the
// subclass's), its own colour table, and the drawing of the view into a
// tile with its opacity and a running state cross-fade around drawContent.
// The grid reaches the view through CTiledView.
//
// Ownership: the root view owns the grid; each view owns its regions and
// its colour table. Threads: everything on the main thread, except
// renderView and drawContent, which run on the thread that owns the tile
// (reading fields the main thread leaves alone while a frame is drawn).
#include "Other/LinearBitmap.h"
#include "Core/Text/StringList.h"
#include "Other/SectorMap.h"
#include "Other/TileCompose.h"
#include "UI/View/PreparedLayer.h"
#include "UI/View/ViewBaseCtlEvents.h"
#include "UI/View/ViewRegion.h"

namespace dax {

class CColor;
class CImage;
class CImageLayer;
class CImageSet;
class CHIDSnapshot;
class CViewColorTable;
class CViewWindow;
class CWindowSharedData;

class CView : public CViewBaseCtlEvents, public CTiledView {
public:
    CView() = default;
    ~CView() override;

    ErrorChain* init() override;
    void detachFromParent() override;
    void markTilesDirty(const ViewRect& rect, CViewBasePlacement* view) override;
    ErrorChain* refreshAfterShowHide() override;
    double getTime() override;
    CViewColorTable* getColorTable() override { return colorTable; }
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;

    virtual ErrorChain* attrColor(CAttrValue& value);
    virtual ErrorChain* attrDebugArea(CAttrValue& value);

    // Draws the view's content into tile.target within tile.clip.
    virtual void drawContent(RenderTile& tile);
    // Prepares the coming frame on the main thread; false: not drawable yet.
    virtual bool prepareContent();
    // The view into the tile: opacity, cross-fade, debug overlay.
    void renderView(RenderTile& tile);

    // Update regions.
    int32_t addUpdateRegion();
    void setRegionRect(int32_t index, double x, double y, double width, double height);
    void clearRegionRect(int32_t index);
    // The region's part of the tile, tile-relative (region 1: the tile's clip).
    IntRect regionInTile(const RenderTile& tile, int32_t index) const;
    void fillRegion(RenderTile& tile, int32_t index, const CColor& color, int32_t colorIndex);

    // What the grid reads.
    PixelRect tileRect() const override;
    bool isTileVisible() const override { return isEffectivelyShown(); }
    int32_t tileZIndex() const override { return zOrder; }
    bool isTileDynamic() const override { return isDynamic; }
    bool isTileDecorative() const override { return isDecorative; }
    bool isTileClickThrough() const override { return isClickThrough; }
    double tileOpacity() const override { return effectiveOpacity; }
    bool hasTileHint() const override;
    CTiledView* tileParent() const override { return parentViewOf; }
    int32_t tileChildCount() const override;
    CTiledView* tileChild(int32_t index) const override;
    void renderIntoTile(RenderTile& tile) override { renderView(tile); }

    static void initClassInfo(CClassInfo& info);

    // ---- attributes and events of the view (class information) ----
    virtual ErrorChain* attrImageSet(CAttrValue& value);
    virtual ErrorChain* attrImageSetRange(CAttrValue& value);
    virtual ErrorChain* attrIsGradientAnimated(CAttrValue& value);
    virtual ErrorChain* onDynamicPaletteUpdated();
    virtual ErrorChain* onGradientTimer();
    virtual ErrorChain* onRequestViewAreaUpdates();
    // Window and popup events: see the window services below.

    // ---- life cycle and layout answers ----
    ErrorChain* createTemplateChildren() override;
    ErrorChain* initChilds() override;
    // How opaque the painted content is (frames answer more).
    virtual double getContentOpacity() { return 0.0; }
    // The colour, and its entry, that the view fills its body with, which
    // text drawn over it is judged against; false when it paints no body of
    // its own and what lies under it shows (frames and picture buttons
    // answer). Resolved in the current colour state, on the main thread.
    virtual bool getBodyColor(CColor*& /*color*/, int32_t& /*index*/) { return false; }
    // Whether the view edits text: the input routing keeps the keyboard
    // focus where it is on a right press over one and auto-clicks only them.
    virtual bool isTextView() const { return false; }
    // Raises "update-scroller" to the listeners.
    ErrorChain* updateScroller();
    // The colour of a slot of the view's table in its current colour state.
    CColor* getSlotColor(int32_t slot);

    // ---- frame preparation (main thread, before the tiles are drawn) ----
    // Resolves the colour table and lists the colour states of the current
    // and target looks, so drawing only reads; then prepareContent.
    void prepareForFrame();
    // The colours to draw with, in the colour state of the look being drawn
    // (the tile carries it): render threads only read the table.
    CColor* getDrawColor(const RenderTile& tile, int32_t index) const;
    CColor* getDrawSlotColor(const RenderTile& tile, int32_t slot) const;

    // ---- drawing services (ViewRendering.cpp) ----
    void drawDebugRegion(RenderTile& tile, int32_t index);
    void prepareImage(PreparedImage& image, int32_t imageIndex, bool useRange, bool opacityIsFinal,
        CColor* overrideColor, double opacity);
    void prepareImageLayer(PreparedLayer*& slot, CImageLayer* layer, CColor* color, bool textColor,
        bool opacityIsFinal, double opacity);
    void drawImage(RenderTile& tile, const PreparedImage& image, int32_t x, int32_t y, int32_t regionIndex,
        bool repeatX, bool repeatY);
    void getAlignedImageCoords(
        int32_t imageIndex, bool useRange, int32_t alignX, int32_t alignY, int32_t regionIndex, int32_t& x, int32_t& y);
    void getImageSize(int32_t imageIndex, bool useRange, double& width, double& height, bool scaled);
    void getImageLayerColor(int32_t imageIndex, bool useRange, CColor*& color, int32_t& colorIndex);
    void setupSpanFill(SpanFillOp& op, bool hairline, bool graph, bool gradientFill, bool alphaMode, double edgeValue,
        double kneeValue, double kneePosition);
    void runSpanFill(RenderTile& tile, const SpanFillOp& op);
    void drawTickLine(RenderTile& tile, int32_t ax, int32_t ay, int32_t bx, int32_t by, const CColor* color,
        int32_t colorIndex, double intensity);
    // A tick line's colour entry and opacity, resolved once (on the main
    // thread, with the frame's preparation) for every line drawn in them.
    struct TickLinePaint {
        uint8_t red = 255, green = 255, blue = 255;
        bool isDrawn = false; // false: no colour, or too faint to draw
        int32_t opacity = 0;
    };
    static TickLinePaint prepareTickLine(const CColor* color, int32_t colorIndex, double intensity);
    static void drawTickLine(RenderTile& tile, int32_t ax, int32_t ay, int32_t bx, int32_t by, const TickLinePaint& paint);
    // The image that image selection finds (range applied), or null.
    CImage* findViewImage(int32_t imageIndex, bool useRange) const;
    double totalScale() const;

    bool debugArea = false;
    CWindowSharedData* windowSharedData = nullptr;
    CSectorMap* sectorMap = nullptr; // root view only
    CInlineArray<CViewRegion*, 8> updateRegions;
    CViewColorTable* colorTable = nullptr;
    bool effectivelyDisabled = false;
    bool contentReady = false;
    ViewRect lastClipRect;
    ViewRect lastAreaRect;
    CView* parentViewOf = nullptr; // the parent object as a view
    CView* rootViewOf = nullptr;
    // Shared colour tables, scroll ratios, gradients, images.
    double gradientStart = 0.0;
    CImageSet* imageSet = nullptr;
    bool autoRatioX = false;
    bool autoRatioY = false;
    bool colorTableShared = false;
    bool gradientAnimated = false;
    bool viewAreaUpdatesRequested = false;
    bool windowDraggable = false;
    // Colour states of the current and target looks, listed by prepareForFrame.
    int32_t drawColorState = 0;
    int32_t drawTargetColorState = 0;

    // ---- window services, popups, tree dump --------------------------------
    // (UI/View/ViewWindowServices.cpp, UI/View/ViewTreeDump.cpp)
    // The window is the object named by the root view's attribute "window",
    // when it implements CViewWindow. Errors of window events that nobody
    // waits for are logged and dropped.
    CViewWindow* getWindowRenderer();
    CHIDSnapshot* getHIDSnapshot();
    CView* getTopRootView();
    bool isMouseInWindow();
    void* getNativeWindow();
    void** getNativeWindowRef();
    double getDragScale();
    // The window's top-left on the screen in points; (0, 0) without an open window.
    void getWindowOrigin(double& x, double& y);
    // The mouse in window pixels, or relative to the view's area (or clip)
    // rectangle. Without an open window: (-1, -1) and false. Otherwise whether
    // the mouse is in the window, or within the rectangle (0.01 of slack).
    bool getMousePos(double out[2], bool useClipRect, bool relativeToView);
    // Moves the cursor to a point in window pixels, relative to the view, or
    // on the screen.
    void moveMouseCursor(double x, double y);
    void moveMouseCursorLocal(double x, double y);
    void moveMouseCursorTo(double x, double y);
    void setCursorVisible(bool shown);
    // The view's own event handlerEvent follows the window's "render".
    void listenWindowRender(const CString& handlerEvent);

    virtual ErrorChain* onCloseWindow();
    virtual ErrorChain* onMinimizeWindow();
    virtual ErrorChain* onDropFiles(CAttrMap& args);
    virtual ErrorChain* onPreCloseWindow(CAttrMap& args);
    // Replies to a window closer's "pre-close-window"; bridged posts the reply.
    ErrorChain* answerWindowCloser(CAttrMap& args, bool confirm, bool bridged);
    ErrorChain* forwardMouseWheel(CAttrMap& args);

    virtual ErrorChain* onPopupToggle(CAttrMap& args);
    virtual ErrorChain* onPopupResult(CAttrMap& args);
    virtual ErrorChain* onPopupCreated(CAttrMap& args);
    virtual ErrorChain* onPopupClosed();
    // Shows the chain's message in the error popup and frees the chain;
    // returns whether there was an error.
    bool showError(ErrorChain* error, const CString& title, bool copyButtonShown);
    void openErrorPopup(const CString& message, const CString& title, bool copyButtonShown);

    // Lists subject (null: this view) and everything below it in the log.
    virtual ErrorChain* dumpViewTree(CObject* subject, int32_t level, const CStringList* extraLines);

    // A popup result passed on more often than this is dropped, so results
    // cycling between views end.
    static constexpr int32_t kMaxPopupResultHops = 16;

    static void initWindowServicesClassInfo(CClassInfo& info)
    {
        classInfoSetEvent(info, "close-window", DAX_EVENT_THUNK(CView, onCloseWindow));
        classInfoSetEventWithArgs(info, "drop-files", DAX_EVENT_ARGS_THUNK(CView, onDropFiles));
        classInfoSetEvent(info, "minimize-window", DAX_EVENT_THUNK(CView, onMinimizeWindow));
        classInfoSetEventWithArgs(info, "pre-close-window", DAX_EVENT_ARGS_THUNK(CView, onPreCloseWindow));
        classInfoSetEvent(info, "popup-closed", DAX_EVENT_THUNK(CView, onPopupClosed));
        classInfoSetEventWithArgs(info, "popup-created", DAX_EVENT_ARGS_THUNK(CView, onPopupCreated));
        classInfoSetEventWithArgs(info, "popup-result", DAX_EVENT_ARGS_THUNK(CView, onPopupResult));
        classInfoSetEventWithArgs(info, "popup-toggle", DAX_EVENT_ARGS_THUNK(CView, onPopupToggle));
    }

    bool popupOpen = false;
    bool hasLocalPopup = false;
    CString localPopupWindow;  // full name of the popup this view opened
    CStringMap popupWindows;   // root view of a top-level window: tag -> popup window
    // ---- end of window services, popups, tree dump --------------------------

private:
    static bool sameRect(const ViewRect& a, const ViewRect& b);
    void updateOpaqueRect(const ViewRect& areaRect, const ViewRect& clipRect);
    ErrorChain* updateScrollRatios(const ViewRect& clipRect);
    ErrorChain* takeColorTable(bool isRoot);
    void releaseColorTable();
    static void composeLook(void* self, RenderTile& tile, TileLook look);
    static void composeDebugOverlay(void* self, RenderTile& tile);
    void destroyRegions();
};

} // namespace dax
