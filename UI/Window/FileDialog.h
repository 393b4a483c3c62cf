#pragma once
// File panels for views of the editor that never block the view that asks:
// a view fills a FileDialogRequest, CFileDialog::openDialog registers it as
// a job and returns at once, and the panel is shown from the main-thread loop
// a moment later by the desktop (Platform/DesktopServices.h), titled with the
// product's name. When the user has chosen, the result is raised as the
// request's event with the view as sender, and the folder is remembered in
// application data under the request's key. A cancelled panel raises nothing; a requester whose tree is
// gone receives nothing.
//
// Ownership: the jobs live in one process-wide table until their close step.
// Threads: requests are made and results delivered on the main thread; the
// table's recursive mutex guards the jobs and the identifier counter because
// the steps run from deferred loop calls, between other work.
#include "Core/Objects/AttrMap.h"
#include "Core/System/ErrorChain.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"
#include "Platform/DesktopServices.h"

#include <cstdint>

namespace dax {

class CObject;

struct FileDialogRequest {
    platform::FileDialogMode mode = platform::FileDialogMode::kOpen;
    CString folder = ".";             // replaced by the stored folder of defaultPathKey, when one is stored
    CString fileName;                 // the name field's first text (open and save)
    CString defaultExtension;         // appended (after ".") to a chosen name without extension
    CStringMap fileTypes;             // extension -> description, offered in key order
    bool isMultiple = false;          // open: several files may be chosen
    CString eventName;                // raised with the result
    CAttrMap eventArgs;               // copied into the result
    CString defaultPathKey;           // item that remembers the folder; "/x" is "x" in the global store
};

// An open request: what was asked, by whom, in which tree.
struct FileDialogJob {
    FileDialogRequest request;
    CString viewName;
    int32_t notifyServerId = 0;
};

class CFileDialog {
public:
    // Registers the request of view and has its panel shown from the loop.
    // In save mode the name is made a suggestion (suggestedFileName); an
    // empty default extension becomes the first file type. A stored folder
    // that cannot be read is logged and ignored. Fails, making no job, when
    // the desktop can show no panel.
    static ErrorChain* openDialog(CObject* view, const FileDialogRequest& request);
    // A name that user text (a preset or bank name) may have given, made
    // one plain file name: each of | \ / * " > < ? and every control
    // character becomes a blank, and leading dots go.
    static CString suggestedFileName(const CString& text);
    // The open step: shows the job's panel. An unknown id does nothing.
    static ErrorChain* handleEvent(uint32_t id);
    // Delivers a result list (a cancelled panel gives an empty one) and
    // schedules the close step. The list is the path of the choice, or for
    // several files the folder followed by each name.
    static void notifyResult(uint32_t id, const CStringList& result);
    // The close step: forgets the job.
    static void closeJob(uint32_t id);

    // Jobs not yet closed; the id the next request tries first, and where it
    // starts (tests of the wrap).
    static int32_t openJobCount();
    static uint32_t nextJobId();
    static void setNextJobId(uint32_t id);
};

// Record id of the remembered folder items, "adat".
constexpr uint32_t kFileDialogFolderRecordId = 0x74616461;

} // namespace dax
