#pragma once
// CHistory ("ui:history"): the editor's undo and redo panel. It mirrors the
// copy of the undo history that the interface client keeps (entry titles,
// the first always "Undo history start", and the current position) in its
// value list ".history-list", keeps its buttons ".button-undo" and
// ".button-redo" enabled only where a step exists, shows the position in
// ".button-select" (the pop-up of all entries, required with
// "is-log-enabled"), and changes the history only by asking the client for
// a new position: the display follows the audio side's answer.
//
// Ownership: the children belong to the tree. Threads: the user-interface
// thread only.
#include "Core/Objects/Target.h"
#include "UI/View/View.h"

namespace dax {

class CAudioInterfaceClient;
class CValueList;

class CHistory : public CView {
public:
    CHistory() = default;
    ~CHistory() override = default;

    ErrorChain* initChilds() override;
    ErrorChain* onPopupResult(CAttrMap& args) override;

    // The client's history changed: list and buttons follow it.
    virtual ErrorChain* onHistoryChange();
    virtual ErrorChain* onRedoClicked();
    virtual ErrorChain* onUndoClicked();

    // Asks for position + step.
    void moveHistoryPos(int32_t step);
    ErrorChain* updateButtons();

    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    CObject* undoButton = nullptr;
    CObject* selectButton = nullptr;
    CObject* redoButton = nullptr;
    CValueList* historyList = nullptr;
    CTarget<CAudioInterfaceClient> interfaceClient;
};

} // namespace dax
