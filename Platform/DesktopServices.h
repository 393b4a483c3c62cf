#pragma once
// What the editor asks of the desktop besides its windows: an event pump for
// code that must keep the interface alive while it works, file panels that
// never block the editor, web pages handed to the user's browser, and a
// request to end a program that owns its windows.
//
// One back end serves the process at a time: the desktop runner
// (Platform/Desktop/) unless another is installed with setDesktop(); tests
// install the headless one (Platform/Headless/). Ownership: an installed back
// end is not owned and must outlive its installation. Threads: everything is
// called on the main thread; the outcomes of file panels and of addresses
// handed to the browser are posted to the main-thread loop and arrive there.
#include <cstdint>
#include <string>
#include <vector>

namespace dax::platform {

// One event taken from the desktop's queue. What it carries is the back
// end's: the pump only hands it back to sendEvent().
struct DesktopEvent {
    void (*dispatch)(void* context, uint64_t arg) = nullptr;
    void* context = nullptr;
    uint64_t arg = 0;
};

// What a file panel asks for: one or more files to open, a file to save,
// a folder.
enum class FileDialogMode : int32_t { kOpen = 0, kSave = 1, kFolder = 2 };

// A file panel as the desktop shows it.
struct FileDialogSpec {
    FileDialogMode mode = FileDialogMode::kOpen;
    std::string folder;                 // where the panel opens (UTF-8; empty: the program's choice)
    std::string fileName;               // the name field's first text (open and save)
    std::vector<std::string> fileTypes; // extensions without ".", in the order offered; empty: any file
    bool multiple = false;              // open: several files may be chosen
    std::string title;                  // the panel's title (UTF-8); empty: the program's own
};

// What became of a panel.
struct FileDialogResult {
    std::vector<std::string> paths;     // the chosen paths (UTF-8); empty when cancelled
    std::string problem;                // why no panel could be shown; empty when one was
};

// Receives a panel's result on the main-thread loop.
using FileDialogDone = void (*)(void* context, uint32_t id, const FileDialogResult& result);

// What became of an address handed to the browser.
struct URLOpenResult {
    std::string problem;                // why no page was opened, in plain words; empty when it was handed over
};

// Receives an address's result on the main-thread loop.
using URLOpenDone = void (*)(void* context, uint32_t id, const URLOpenResult& result);

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // ---- event pump ----
    // Takes the next event of the desktop's queue: with wait, waits for one
    // without limit; without, takes only one already waiting. False when none
    // came.
    virtual bool takeEvent(bool wait, DesktopEvent& out) = 0;
    // Delivers an event taken before.
    virtual void sendEvent(const DesktopEvent& event) = 0;

    // ---- file panels ----
    // Why no panel can be shown now (the programs it needs are missing);
    // empty when panels work.
    virtual std::string fileDialogProblem() = 0;
    // Shows a panel for request id and returns at once. The result reaches
    // done(context, id, result) on the main-thread loop exactly once. Panels
    // are shown one at a time, in the order asked for.
    virtual void runFileDialog(uint32_t id, const FileDialogSpec& spec, FileDialogDone done, void* context) = 0;

    // ---- web pages ----
    // Hands an address (UTF-8) of request id to the user's browser and
    // returns at once, as one argument of the opening program, never through
    // a shell. Whether it was handed over reaches done(context, id, result)
    // on the main-thread loop exactly once, unless the back end goes first.
    virtual void openURL(uint32_t id, const std::string& url, URLOpenDone done, void* context) = 0;

    // ---- program end ----
    // Asks a program that owns its windows to end.
    virtual void requestQuit() = 0;
};

// Where the desktop runner's event pump takes its events from: the window
// back end's own event queue (the X11 back end's connection, never the
// host's). With none installed the runner's pump finds no events.
class DesktopEventSource {
public:
    virtual ~DesktopEventSource() = default;
    // As DesktopServices::takeEvent; the event's dispatch delivers it.
    virtual bool takeEvent(bool wait, DesktopEvent& out) = 0;
};
// Installs the source (not owned); null removes it.
void setDesktopEventSource(DesktopEventSource* source);
DesktopEventSource* desktopEventSource();

// The back end in use.
DesktopServices& desktop();
// Installs a back end (not owned); null returns to the desktop runner.
void setDesktop(DesktopServices* services);

// Posts a panel's result to the main-thread loop, where it reaches done.
void postFileDialogResult(FileDialogDone done, void* context, uint32_t id, FileDialogResult result);
// Posts an address's result to the main-thread loop, where it reaches done.
void postURLOpenResult(URLOpenDone done, void* context, uint32_t id, URLOpenResult result);

} // namespace dax::platform
