#pragma once
// CVizExchange ("ui:viz-exchange", the editor's "ui.viz-exchange"): the
// editor end of the visualisation channel. This unit holds its export-slot
// names: the audio side announces them through the interface client as one
// "export-slot-names" message (a count, then per slot a u32 slot number,
// 0-based, and a string), which replaces the whole map and raises
// "export-slot-names-changed" on the exchange. The exchange asks for the
// names when it starts, and keeps the audio side's start and stop notices.
//
// A name text is the slot's name followed by optional parts, each
// introduced by a grave accent: "opt1=<colour index>", "opt2=<integer>";
// getExportSlotName splits it.
//
// Ownership: the names belong to the exchange; the client is not owned (it
// points back at the exchange while both exist). Threads: the editor's main
// thread only.
#include "Audio/AudioInterfaceClient.h"
#include "Core/Object.h"
#include "Core/StringList.h"
#include "Core/Target.h"

namespace dax {

class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
public:
    CVizExchange() = default;
    ~CVizExchange() override = default;

    // Binds "interface-client", becomes its visualisation processor and
    // asks for the export-slot names.
    ErrorChain* init() override;
    // Leaves the client.
    void uninit() override;

    void startViz() override { isActive = true; }
    void stopViz() override { isActive = false; }
    void clearViz() override {}
    // No listener of visualisation records exists in this editor yet: the
    // records are left unread.
    ErrorChain* processVizData(CInputStream& reader) override;
    // Reads a whole name list into a temporary; a read failure leaves the
    // names as they were and raises nothing.
    ErrorChain* processExportSlotNames(CInputStream& reader) override;

    // The stored text of a 0-based slot, split: the name (the whole text
    // unless it has at least two non-empty parts) and the options asked
    // for (-1 when absent or not numbers).
    void getExportSlotName(int32_t slot, CString& name, int32_t* opt1, int32_t* opt2) const;
    // The stored text of a slot, empty when none.
    CString getExportSlotText(int32_t slot) const;
    // Replaces the names and raises "export-slot-names-changed".
    ErrorChain* setExportSlotNames(const CIntStringMap& names);

    // Fields, in record order.
    bool isActive = false;
    CTarget<CAudioInterfaceClient> interfaceClient;
    CIntStringMap exportSlotNames;
};

} // namespace dax
