#include "UITestSupport.h"

#include "Platform/Desktop/DesktopRunner.h"
#include "UI/Window/URLOpener.h"
#include "support/StandInPrograms.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace dax;
using daxtest::EditorTree;
using daxtest::takeText;
using Args = std::vector<std::string>;

namespace {

struct OpenerTree : EditorTree {
    OpenerTree() { opener = add(find("ui"), "ui:url-opener", "homepage"); }
    // Sets "url" and runs "open-url", as a button's command does.
    void open(const std::string& url)
    {
        ASSERT_EQ(takeText(opener->setAttribute("url", url.c_str(), true)), "");
        ASSERT_EQ(takeText(opener->runEvent("open-url")), "");
    }
    CObject* opener;
};

} // namespace

// Blanks travel as "%20"; nothing else of the address changes.
TEST(URLOpener, AllowedAddressesReachTheDesktopWithBlanksEncoded)
{
    struct Case {
        const char* url;
        const char* opened;
    };
    const Case cases[] = {
        {"http://h/a b?x=1&y=2", "http://h/a%20b?x=1&y=2"},
        {"https://h/;$(touch p)", "https://h/;$(touch%20p)"},
        {"https://h/;`touch$IFS/p`|&'\"", "https://h/;`touch$IFS/p`|&'\""},
        {"HTTPS://h/", "HTTPS://h/"},
        {"mailto:support@daxmoor.example?subject=Varnelle 1.6", "mailto:support@daxmoor.example?subject=Varnelle%201.6"},
        {"https://h/caf\xE9", "https://h/caf\xC3\xA9"},
    };
    OpenerTree t;
    daxtest::LogCapture log;
    Args expected;
    for (const Case& c : cases) {
        t.open(c.url);
        expected.push_back(c.opened);
    }
    EXPECT_EQ(t.desktop.openedURLs(), expected);
    EXPECT_TRUE(log.lines.empty());
}

TEST(URLOpener, OtherSchemesEmptyTextAndControlCharactersAreRefused)
{
    struct Case {
        const char* url;
        const char* reason;
    };
    const Case cases[] = {
        {"file:///etc/passwd", "only http, https and mailto addresses are opened"},
        {"javascript:alert(1)", "only http, https and mailto addresses are opened"},
        {"www.daxmoor.example", "only http, https and mailto addresses are opened"},
        {"-h", "only http, https and mailto addresses are opened"},
        {"", "the address is empty"},
        {"https://h/a\nb", "the address holds control characters"},
        {"https://h/\x7F", "the address holds control characters"},
    };
    OpenerTree t;
    for (const Case& c : cases) {
        daxtest::LogCapture log;
        t.open(c.url);
        ASSERT_EQ(log.lines.size(), 1u) << c.url;
        const std::string expected = "URL not opened ('" + std::string(c.url) + "'): " + c.reason + ". // ui.homepage";
        EXPECT_EQ(log.lines[0], expected);
    }
    EXPECT_TRUE(t.desktop.openedURLs().empty());
}

// Through the desktop runner and a stand-in xdg-open: the address arrives as
// one argument, and nothing of it is run.
TEST(URLOpener, XdgOpenReceivesTheAddressAsOneArgument)
{
    OpenerTree t;
    daxtest::StandInPrograms programs({"xdg-open"}, false);
    platform::DesktopRunner runner;
    platform::setDesktop(&runner);
    // A shell would make this file; $IFS stands for the blank, which would
    // travel as "%20".
    const std::string marker = programs.dir() + "/p";
    const std::string urls[] = {"http://h/a b?x=1&y=2", "https://h/;$(touch$IFS" + marker + ")", "file:///etc/passwd",
                                "javascript:alert(1)", ""};
    for (const std::string& url : urls) {
        t.open(url);
        runner.waitIdle();
    }
    platform::setDesktop(&t.desktop);
    ASSERT_EQ(programs.calls("xdg-open"), 2);
    EXPECT_EQ(programs.args("xdg-open", 1), Args{"http://h/a%20b?x=1&y=2"});
    EXPECT_EQ(programs.args("xdg-open", 2), Args{urls[1]});
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// The desktop's answer comes on the loop: a missing xdg-open is logged then,
// in the words the message window shows.
TEST(URLOpener, MissingXdgOpenIsLogged)
{
    OpenerTree t;
    daxtest::StandInPrograms none({}, false);
    platform::DesktopRunner runner;
    platform::setDesktop(&runner);
    daxtest::LogCapture log;
    t.open("https://h/");
    platform::setDesktop(&t.desktop);
    EXPECT_TRUE(log.lines.empty()) << "logged before the answer came";
    t.step(0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
        "URL not opened ('https://h/'): no program to open web pages was found (xdg-open is missing). // ui.homepage");
}

// Whatever the desktop answers, it reaches the opener once; an opener gone
// before its answer is not reached at all (the answer finds nothing).
TEST(URLOpener, AnOpenerGoneBeforeItsAnswerHearsNothing)
{
    OpenerTree t;
    t.desktop.setURLOpenProblem("xdg-open could not open it (exit status 4)");
    daxtest::LogCapture log;
    t.open("https://h/a b");
    t.step(0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "URL not opened ('https://h/a%20b'): xdg-open could not open it (exit status 4). // ui.homepage");
    t.open("https://h/");
    t.opener->destroy();
    t.step(0);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(t.desktop.openedURLs().empty());
}
