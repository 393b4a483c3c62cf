#pragma once
// CWindowSharedData (tag "ui:window-shared-data"): the one object per editor
// interface tree that holds what all windows of that interface share. The
// definitions place it as "window-shared-data" under the tree's "ui" object,
// with the children "window-closer" and "window-opener"; windows, views and
// update timers reach it by the path "ui.window-shared-data".
//
// It keeps the groups of update timers (one child group per period), the
// event pump that a long operation runs to keep the interface alive, and the
// shared clock. Views and windows are named by full object name, never held
// by pointer: a name that no longer resolves counts as none.
//
// Ownership: a child of the tree; it owns its timer groups and its closer
// and opener as children, the prepared-layer pool and the prepared scales.
// Its tear-down frees the groups (made at run time, the last children)
// before the opener, whose update timer may be in one: each group takes
// itself out of the map and out of its timers as it goes.
// Threads: main thread only, but for prepareNextLayer, which the
// preparation jobs run under prepareLock while prepareImages waits.
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"
#include "Core/Objects/Target.h"
#include "Core/System/WorkerThreadPool.h"
#include "Platform/SpinLock.h"
#include "UI/Window/HIDSnapshot.h"
#include "UI/View/PreparedLayer.h"
#include "UI/Window/WindowInputRouter.h"

namespace dax {

class CUpdateTimer;
class CUpdateTimerGroup;
class CView;
class CViewWindow;

// Whether a window lives in a view the host gave (the plug-in's editor) or
// is a window of its own.
enum class WindowEmbedding : int32_t { kOwnWindow = 0, kEmbedded = 1 };

class CWindowSharedData : public CObject {
public:
    CWindowSharedData() = default;
    ~CWindowSharedData() override;

    // Binds the closer and opener references and sets the shared clock.
    ErrorChain* initChilds() override;

    // Puts a timer into the group of its period, creating the group (a
    // child "group-timer" from the run-time template "ui:update-timer-group",
    // with "interval" = the period in milliseconds) when there is none. A
    // group that cannot be made is not kept.
    ErrorChain* joinTimerGroup(CUpdateTimer* timer);
    // Takes a timer out of the group of its period. A group left without
    // timers is destroyed with its system timer, at once or, when it lost its
    // last timer during its own pass, once that pass has ended.
    void leaveTimerGroup(CUpdateTimer* timer);
    // The group of a period, or null.
    CUpdateTimerGroup* timerGroup(int32_t period) const;
    // A group going away (however it is destroyed) is no longer the group
    // of its period; a newer group of that period stays.
    void forgetTimerGroup(const CUpdateTimerGroup* group);

    // Dispatches up to maxEvents waiting events of the desktop: with wait,
    // waits for the first without limit (false when none comes). A call made
    // while an event of an earlier call is being dispatched returns true at
    // once and takes nothing. Returns whether a window of this interface is
    // still open.
    bool pumpEvents(bool wait, int32_t maxEvents);

    // ---- the window list and the main window ----
    // Windows are the objects of the window renderers, kept by full name in
    // the order they registered (each once).
    ErrorChain* registerWindow(CObject* window);
    // Takes the window's name out of the list. When it was the main window,
    // the main window is cleared; a main window of its own then asks the
    // window back end to end the program (a back end inside a host ignores
    // that): unregistering never ends the process by itself.
    ErrorChain* unregisterWindow(CObject* window, WindowEmbedding embedding);
    void setMainWindow(CObject* window);
    // The main window, or null when its name no longer resolves.
    CObject* getMainWindow();
    // Runs "update-window-scale" with the mode (1: keep the position, 2:
    // take the stored scale) on every open window, in list order; the first
    // error stops.
    ErrorChain* tellWindowsScale(int32_t mode);
    // Starts the negotiated close of a window (UI/Window/WindowCloser.h): a queue
    // of the registered windows at or inside the window's root view, modal
    // ones first, newest first; a window never registered closes at once.
    ErrorChain* closeWindow(CObject* window);

    // ---- capture, focus, popup, blocking (UI/Window/WindowFocus.cpp) ----
    // The captured and pressed views and the popup's opener are the input
    // router's; other views and windows are stored by full name, none as an
    // empty name.
    void setCapturedView(CView* view);
    void setPressedView(CView* view);
    void setActiveWindow(CObject* window);
    CObject* getActiveWindow();
    // The open popup: the object that opened it (a view, as a rule) and its
    // window (both none when no popup is open).
    void setPopup(CObject* opener, CObject* window);
    CObject* getPopupWindow();
    CView* getPopupWindowView();
    // The first listed window whose root view's "unique-name" is name.
    CObject* findWindowByUniqueName(const CString& name);
    // Modal blocking: the last listed window whose root view has
    // "is-modal-window" leaves itself and the windows inside its root view
    // unblocked and blocks every other ("is-blocked" on the root views), then
    // clears the hint and the mouse-over chain; without a modal window every
    // window is unblocked. Names that are no window are passed over.
    ErrorChain* updateBlockedState();
    // Moves the keyboard focus to view (none clears it): "blur" to the view
    // that loses it (unless it or an ancestor is disabled), "focus" with
    // "is-tab" to a focusable enabled view; the key window follows.
    ErrorChain* setKeyFocusView(CView* view, bool isTab);

    // shared clock := seconds since the program started, on the main-thread
    // loop's clock. Returns it.
    double updateClock();

    static void initClassInfo(CClassInfo& info) { CObject::initClassInfo(info); }

    // ---- the view under the mouse (WindowMouseOver.cpp) ----
    // The view under the mouse: in the open popup window when the mouse is
    // over it, else in window (none when window is none or "is-blocked").
    // Only points strictly inside the searched window's content (its root
    // area less the outer border) hit; then the window's tile grid answers
    // (hint views only in hintMode; click-through views skipped on request).
    CView* findViewAtMouse(CViewWindow* window, bool hintMode, bool skipClickThrough);
    // Moves the mouse-over chain (full names, the top view first, then its
    // ancestor views) to top, or empties it for none: "mouse-exit" to the
    // views left, "mouse-enter" to the views entered (never to a disabled
    // one), "mouse-top-exit" to the new top's ancestors, "mouse-exit-top"
    // and "mouse-enter-top" when the top changes. A call made from inside an
    // update is kept as pending and runs once that update has ended. The
    // first error of a view's event ends the update.
    ErrorChain* updateMouseOver(CView* top);
    // Makes view (or none) the hint view: nothing when it already is one;
    // else its name is stored, the hint window becomes window (a window
    // renderer's object), else the view's own window, else stays the last
    // one, and setHintView shows the hint there. Without any window the call
    // ends quietly.
    ErrorChain* updateHintView(CView* view, CObject* window);
    // Shows the hint of the hint view (the first non-empty "hint" on it or
    // its ancestor views; empty without one) as the "title" of the hint
    // window's status object: the object at the root view's
    // "window-status-path" (the root view itself when that is empty).
    ErrorChain* setHintView();

    // The view of a full name, or none (also for an empty name).
    CView* viewNamed(const CString& fullName);

    // Fields, in record order. The texts name views and windows by full name.
    CString keyFocusView;
    CString keyFocusWindow;
    CIntKeyMap<CUpdateTimerGroup*> timerGroups;
    CString hintView;
    CString hintWindow;
    CStringList mouseOverChain;
    bool isMouseOverUpdating = false;
    bool isMouseOverPending = false;
    bool isPumping = false;
    CString mainWindow;
    int32_t popupCounter = 0;
    CString popupWindow;
    CString pendingTopView;
    CString activeWindow;
    double sharedClock = 0.0;
    // The closer and the opener are typed when their classes join the tree.
    CTarget<CObject> windowCloser;
    CTarget<CObject> windowOpener;
    CStringList windows;

    // ---- what the views on screen use ----
    // Fills the record's draw op for layer at scale through color (white
    // without one). A coded layer is drawn as it is; a copy already made for
    // the scale is used at once; any other layer is queued with the record,
    // which stays not ready until prepareImages has run.
    void requestPreparedLayer(PreparedLayer* record, const CImageLayer* layer, const CColor* color,
        bool opacityIsFinal, double opacity, double scale);
    // Scales every queued layer, on the calling thread and on up to
    // maxWorkers workers when the work is worth it, completes the waiting
    // records and hands every record in use back to the pool (they stay
    // readable until the next frame takes them). With a deadline (monotonic
    // seconds; 0: none) no layer is begun after it once one was scaled: the
    // layers left are no longer queued, their records stay not ready, and
    // the answer is false (the frame asks for them again; the copies made
    // are kept).
    bool prepareImages(int32_t maxWorkers, double deadline = 0.0);
    // Scales the queued layer of lowest address for prepared; false when no
    // other layer was waiting or the deadline of the call has passed. Safe
    // on several threads at once.
    bool prepareNextLayer(PreparedScale& prepared);
    // After a frame without preparation: every record goes back to the pool.
    void recyclePreparedLayers() { preparedLayers.recycle(); }
    // The scale's record, or null.
    PreparedScale* findPreparedScale(double scale) const;

    // A preparation job: scales queued layers of one scale until none is left.
    class CPrepareThread : public CWorkerThread {
    public:
        CPrepareThread(CWindowSharedData* data, PreparedScale* prepared) : shared(data), scale(prepared) {}
        ErrorChain* run() override;
        CWindowSharedData* shared;
        PreparedScale* scale;
    };

    PreparedLayerPool preparedLayers;
    // In the order the scales were first asked for; freed with this object.
    CInlineArray<PreparedScale*, 4> preparedScales;
    // Held only to take a queued layer and to store its copy.
    platform::SpinLock prepareLock;
    // While prepareImages runs: its deadline (0: none) and the layers its
    // threads took so far (under prepareLock).
    double prepareDeadline = 0.0;
    int32_t layersTakenInCall = 0;
    // Workers of the last preparation pass of a scale (for tests and the
    // benchmark), and how many layers were scaled in all.
    int32_t lastPrepareWorkers = 0;
    int32_t layersPrepared = 0;
    double animationTime = 0.0; // seconds; the frame time views animate by

    // ---- input snapshot, cursor and popups ----
    // The interface's input snapshot, shared by all its windows.
    CHIDSnapshot hidSnapshot;
    // Routes the input of every window of the interface, with the mouse
    // state they share.
    CWindowInputRouter inputRouter {*this};
    // Hide (shown false) or show the system cursor: calls are counted, and
    // the cursor changes only when the count crosses 0; a show without a
    // hide before it is logged and still counted.
    void showCursor(bool shown);
    // Shows a cursor still hidden (logged) and resets the count; for a
    // window going away while a view of it hides the cursor.
    void showCursorForced();
    // Hands a popup request to the window opener (see UI/Window/PopupOpener.h).
    ErrorChain* openPopup(const CString& openerPath, const CString& tag, const CString& popupName,
                          const CAttrMap& params, const CString& closedName, bool doShowError);
    int32_t cursorHideCount = 0;
    bool isCursorHidden = false;
    // ---- end of input snapshot, cursor and popups ----

private:
    bool hasOpenWindow();
    // prepareImages on the calling thread and k workers, for one scale.
    void prepareOnWorkers(PreparedScale& prepared, int32_t k);
    // The scale's queued layers are queued no longer.
    static void dropPendingLayers(PreparedScale& prepared);
};

} // namespace dax
