#include "UITestSupport.h"

#include "Core/App/AppData.h"
#include "Platform/Desktop/DesktopRunner.h"
#include "Core/Text/SystemText.h"
#include "UI/Window/FileDialog.h"
#include "support/ErrorText.h"
#include "support/StandInPrograms.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace dax;
using daxtest::EditorTree;
using daxtest::str;
using daxtest::takeText;
using platform::FileDialogMode;
using Args = std::vector<std::string>;
using Result = std::map<std::string, std::string>;

namespace {

// Application data of this program lives in a folder of its own, never the
// user's: set before any test runs, since the stores resolve their folders
// once.
class PreferencesFolder : public ::testing::Environment {
public:
    void SetUp() override { setenv("XDG_CONFIG_HOME", (folder.path() + "/cfg").c_str(), 1); }
    daxtest::TempFolder folder;
};
[[maybe_unused]] ::testing::Environment* const preferencesFolder =
    ::testing::AddGlobalTestEnvironment(new PreferencesFolder);

// Receives the result events the requesting view "ui.view" raises: every
// argument as text.
class CResultListener : public CObject {
public:
    ErrorChain* onResult(CAttrMap& args)
    {
        Result r;
        for (CAttrMapNode* n = args.first(); n; n = CAttrMap::next(n))
            r[strToPlatformText(n->key)] = strToPlatformText(n->value.getText());
        results.push_back(r);
        return nullptr;
    }
    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEventWithArgs(info, "on-result", DAX_EVENT_ARGS_THUNK(CResultListener, onResult));
    }
    std::vector<Result> results;
};

void registerListener()
{
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:result-listener", &createObjectOfClass<CResultListener>, &CResultListener::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

const char* const kEvents[] = {"on-csv-save", "on-csv-load", "on-preset-save", "on-preset-load", "on-pick"};

struct DialogTree : EditorTree {
    DialogTree()
    {
        registerListener();
        view = add(find("ui"), "core:object", "view");
        listener = static_cast<CResultListener*>(add(find("ui"), "test:result-listener", "listener"));
        for (const char* event : kEvents)
            listener->listenObject("ui.view", event, "on-result");
        platform::mainLoop().runUntilIdle();
    }
    // Asks for a panel and runs the loop until its result is delivered.
    std::string request(const FileDialogRequest& r)
    {
        std::string error = takeText(CFileDialog::openDialog(view, r));
        platform::mainLoop().runUntilIdle();
        return error;
    }
    // The paths the panel "chooses"; none is a cancel.
    void answer(Args paths) { desktop.scriptDialog(std::move(paths)); }
    const platform::FileDialogSpec& lastPanel()
    {
        static platform::FileDialogSpec none;
        requests = desktop.dialogRequests();
        return requests.empty() ? none : requests.back().spec;
    }
    // The result fields a test looks at; the routing entries of the event
    // are left out.
    Result lastResult()
    {
        if (listener->results.empty())
            return {};
        Result r = listener->results.back();
        for (const char* routing : {"sender", "event-name", "listener", "listener-id", "listener-proc"})
            r.erase(routing);
        return r;
    }

    CObject* view;
    CResultListener* listener;
    std::vector<platform::HeadlessDesktop::DialogRequest> requests;
};

FileDialogRequest csvRequest(FileDialogMode mode, const char* name, const char* event = "on-csv-save")
{
    FileDialogRequest r;
    r.mode = mode;
    r.fileName = name;
    r.fileTypes.findOrInsert("csv")->value = "Comma-separated values file";
    r.eventName = event;
    return r;
}

} // namespace

TEST(FileDialog, SaveProposesTheNameWithoutCharactersPathsCannotHold)
{
    DialogTree t;
    t.answer({});
    ASSERT_EQ(t.request(csvRequest(FileDialogMode::kSave, "a/b:c?")), "");
    EXPECT_EQ(t.lastPanel().fileName, "a b:c ");
    EXPECT_EQ(t.lastPanel().mode, FileDialogMode::kSave);
    EXPECT_EQ(t.lastPanel().fileTypes, Args{"csv"});
    EXPECT_EQ(t.lastPanel().folder, ".");
    EXPECT_EQ(t.lastPanel().title, "Varnelle");
    // Open panels propose the name as it is.
    t.answer({});
    ASSERT_EQ(t.request(csvRequest(FileDialogMode::kOpen, "a|b*\"<>\\")), "");
    EXPECT_EQ(t.lastPanel().fileName, "a|b*\"<>\\");
}

// The chosen file's folder ends with "/"; a name without extension gets the
// default one, the first file type unless the request names another.
TEST(FileDialog, SingleResultSplitsFolderAndCompletedName)
{
    struct Case {
        FileDialogMode mode;
        const char* defaultExtension;
        const char* chosen;
        Result result;
    };
    const Case cases[] = {
        {FileDialogMode::kSave, "", "/home/u/curve", {{"path", "/home/u/"}, {"filename", "curve.csv"}}},
        {FileDialogMode::kSave, "", "/home/u/curve.txt", {{"path", "/home/u/"}, {"filename", "curve.txt"}}},
        {FileDialogMode::kSave, "dat", "/home/u/curve", {{"path", "/home/u/"}, {"filename", "curve.dat"}}},
        {FileDialogMode::kOpen, "", "/home/u/Ω table", {{"path", "/home/u/"}, {"filename", "Ω table.csv"}}},
        {FileDialogMode::kOpen, "", "bare", {{"path", ""}, {"filename", "bare.csv"}}},
        {FileDialogMode::kFolder, "", "/home/u/presets", {{"path", "/home/u/presets"}, {"filename", ""}}},
    };
    for (const Case& c : cases) {
        DialogTree t;
        FileDialogRequest r = csvRequest(c.mode, "curve");
        r.defaultExtension = c.defaultExtension;
        attrMapFindOrInsertCStr(r.eventArgs, "slot").setInt(3);
        t.answer({c.chosen});
        ASSERT_EQ(t.request(r), "");
        Result expected = c.result;
        expected["slot"] = "3";
        ASSERT_EQ(t.listener->results.size(), 1u) << c.chosen;
        EXPECT_EQ(t.lastResult(), expected) << c.chosen;
        EXPECT_EQ(t.listener->results[0]["sender"], "ui.view");
        EXPECT_EQ(CFileDialog::openJobCount(), 0);
    }
}

TEST(FileDialog, MultipleOpenGivesNumberedNamesAndACount)
{
    DialogTree t;
    FileDialogRequest r = csvRequest(FileDialogMode::kOpen, "", "on-csv-load");
    r.isMultiple = true;
    t.answer({"/home/u/a.csv", "/home/u/b"});
    ASSERT_EQ(t.request(r), "");
    EXPECT_TRUE(t.lastPanel().multiple);
    EXPECT_EQ(t.lastResult(), (Result{{"path", "/home/u/"}, {"0", "a.csv"}, {"1", "b.csv"}, {"count", "2"}}));
    // One file of a multiple request is still numbered.
    t.answer({"/home/u/a.csv"});
    ASSERT_EQ(t.request(r), "");
    EXPECT_EQ(t.lastResult(), (Result{{"path", "/home/u/"}, {"0", "a.csv"}, {"count", "1"}}));
}

// The folder of a successful choice is read back by the next request with
// the same key; a key with a leading "/" lives in the global store.
TEST(FileDialog, RemembersTheFolderUnderTheRequestsKey)
{
    DialogTree t;
    FileDialogRequest save = csvRequest(FileDialogMode::kSave, "p", "on-preset-save");
    save.defaultPathKey = "defpath-preset";
    t.answer({"/home/u/presets/p.cpf"});
    ASSERT_EQ(t.request(save), "");
    t.answer({});
    ASSERT_EQ(t.request(save), "");
    EXPECT_EQ(t.lastPanel().folder, "/home/u/presets/");

    FileDialogRequest global = csvRequest(FileDialogMode::kFolder, "", "on-pick");
    global.defaultPathKey = "/x";
    t.answer({"/home/u/colours"});
    ASSERT_EQ(t.request(global), "");
    ByteBuffer item;
    appDataGlobal().loadItem("x", item, kFileDialogFolderRecordId, true);
    EXPECT_GT(item.size, 0u);
    t.answer({});
    ASSERT_EQ(t.request(global), "");
    EXPECT_EQ(t.lastPanel().folder, "/home/u/colours");
    // The same name without "/" is the product's item, which holds nothing.
    FileDialogRequest local = global;
    local.defaultPathKey = "x";
    t.answer({});
    ASSERT_EQ(t.request(local), "");
    EXPECT_EQ(t.lastPanel().folder, ".");
    // A cancel leaves the stored folder as it was.
    t.answer({});
    ASSERT_EQ(t.request(save), "");
    EXPECT_EQ(t.lastPanel().folder, "/home/u/presets/");
}

// A damaged item must not stop every later panel of its kind.
TEST(FileDialog, UnreadableStoredFolderIsLoggedAndIgnored)
{
    DialogTree t;
    ByteBuffer damaged;
    const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0x7F};
    byteBufAssign(damaged, bytes, sizeof bytes);
    appDataLocal().saveItem("defpath-bank", damaged, nullptr, kFileDialogFolderRecordId);
    FileDialogRequest r = csvRequest(FileDialogMode::kOpen, "", "on-csv-load");
    r.defaultPathKey = "defpath-bank";
    daxtest::LogCapture log;
    t.answer({"/home/u/banks/b.cbf"});
    ASSERT_EQ(t.request(r), "");
    EXPECT_EQ(t.lastPanel().folder, ".");
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "File dialog: stored folder 'defpath-bank' cannot be read and is ignored. // ui.view");
    // The result is delivered and replaces the damaged item.
    EXPECT_EQ(t.lastResult(), (Result{{"path", "/home/u/banks/"}, {"filename", "b.cbf"}}));
    t.answer({});
    ASSERT_EQ(t.request(r), "");
    EXPECT_EQ(t.lastPanel().folder, "/home/u/banks/");
}

TEST(FileDialog, ConsecutiveRequestsGetConsecutiveIdsAndRunInTurn)
{
    DialogTree t;
    const uint32_t first = CFileDialog::nextJobId();
    t.answer({"/a/one.csv"});
    t.answer({"/a/two.csv"});
    ASSERT_EQ(takeText(CFileDialog::openDialog(t.view, csvRequest(FileDialogMode::kSave, "one"))), "");
    ASSERT_EQ(takeText(CFileDialog::openDialog(t.view, csvRequest(FileDialogMode::kSave, "two"))), "");
    EXPECT_EQ(CFileDialog::openJobCount(), 2);
    platform::mainLoop().runUntilIdle();
    t.lastPanel();
    ASSERT_EQ(t.requests.size(), 2u);
    EXPECT_EQ(t.requests[0].id, first);
    EXPECT_EQ(t.requests[1].id, first + 1);
    EXPECT_EQ(t.requests[0].spec.fileName, "one");
    ASSERT_EQ(t.listener->results.size(), 2u);
    EXPECT_EQ(t.listener->results[0]["filename"], "one.csv");
    EXPECT_EQ(t.listener->results[1]["filename"], "two.csv");
    EXPECT_EQ(CFileDialog::openJobCount(), 0);
}

// Ids wrap around past 0 and pass over an id still open.
TEST(FileDialog, IdsWrapWithoutReusingAnOpenOne)
{
    DialogTree t;
    CFileDialog::setNextJobId(0xFFFFFFFFu);
    ASSERT_EQ(takeText(CFileDialog::openDialog(t.view, csvRequest(FileDialogMode::kSave, "a"))), "");
    CFileDialog::setNextJobId(0xFFFFFFFFu);
    ASSERT_EQ(takeText(CFileDialog::openDialog(t.view, csvRequest(FileDialogMode::kSave, "b"))), "");
    EXPECT_EQ(CFileDialog::nextJobId(), 2u);
    t.answer({"/a/a.csv"});
    t.answer({"/a/b.csv"});
    platform::mainLoop().runUntilIdle();
    t.lastPanel();
    ASSERT_EQ(t.requests.size(), 2u);
    EXPECT_EQ(t.requests[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(t.requests[1].id, 1u);
    ASSERT_EQ(t.listener->results.size(), 2u);
    EXPECT_EQ(t.listener->results[1]["filename"], "b.csv");
}

TEST(FileDialog, CancelOrAGoneRequesterGivesNothing)
{
    {
        DialogTree t;
        t.answer({});
        ASSERT_EQ(t.request(csvRequest(FileDialogMode::kSave, "x")), "");
        t.answer({""});
        ASSERT_EQ(t.request(csvRequest(FileDialogMode::kSave, "x")), "");
        EXPECT_TRUE(t.listener->results.empty());
        EXPECT_EQ(CFileDialog::openJobCount(), 0);
    }
    // The requester's tree is destroyed while its panel is open.
    platform::HeadlessDesktop desktop;
    {
        DialogTree t;
        platform::setDesktop(&desktop);
        desktop.scriptDialog({"/a/x.csv"});
        ASSERT_EQ(takeText(CFileDialog::openDialog(t.view, csvRequest(FileDialogMode::kSave, "x"))), "");
        // The tree goes first; the loop then shows the panel and delivers
        // its answer to nobody.
    }
    EXPECT_EQ(desktop.dialogRequests().size(), 1u);
    EXPECT_EQ(CFileDialog::openJobCount(), 0);
}

TEST(FileDialog, InvalidModeIsLoggedAndTheJobClosed)
{
    DialogTree t;
    daxtest::LogCapture log;
    ASSERT_EQ(t.request(csvRequest(FileDialogMode(3), "x")), "");
    EXPECT_TRUE(t.desktop.dialogRequests().empty());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "Invalid file dialog mode.");
    EXPECT_EQ(CFileDialog::openJobCount(), 0);
}

// Through the desktop runner: with neither program the request fails at
// once, naming both; with a stand-in zenity the panel's output becomes the
// result.
TEST(FileDialog, DesktopRunnerShowsPanelsThroughItsPrograms)
{
    DialogTree t;
    platform::DesktopRunner runner;
    platform::setDesktop(&runner);
    {
        daxtest::StandInPrograms none({}, false);
        const std::string error =
            daxtest::messageOf(CFileDialog::openDialog(t.view, csvRequest(FileDialogMode::kSave, "x")));
        EXPECT_EQ(error, "No file dialog can be shown: neither zenity nor kdialog was found on PATH.");
        EXPECT_EQ(CFileDialog::openJobCount(), 0);
    }
    daxtest::StandInPrograms programs({"zenity"}, false);
    programs.answer("zenity", "/home/u/curve\n");
    ASSERT_EQ(takeText(CFileDialog::openDialog(t.view, csvRequest(FileDialogMode::kSave, "cur?ve"))), "");
    platform::mainLoop().runUntilIdle(); // the open step starts the panel
    runner.waitIdle();
    platform::mainLoop().runUntilIdle();
    // Titled with the product's name, not the panel program's.
    EXPECT_EQ(programs.args("zenity"),
        (Args {"--file-selection", "--title=Varnelle", "--save", "--confirm-overwrite", "--filename=./cur ve",
            "--file-filter=*.csv"}));
    EXPECT_EQ(t.lastResult(), (Result{{"path", "/home/u/"}, {"filename", "curve.csv"}}));
    platform::setDesktop(&t.desktop);
}

TEST(FileDialog, ASuggestedNameIsOnePlainFileName)
{
    const struct {
        const char* text;
        const char* suggested;
    } cases[] = {
        {"(n/a) Wide", "(n a) Wide"},
        {"a\tb\nc\x7f" "d", "a b c d"},
        {"../../etc/passwd", " .. etc passwd"},
        {"...", ""},
        {".hidden.cpf", "hidden.cpf"},
        {"Varnelle_.x", "Varnelle_.x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(CFileDialog::suggestedFileName(CString(c.text))), c.suggested) << c.text;
}
