/*
 * Runs file panel requests as jobs in one mutex-guarded table, where each later step carries only
 * the job's id. openDialog stores the job and posts openStep; handleEvent then turns the request
 * into a panel, and onPanelDone converts the chosen paths to a list. notifyResult raises the
 * requester's event from that list and posts closeStep, which erases the job. Steps look the job
 * up by id and do nothing when it is gone.
 */
#include "UI/Window/FileDialog.h"

#include "Core/App/AppData.h"
#include "Core/App/Startup.h"
#include "Core/System/Log.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/Text/NumberText.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/SerialCounter.h"
#include "Core/Text/StringUtils.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "UI/View/View.h"
#include "Platform/DesktopServices.h"
#include "Platform/MainLoop.h"
#include "Core/Text/SystemText.h"

#include <cstring>
#include <mutex>
#include <string>

namespace dax {

namespace {

using platform::FileDialogMode;
using JobMap = CRBTree<uint32_t, FileDialogJob>;

struct FileDialogState {
    std::recursive_mutex mutex;
    JobMap jobs;
    CSerialCounter ids;
};

FileDialogState& fileDialogState()
{
    // Built on the first call and shared by every step from then on; the language makes this first
    // construction thread-safe.
    static FileDialogState state;
    return state;
}

// A copy of the job, when it is open.
bool findJob(uint32_t id, FileDialogJob& out)
{
    FileDialogState& s = fileDialogState();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    JobMap::Node* n = s.jobs.find(id);
    if (!n)
        return false;
    // Copied under the lock, so callers work without holding the mutex and their job stays valid
    // even if the table entry is erased meanwhile.
    out = n->value;
    return true;
}

// The store a default-path key selects, and the item name in it.
CAppData& storeOfKey(const CString& key, CString& item)
{
    if (key.length() > 0 && key.charAt(0) == '/') {
        item = strConstructSubstring(key, 1, key.length() - 1);
        return appDataGlobal();
    }
    item = key;
    return appDataLocal();
}

// Overwrites request.folder only after a complete read. With nothing stored, or a damaged item,
// the folder given by the caller stays in force.
void loadStoredFolder(FileDialogRequest& request, const CString& viewName)
{
    CString item;
    CAppData& store = storeOfKey(request.defaultPathKey, item);
    ByteBuffer data;
    store.loadItem(item, data, kFileDialogFolderRecordId, true);
    if (data.size == 0)
        return;
    CMemoryReader reader(data.data, int32_t(data.size));
    CString folder;
    if (ErrorChain* e = reader.readString(folder)) {
        // One damaged item must not stop every later panel of its kind.
        writeObjectLogLine(viewName, "File dialog: stored folder '%s' cannot be read and is ignored.",
                           strConstructNarrowed(request.defaultPathKey).c_str());
        logAndFree(e);
        return;
    }
    request.folder = folder;
}

// Writes the string form and record id that loadStoredFolder reads, so the two must change
// together. A failed write is only logged, and the choice is still delivered to the requester.
void saveStoredFolder(const CString& key, const CString& folder)
{
    CWriteSeqBuffer buffer;
    if (ErrorChain* e = buffer.writeString(folder)) {
        logAndFree(e);
        return;
    }
    ByteBuffer data;
    buffer.moveToBuffer(data);
    CString item;
    storeOfKey(key, item).saveItem(item, data, nullptr, kFileDialogFolderRecordId);
}

void openStep(void*, uint64_t id)
{
    // The loop callback has no return value, so an error from the open step ends here in the log.
    logAndFree(CFileDialog::handleEvent(uint32_t(id)));
}

void closeStep(void*, uint64_t id)
{
    CFileDialog::closeJob(uint32_t(id));
}

CString fromPlatform(const std::string& text)
{
    CString s;
    platformTextToString(s, text);
    return s;
}

// The index of the last "/", or -1.
int32_t lastSlash(const CString& s)
{
    for (int32_t i = s.length() - 1; i >= 0; --i)
        if (s.charAt(i) == '/')
            return i;
    return -1;
}

bool hasExtension(const CString& name)
{
    for (int32_t i = 0; i < name.length(); ++i)
        if (name.charAt(i) == '.')
            return true;
    return false;
}

// With the default extension "wav", "take" becomes "take.wav", while "take.aif" stays as it is
// because any dot counts as an extension. An empty name stays empty, so a folder choice never
// gains one.
CString completeName(const CString& name, const FileDialogRequest& request)
{
    if (name.isEmpty() || request.defaultExtension.isEmpty() || hasExtension(name))
        return name;
    return name + "." + request.defaultExtension;
}

// The result list of a panel in the form notifyResult takes.
void resultList(const FileDialogRequest& request, const platform::FileDialogResult& result, CStringList& list)
{
    // An empty list stands for a cancelled panel. A multiple open gives the folder without its
    // slash, then the bare names: "/a/x.wav" and "/a/y.wav" become "/a", "x.wav", "y.wav". The
    // folder comes from the first path alone, so this form can only describe files of one folder.
    if (result.paths.empty())
        return;
    if (request.mode != FileDialogMode::kOpen || !request.isMultiple) {
        strListAdd(list, fromPlatform(result.paths[0]));
        return;
    }
    for (size_t i = 0; i < result.paths.size(); ++i) {
        CString path = fromPlatform(result.paths[i]);
        const int32_t slash = lastSlash(path);
        if (i == 0)
            strListAdd(list, slash < 0 ? CString() : strConstructSubstring(path, 0, slash));
        strListAdd(list, strConstructSubstring(path, slash + 1, path.length() - slash - 1));
    }
}

void onPanelDone(void*, uint32_t id, const platform::FileDialogResult& result)
{
    FileDialogJob job;
    if (!findJob(id, job))
        return;
    if (!result.problem.empty())
        writeObjectLogLine(job.viewName, "File dialog: %s", result.problem.c_str());
    CStringList list;
    resultList(job.request, result, list);
    // Called for an empty list too, since notifyResult is what schedules the closing of the job.
    CFileDialog::notifyResult(id, list);
}

void setText(CAttrMap& args, const char* name, const CString& text)
{
    attrMapFindOrInsertCStr(args, name).setText(text);
}

// The result map of a non-empty list.
void buildResult(const FileDialogRequest& request, const CStringList& list, CAttrMap& args)
{
    // One entry is a whole path. In save mode "/a/b" has its last slash at 2, giving the path
    // "/a/" and the name "b". Without a slash the index is -1, so the path is empty and the name
    // is the whole entry.
    if (list.count() == 1) {
        const CString& entry = list[0];
        CString path, name;
        if (request.mode == FileDialogMode::kFolder) {
            path = entry;
        } else {
            const int32_t slash = lastSlash(entry);
            path = strConstructSubstring(entry, 0, slash + 1);
            name = strConstructSubstring(entry, slash + 1, entry.length() - slash - 1);
        }
        name = completeName(name, request);
        setText(args, "path", path);
        // A multiple request gets the numbered keys even for one name, so its handler reads "0"
        // and "count" in either case.
        if (request.isMultiple) {
            setText(args, "0", name);
            attrMapFindOrInsertCStr(args, "count").setInt(1);
        } else {
            setText(args, "filename", name);
        }
        return;
    }
    setText(args, "path", list[0] + "/");
    // Counts only names that are not empty, which keeps the keys free of gaps: "/a", "x", "", "y"
    // gives "0" for x, "1" for y and a count of 2.
    int32_t count = 0;
    for (int32_t i = 1; i < list.count(); ++i) {
        if (list[i].isEmpty())
            continue;
        attrMapFindOrInsertStr(args, strConstructFromInt(count)).setText(completeName(list[i], request));
        ++count;
    }
    attrMapFindOrInsertCStr(args, "count").setInt(count);
}

ErrorChain* noDialogError(const std::string& problem)
{
    return DAX_NEW_ERROR(
        "@daxstr_CFileDialog_openDialog_NoDialog No file dialog can be shown: %1.", CString(problem.c_str()));
}

} // namespace

CString CFileDialog::suggestedFileName(const CString& text)
{
    // On the UTF-8 form: every byte below 0x80 is a whole character there.
    std::string name = strToPlatformText(text);
    for (char& c : name) {
        // Plain char may be signed, and then bytes of 0x80 and above would be negative and pass
        // the test for control characters. The cast keeps multi-byte characters whole.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::strchr("|\\/*\"><?", c))
            c = ' ';
    }
    // A name made only of dots has no other character to find and becomes empty. For example
    // "..Lead/Pad" leaves here as "Lead Pad".
    const size_t first = name.find_first_not_of('.');
    name.erase(0, first == std::string::npos ? name.size() : first);
    CString out;
    platformTextToString(out, name);
    return out;
}

ErrorChain* CFileDialog::openDialog(CObject* view, const FileDialogRequest& request)
{
    const std::string problem = platform::desktop().fileDialogProblem();
    if (!problem.empty()) {
        // A Load or Save that shows nothing would look broken: the product's
        // message window tells the user what is missing.
        if (auto* shown = dynamic_cast<CView*>(view))
            if (CView* top = shown->getTopRootView())
                top->showError(noDialogError(problem), CString(), false);
        return noDialogError(problem);
    }
    FileDialogJob job;
    // The job holds its own copy, so the changes below do not reach the caller's request.
    job.request = request;
    job.viewName = view ? view->getFullName() : CString();
    job.notifyServerId = view ? view->getNotifyServerId() : 0;
    FileDialogRequest& r = job.request;
    if (r.mode == FileDialogMode::kSave)
        r.fileName = CFileDialog::suggestedFileName(r.fileName);
    // The map runs in key order, so with "wav" and "aif" the default becomes "aif", whichever was
    // added first.
    if (r.defaultExtension.isEmpty() && !r.fileTypes.isEmpty())
        r.defaultExtension = r.fileTypes.first()->key;
    if (!r.defaultPathKey.isEmpty())
        loadStoredFolder(r, job.viewName);

    FileDialogState& s = fileDialogState();
    uint32_t id;
    {
        std::lock_guard<std::recursive_mutex> guard(s.mutex);
        // The test rejects ids still in the table. Without it, a counter that has wrapped could
        // hand out the id of an open job, and the insertion below would overwrite that job.
        id = s.ids.take([&s](uint32_t candidate) { return s.jobs.find(candidate) != nullptr; });
        s.jobs.findOrInsert(id)->value = job;
    }
    // Posted only once the job is in the table, because the open step would otherwise find nothing
    // and show no panel.
    platform::mainLoop().post(openStep, nullptr, id);
    return nullptr;
}

ErrorChain* CFileDialog::handleEvent(uint32_t id)
{
    FileDialogJob job;
    if (!findJob(id, job))
        return nullptr;
    const FileDialogRequest& r = job.request;
    if (r.mode != FileDialogMode::kOpen && r.mode != FileDialogMode::kSave && r.mode != FileDialogMode::kFolder) {
        // No panel will answer: the job is closed rather than kept for ever.
        platform::mainLoop().post(closeStep, nullptr, id);
        return DAX_NEW_ERROR("@daxstr_CFileDialog_handleEvent_InvalidMode Invalid file dialog mode.");
    }
    platform::FileDialogSpec spec;
    spec.mode = r.mode;
    spec.folder = strToPlatformText(r.folder);
    if (r.mode != FileDialogMode::kFolder) {
        spec.fileName = strToPlatformText(r.fileName);
        // Only the extensions go to the panel; the descriptions stay in the request.
        for (CStringMap::Node* n = r.fileTypes.first(); n; n = CStringMap::next(n))
            spec.fileTypes.push_back(strToPlatformText(n->key));
    }
    spec.multiple = r.mode == FileDialogMode::kOpen && r.isMultiple;
    // Titled as the product's windows are, not with the panel program's name.
    spec.title = kProductName;
    platform::desktop().runFileDialog(id, spec, onPanelDone, nullptr);
    return nullptr;
}

void CFileDialog::notifyResult(uint32_t id, const CStringList& result)
{
    FileDialogJob job;
    if (!findJob(id, job))
        return;
    // An empty first entry counts as cancelled, like an empty list: no event is raised and no
    // folder is saved, but the close step below still runs.
    if (result.count() > 0 && !result[0].isEmpty()) {
        // Starts from the requester's own arguments; result keys such as "path" replace arguments
        // of the same name.
        CAttrMap args = job.request.eventArgs;
        buildResult(job.request, result, args);
        // Saved before the event is raised, so a handler that opens another panel with the same
        // key already starts in the new folder. "path" is present because buildResult sets it for
        // every list that gets here.
        if (!job.request.defaultPathKey.isEmpty())
            saveStoredFolder(job.request.defaultPathKey, attrMapFind(args, "path")->getText());
        // Finds nothing when the requester's tree is gone.
        logAndFree(CNotifyServer::notifyById(job.notifyServerId, job.viewName, job.request.eventName, args));
    }
    // Closing is deferred to the loop, so the job still counts as open while the event's handlers
    // run.
    platform::mainLoop().post(closeStep, nullptr, id);
}

void CFileDialog::closeJob(uint32_t id)
{
    FileDialogState& s = fileDialogState();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    s.jobs.erase(id);
}

int32_t CFileDialog::openJobCount()
{
    FileDialogState& s = fileDialogState();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    return s.jobs.count();
}

uint32_t CFileDialog::nextJobId()
{
    FileDialogState& s = fileDialogState();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    return s.ids.peek();
}

void CFileDialog::setNextJobId(uint32_t id)
{
    FileDialogState& s = fileDialogState();
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    s.ids.reset(id);
}

} // namespace dax
