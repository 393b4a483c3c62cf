#include "Platform/Desktop/DesktopRunner.h"

#include "Platform/MainLoop.h"
#include "support/StandInPrograms.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

using dax::platform::DesktopRunner;
using dax::platform::FileDialogMode;
using dax::platform::FileDialogResult;
using dax::platform::FileDialogSpec;
using dax::platform::URLOpenResult;
using dax::platform::mainLoop;
using daxtest::StandInPrograms;
using Args = std::vector<std::string>;

namespace {

// The results that reached the main-thread loop, by request id.
struct Results {
    std::vector<uint32_t> ids;
    std::vector<FileDialogResult> results;
};

void collect(void* context, uint32_t id, const FileDialogResult& result)
{
    auto* r = static_cast<Results*>(context);
    r->ids.push_back(id);
    r->results.push_back(result);
}

// A program of the stand-ins' folder that runs the shell text body.
void writeProgram(const StandInPrograms& programs, const char* name, const std::string& body)
{
    const std::string file = programs.dir() + "/" + name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    chmod(file.c_str(), 0755);
}

// The answers for addresses that reached the main-thread loop, by id.
struct URLResults {
    std::vector<uint32_t> ids;
    std::vector<std::string> problems;
};

void collectURL(void* context, uint32_t id, const URLOpenResult& result)
{
    auto* r = static_cast<URLResults*>(context);
    r->ids.push_back(id);
    r->problems.push_back(result.problem);
}

// Hands one address to a runner and returns the problem its answer names
// once the answer has reached the loop ("" when the page opened). Each
// stand-in ends at once, so its end decides however slow the machine.
std::string openAddress(const std::string& url)
{
    mainLoop().setLoopThread();
    URLResults r;
    {
        DesktopRunner runner;
        runner.addressProgramGrace = std::chrono::hours(1);
        runner.openURL(9, url, collectURL, &r);
        runner.waitIdle();
    }
    mainLoop().runUntilIdle();
    EXPECT_EQ(r.ids, std::vector<uint32_t>{9}) << url;
    return r.problems.empty() ? "no answer" : r.problems[0];
}

// Runs one panel and returns its result once it has reached the loop.
FileDialogResult runPanel(const FileDialogSpec& spec)
{
    mainLoop().setLoopThread();
    Results r;
    {
        DesktopRunner runner;
        runner.runFileDialog(7, spec, collect, &r);
        runner.waitIdle();
    }
    mainLoop().runUntilIdle();
    EXPECT_EQ(r.ids, std::vector<uint32_t>{7});
    return r.results.empty() ? FileDialogResult{} : r.results[0];
}

FileDialogSpec makeSpec(FileDialogMode mode, const char* folder, const char* name, Args types, bool multiple = false,
    const char* title = "")
{
    FileDialogSpec s;
    s.mode = mode;
    s.folder = folder;
    s.fileName = name;
    s.fileTypes = std::move(types);
    s.multiple = multiple;
    s.title = title;
    return s;
}

} // namespace

// Each mode reaches each program as exactly this argument vector.
TEST(DesktopRunner, PanelsReachTheProgramAsExactArgumentVectors)
{
    struct Case {
        const char* program;
        FileDialogSpec spec;
        Args args;
    };
    const Case cases[] = {
        {"zenity", makeSpec(FileDialogMode::kOpen, "/f", "n", {"csv", "txt"}),
            {"--file-selection", "--filename=/f/n", "--file-filter=*.csv *.txt"}},
        {"zenity", makeSpec(FileDialogMode::kOpen, "/f", "", {"cpf"}, true),
            {"--file-selection", "--multiple", "--separator=\n", "--filename=/f/", "--file-filter=*.cpf"}},
        {"zenity", makeSpec(FileDialogMode::kSave, "/my folder", "curve", {"csv"}),
            {"--file-selection", "--save", "--confirm-overwrite", "--filename=/my folder/curve",
                "--file-filter=*.csv"}},
        {"zenity", makeSpec(FileDialogMode::kFolder, "/f/", "ignored", {"csv"}),
            {"--file-selection", "--directory", "--filename=/f/"}},
        {"zenity", makeSpec(FileDialogMode::kOpen, "", "", {}), {"--file-selection"}},
        {"kdialog", makeSpec(FileDialogMode::kOpen, "/f", "n", {"csv", "txt"}),
            {"--getopenfilename", "/f/n", "*.csv *.txt"}},
        {"kdialog", makeSpec(FileDialogMode::kOpen, "/f", "", {"cpf"}, true),
            {"--getopenfilename", "/f/", "*.cpf", "--multiple", "--separate-output"}},
        {"kdialog", makeSpec(FileDialogMode::kSave, "/f", "curve", {"csv"}),
            {"--getsavefilename", "/f/curve", "*.csv"}},
        {"kdialog", makeSpec(FileDialogMode::kFolder, "/f", "", {}), {"--getexistingdirectory", "/f/"}},
        // A start that could read as an option is made a relative path.
        {"kdialog", makeSpec(FileDialogMode::kFolder, "-rf", "", {}), {"--getexistingdirectory", "./-rf/"}},
        {"kdialog", makeSpec(FileDialogMode::kOpen, "", "", {}), {"--getopenfilename", "."}},
        // The panel carries the title it is given, as one argument whatever
        // it holds.
        {"zenity", makeSpec(FileDialogMode::kSave, "/f", "n", {"cpf"}, false, "Varnelle"),
            {"--file-selection", "--title=Varnelle", "--save", "--confirm-overwrite", "--filename=/f/n",
                "--file-filter=*.cpf"}},
        {"zenity", makeSpec(FileDialogMode::kFolder, "/f", "", {}, false, "V's \"panel\"; $(x)"),
            {"--file-selection", "--title=V's \"panel\"; $(x)", "--directory", "--filename=/f/"}},
        {"kdialog", makeSpec(FileDialogMode::kOpen, "/f", "", {"cpf"}, true, "Varnelle"),
            {"--title", "Varnelle", "--getopenfilename", "/f/", "*.cpf", "--multiple", "--separate-output"}},
        {"kdialog", makeSpec(FileDialogMode::kFolder, "/f", "", {}, false, "-x y"),
            {"--title", "-x y", "--getexistingdirectory", "/f/"}},
    };
    for (const Case& c : cases) {
        StandInPrograms programs({c.program}, false);
        programs.answer(c.program, "/f/x\n");
        runPanel(c.spec);
        EXPECT_EQ(programs.calls(c.program), 1) << c.program;
        EXPECT_EQ(programs.args(c.program), c.args) << c.program << " mode " << int32_t(c.spec.mode);
        Args full{c.program};
        full.insert(full.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(DesktopRunner::dialogArguments(c.program, c.spec), full);
    }
}

TEST(DesktopRunner, ZenityIsPreferredAndKdialogTakesOverWithoutIt)
{
    {
        StandInPrograms both({"zenity", "kdialog"}, false);
        EXPECT_EQ(DesktopRunner::dialogProgram(), "zenity");
        runPanel(makeSpec(FileDialogMode::kFolder, "/f", "", {}));
        EXPECT_EQ(both.calls("zenity"), 1);
        EXPECT_EQ(both.calls("kdialog"), 0);
    }
    StandInPrograms kdialogOnly({"kdialog"}, false);
    EXPECT_EQ(DesktopRunner::dialogProgram(), "kdialog");
    DesktopRunner runner;
    EXPECT_EQ(runner.fileDialogProblem(), "");
}

// Exit 0 with a path is a choice; anything else is a cancel.
TEST(DesktopRunner, OutputIsParsedAndAnythingButExitZeroWithAPathCancels)
{
    struct Case {
        const char* output;
        int status;
        Args paths;
    };
    const Case cases[] = {
        {"/home/u/curve.csv\n", 0, {"/home/u/curve.csv"}},
        {"/home/u/a b.cpf\n/home/u/c.cpf\n", 0, {"/home/u/a b.cpf", "/home/u/c.cpf"}},
        {"/no/newline", 0, {"/no/newline"}},
        {"/x\n\n/y\n", 0, {"/x", "/y"}},
        {"", 0, {}},
        {"/home/u/x\n", 1, {}},
        {"/home/u/x\n", 5, {}},
    };
    for (const Case& c : cases) {
        StandInPrograms programs({"zenity"}, false);
        programs.answer("zenity", c.output, c.status);
        FileDialogResult r = runPanel(makeSpec(FileDialogMode::kOpen, "/f", "", {}, true));
        EXPECT_EQ(r.paths, c.paths) << c.output << " exit " << c.status;
        EXPECT_EQ(r.problem, "");
    }
}

TEST(DesktopRunner, WithNeitherProgramNoPanelIsShownAndBothAreNamed)
{
    StandInPrograms none({}, false);
    DesktopRunner runner;
    EXPECT_EQ(runner.fileDialogProblem(), "neither zenity nor kdialog was found on PATH");
    FileDialogResult r = runPanel(makeSpec(FileDialogMode::kOpen, "/f", "", {}));
    EXPECT_TRUE(r.paths.empty());
    EXPECT_EQ(r.problem, "neither zenity nor kdialog was found on PATH");
    EXPECT_EQ(openAddress("https://h/"), "no program to open web pages was found (xdg-open is missing)");
}

// Panels run one after the other, in the order asked for, each with its own
// answer, and every child is reaped.
TEST(DesktopRunner, PanelsRunOneAtATimeInOrder)
{
    mainLoop().setLoopThread();
    StandInPrograms programs({"zenity"}, false);
    programs.answer("zenity", "/first\n", 0, 1);
    programs.answer("zenity", "", 1, 2);
    programs.answer("zenity", "/third\n", 0, 3);
    Results r;
    DesktopRunner runner;
    for (uint32_t id : {4u, 5u, 6u})
        runner.runFileDialog(id, makeSpec(FileDialogMode::kSave, "/f", "n", {}), collect, &r);
    runner.waitIdle();
    mainLoop().runUntilIdle();
    EXPECT_EQ(r.ids, (std::vector<uint32_t>{4, 5, 6}));
    ASSERT_EQ(r.results.size(), 3u);
    EXPECT_EQ(r.results[0].paths, Args{"/first"});
    EXPECT_TRUE(r.results[1].paths.empty());
    EXPECT_EQ(r.results[2].paths, Args{"/third"});
    EXPECT_EQ(programs.calls("zenity"), 3);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
}

// Text that a shell would act on reaches the program untouched, as one
// argument.
TEST(DesktopRunner, AddressesGoToXdgOpenAsOneArgument)
{
    StandInPrograms programs({"xdg-open"}, false);
    const std::string marker = programs.dir() + "/p";
    const std::string urls[] = {"http://h/a%20b?x=1&y=2", "https://h/;$(touch " + marker + ")", "https://h/'\"`|&"};
    // One at a time: the stand-in numbers its calls.
    for (const std::string& url : urls)
        EXPECT_EQ(openAddress(url), "") << url;
    ASSERT_EQ(programs.calls("xdg-open"), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(programs.args("xdg-open", i + 1), Args{urls[i]});
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
}

// A runner that goes while its panel is open ends the panel and delivers
// nothing.
TEST(DesktopRunner, DestroyingTheRunnerEndsTheOpenPanel)
{
    mainLoop().setLoopThread();
    mainLoop().runUntilIdle();
    StandInPrograms programs({}, false);
    // A panel that stays open until it is ended.
    const std::string started = programs.dir() + "/started";
    writeProgram(programs, "zenity", "printf x > '" + started + "'\nexec /bin/sleep 100");
    Results r;
    {
        DesktopRunner runner;
        runner.runFileDialog(1, makeSpec(FileDialogMode::kOpen, "/f", "", {}), collect, &r);
        runner.runFileDialog(2, makeSpec(FileDialogMode::kOpen, "/f", "", {}), collect, &r);
        while (!std::filesystem::exists(started))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mainLoop().runUntilIdle();
    EXPECT_TRUE(r.ids.empty());
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
}

// How xdg-open ends says whether the page opened, in words a message can
// show; a missing xdg-open is said to be missing.
TEST(DesktopRunner, TheAddressProgramsEndSaysWhetherThePageOpened)
{
    struct Case {
        const char* script; // xdg-open's body; null: no xdg-open at all
        const char* problem;
    };
    const Case cases[] = {
        {"exit 0", ""},
        {"exit 1", "xdg-open could not open it (exit status 1)"},
        {"exit 3", "xdg-open found no program to open web pages"},
        {"exit 4", "xdg-open could not open it (exit status 4)"},
        {"kill -KILL $$", "xdg-open was ended by signal 9"},
        {nullptr, "no program to open web pages was found (xdg-open is missing)"},
    };
    for (const Case& c : cases) {
        const char* name = c.script ? c.script : "missing";
        StandInPrograms programs({}, false);
        if (c.script)
            writeProgram(programs, "xdg-open", c.script);
        EXPECT_EQ(openAddress("https://h/"), c.problem) << name;
    }
    // A program some other code reaped (a host that reaps every child) ended
    // in a way nobody knows: the page is taken as opened.
    EXPECT_EQ(DesktopRunner::addressProgramProblem(-1), "");
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
}

// An xdg-open that runs the browser itself runs as long as the browser: once
// it has run past the grace, the page counts as opened, and it is reaped
// when it ends, with no second answer.
TEST(DesktopRunner, AnAddressProgramStillRunningAfterTheGraceHasOpenedThePage)
{
    mainLoop().setLoopThread();
    mainLoop().runUntilIdle();
    StandInPrograms programs({}, false);
    const std::string fifo = programs.dir() + "/browser-closes";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Runs until the test writes a line into the pipe.
    writeProgram(programs, "xdg-open", "read -r line < '" + fifo + "'\nexit 4");
    URLResults r;
    DesktopRunner runner;
    runner.addressProgramGrace = std::chrono::milliseconds(50);
    runner.openURL(3, "https://h/", collectURL, &r);
    while (r.ids.empty()) {
        mainLoop().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(r.ids, std::vector<uint32_t>{3});
    EXPECT_EQ(r.problems, std::vector<std::string>{""});
    std::ofstream(fifo) << "closed\n";
    runner.waitIdle();
    mainLoop().runUntilIdle();
    EXPECT_EQ(r.ids.size(), 1u) << "one answer only";
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
}
