#pragma once
// CDynListWhatsNew ("ui:dynlist-whats-new"): the change log as a dynamic
// list, for the change-log window's text view. The entries are the
// children of the shared tree's root whose names match "whatsnew*" (newest
// first in the definitions), each with "version", "date" and paragraph
// children whose children's "value" texts are the changes. Each entry gives
// a bold heading, preceded by the separator item unless the entry is the
// root's first child, and one marked item per change. Every list number
// gives the same items; no item state is recorded. The shared tree does not
// change after start-up, so the list never announces a change.
//
// Ownership: nothing of its own. Threads: the user-interface thread only.
#include "UI/Lists/DynList.h"

namespace dax {

class CDynListWhatsNew : public CDynListObject {
public:
    CDynListWhatsNew() = default;
    ~CDynListWhatsNew() override = default;

    // Replaces items with the change log.
    void getItems(int32_t list, CStringList& items) override;

    // The items of the change log under root (exposed for tests that build
    // their own trees).
    static void collectChangeLog(CObject& root, CStringList& items);
};

} // namespace dax
