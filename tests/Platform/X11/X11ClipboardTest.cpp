// The X11 clipboard on a real display (Xvfb in the test script): the text
// another client copies reaches the in-process store, whole or in INCR
// pieces; our copy is served as UTF8_STRING, STRING and TARGETS; an owner
// that never answers holds nothing up; more than 1 MiB is refused.
#include "X11TestSupport.h"

#include "Platform/Clipboard.h"
#include "Platform/MainLoop.h"
#include "Platform/PlatformLog.h"
#include "Platform/X11/X11Backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

using namespace dax::platform;
using namespace dax::platform::x11;
using namespace x11test;

namespace {

// The static is built on first use and shared by the whole program, so the log sink, a lambda that
// captures nothing, can reach it. SetUp() empties it, which keeps one test's lines out of the
// next.
std::vector<std::string>& logLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// An empty store gives an empty string, which the tests read as "nothing was taken".
std::string storeText()
{
    const std::vector<uint8_t> bytes = clipboardUtf8Text();
    return std::string(bytes.begin(), bytes.end());
}


// Another client owning CLIPBOARD: it answers UTF8_STRING requests with its
// text (whole, or in INCR pieces of chunk bytes), or, when silent, never.
struct Owner {
    // Keeps a reference to the client, which must outlive the owner. The selection is not claimed
    // here: that waits for own(), so a test can set silent or chunk first.
    Owner(TestClient& client, std::string text) : c(client), data(std::move(text))
    {
        window = c.makeTopLevel(0, 0, 10, 10);
        clipboard = c.atom("CLIPBOARD");
        utf8 = c.atom("UTF8_STRING");
        incrAtom = c.atom("INCR");
    }
    // The round trip in sync() means the server has processed the claim before the test goes on.
    void own()
    {
        xcb_set_selection_owner(c.conn, window, clipboard, XCB_CURRENT_TIME);
        c.sync();
    }
    // The mask strips the top bit, which X sets on events that came through SendEvent, so sent and
    // genuine events compare alike. The event still belongs to the client, which frees it after
    // the round.
    void handle(const xcb_generic_event_t* event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST)
            answer(reinterpret_cast<const xcb_selection_request_event_t*>(event));
        else if (type == XCB_PROPERTY_NOTIFY)
            nextPiece(reinterpret_cast<const xcb_property_notify_event_t*>(event));
    }
    void answer(const xcb_selection_request_event_t* e)
    {
        // Counted before the silent check, so a test can see that it was asked even when no answer
        // goes out.
        ++requests;
        if (silent)
            return;
        xcb_selection_notify_event_t n {};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.requestor = e->requestor;
        n.selection = e->selection;
        n.target = e->target;
        n.time = e->time;
        // A property of None tells the requestor that the conversion is refused. It stays so for
        // targets other than UTF8_STRING, TARGETS included.
        n.property = XCB_ATOM_NONE;
        if (e->target == utf8) {
            if (chunk > 0) {
                // Told of the requestor's deletions, piece by piece.
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                // Selected before the INCR property is written: the requestor's first deletion
                // starts the transfer, and it would be missed if it came earlier than the
                // selection. Event masks are kept per client, so the requestor's own mask is
                // untouched.
                xcb_change_window_attributes(c.conn, e->requestor, XCB_CW_EVENT_MASK, &mask);
                const uint32_t size = uint32_t(data.size());
                // The INCR property carries the announced size, not text. The text follows in
                // nextPiece().
                xcb_change_property(c.conn, XCB_PROP_MODE_REPLACE, e->requestor, e->property, incrAtom, 32, 1, &size);
                // One transfer is tracked at a time: a new request overwrites this state and
                // starts again at offset 0.
                requestor = e->requestor;
                property = e->property;
                offset = 0;
                sending = true;
            } else {
                xcb_change_property(c.conn, XCB_PROP_MODE_REPLACE, e->requestor, e->property, utf8, 8,
                    uint32_t(data.size()), data.data());
            }
            // Named after the data or the INCR marker has been stored, because the requestor may
            // read the property as soon as the notify arrives.
            n.property = e->property;
        }
        xcb_send_event(c.conn, 0, e->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
        xcb_flush(c.conn);
    }
    // Each deletion by the requestor asks for one more piece. With 300000 bytes and chunk 65536,
    // four full pieces go out, then 37856 bytes, then an empty piece.
    void nextPiece(const xcb_property_notify_event_t* e)
    {
        // Our own writes to the property also raise notifies, with the state NewValue. Answering
        // those would overwrite pieces that have not been read yet.
        if (!sending || e->window != requestor || e->atom != property || e->state != XCB_PROPERTY_DELETE)
            return;
        // offset does not pass data.size() while data keeps its length, so the subtraction cannot
        // wrap; at the end it gives 0.
        const size_t n = std::min(chunk, data.size() - offset);
        xcb_change_property(
            c.conn, XCB_PROP_MODE_REPLACE, requestor, property, utf8, 8, uint32_t(n), data.data() + offset);
        offset += n;
        // The empty piece ends the transfer.
        if (n == 0)
            sending = false;
        xcb_flush(c.conn);
    }

    TestClient& c;
    std::string data;
    xcb_window_t window = 0;
    xcb_atom_t clipboard = 0, utf8 = 0, incrAtom = 0;
    bool silent = false;
    size_t chunk = 0; // > 0: INCR in pieces of this many bytes
    int requests = 0;
    // True from the INCR announcement until the empty piece has been written; a test can wait on
    // it for the end of a transfer.
    bool sending = false;
    xcb_window_t requestor = 0;
    xcb_atom_t property = 0;
    size_t offset = 0;
};

class X11Selection : public ::testing::Test {
protected:
    // Work left on the main loop runs first, so that it cannot write into the log or the store
    // once they are cleared. The back end opens last, on an empty store and with the sink in
    // place.
    void SetUp() override
    {
        X11_REQUIRE_DISPLAY();
        mainLoop().runUntilIdle();
        logLines().clear();
        setPlatformLogSink([](const char* line) { logLines().emplace_back(line); });
        clipboardClear();
        client = std::make_unique<TestClient>();
        std::string problem;
        backend = X11Backend::open(nullptr, nullptr, problem);
        ASSERT_TRUE(backend) << problem;
        ASSERT_NE(backend->clipboard(), nullptr);
    }
    // Also runs after a failed assertion in SetUp(), hence the test for a back end. The error
    // count is read before the reset, since the connection belongs to the back end, and the sink
    // stays until the back end has closed.
    void TearDown() override
    {
        if (backend) {
            EXPECT_EQ(backend->connection().errorCount(), 0) << "the back end saw X errors";
            backend.reset();
        }
        setPlatformLogSink(nullptr);
        clipboardClear();
        mainLoop().runUntilIdle();
    }

    // Copies here, then waits for the server to have taken our claim: the
    // test client's own requests (a window, a conversion, a claim) may
    // otherwise be served before the back end's under load.
    void copyHere(const std::string& utf8)
    {
        clipboardClear();
        clipboardPutFlavour(1, kClipboardUtf8Type, utf8.data(), utf8.size());
        ASSERT_TRUE(backend->connection().sync());
        // Asked over the client's connection, so this is the owner another program would see, not
        // the back end's own belief.
        xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(
            client->conn, xcb_get_selection_owner(client->conn, client->atom("CLIPBOARD")), nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->owner, backend->clipboard()->window());
        std::free(r);
    }

    // Both sides handle their events until done() or a few seconds passed.
    template <class Done> bool exchange(Owner* owner, Done done)
    {
        // 1500 rounds with 2 ms of sleep make at least 3 seconds before giving up. Both
        // connections are served by this one thread, so neither side may block while it waits for
        // the other.
        for (int round = 0; round < 1500; ++round) {
            backend->pumpEvents();
            client->pump();
            for (xcb_generic_event_t* e : client->events)
                if (owner)
                    owner->handle(e);
            client->clearEvents();
            if (done())
                return true;
            usleep(2000);
        }
        return false;
    }

    // The client asks for our selection as target; the property's type and
    // bytes.
    bool request(xcb_window_t window, const char* target, xcb_atom_t& type, std::string& bytes)
    {
        // Returns false for a refusal, for no answer in time and for an unreadable property; type
        // and bytes then keep their old values, so callers check the result first.
        const xcb_atom_t property = client->atom("TEST_CLIPBOARD");
        xcb_convert_selection(
            client->conn, window, client->atom("CLIPBOARD"), client->atom(target), property, XCB_CURRENT_TIME);
        xcb_flush(client->conn);
        bool answered = false;
        xcb_atom_t answer = XCB_ATOM_NONE;
        // The first SelectionNotify is taken as the answer, whatever its target, so requests must
        // be made one at a time.
        for (int round = 0; round < 1500 && !answered; ++round) {
            backend->pumpEvents();
            client->pump();
            for (xcb_generic_event_t* e : client->events)
                if ((e->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                    answered = true;
                    answer = reinterpret_cast<xcb_selection_notify_event_t*>(e)->property;
                }
            client->clearEvents();
            if (!answered)
                usleep(2000);
        }
        if (!answered || answer == XCB_ATOM_NONE)
            return false;
        // The delete flag removes the property once it is read to its end, leaving the name free
        // for the next request. The length counts 32-bit units, so up to 4 MiB fit.
        xcb_get_property_reply_t* p = xcb_get_property_reply(client->conn,
            xcb_get_property(client->conn, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        if (!p)
            return false;
        type = p->type;
        bytes.assign(static_cast<const char*>(xcb_get_property_value(p)), size_t(xcb_get_property_value_length(p)));
        std::free(p);
        return true;
    }

    std::unique_ptr<TestClient> client;
    std::unique_ptr<X11Backend> backend;
};

} // namespace

TEST_F(X11Selection, AnotherClientsCopyReachesTheStore)
{
    Owner owner(*client, "h\xC3\xA9llo from X");
    owner.own();
    EXPECT_TRUE(exchange(&owner, [] { return storeText() == "h\xC3\xA9llo from X"; })) << storeText();
    // The owner copies again: the store follows when our window takes the
    // key focus.
    owner.data = "again";
    // Changing data makes no new claim, so the server has no ownership change to report; the focus
    // call is what makes the back end ask again.
    backend->keyFocusTaken();
    EXPECT_TRUE(exchange(&owner, [] { return storeText() == "again"; })) << storeText();
}

TEST_F(X11Selection, OurCopyIsServedAsUtf8StringAndTargets)
{
    copyHere("\xC3\xBCnic\xE2\x9C\x93");
    EXPECT_TRUE(backend->clipboard()->ownsSelection());
    const xcb_window_t window = client->makeTopLevel(0, 0, 10, 10);
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string bytes;
    ASSERT_TRUE(request(window, "UTF8_STRING", type, bytes));
    EXPECT_EQ(type, client->atom("UTF8_STRING"));
    EXPECT_EQ(bytes, "\xC3\xBCnic\xE2\x9C\x93");
    ASSERT_TRUE(request(window, "STRING", type, bytes));
    EXPECT_EQ(type, XCB_ATOM_STRING);
    // STRING is Latin-1: the u with diaeresis shrinks from two bytes to 0xFC, and the check mark,
    // which Latin-1 lacks, becomes a question mark.
    EXPECT_EQ(bytes, "\xFCnic?");
    ASSERT_TRUE(request(window, "TARGETS", type, bytes));
    EXPECT_EQ(type, XCB_ATOM_ATOM);
    // Three atoms of 4 bytes each. Asserted, because the reads below would run past a shorter
    // answer.
    ASSERT_EQ(bytes.size(), 12u);
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(bytes.data());
    EXPECT_EQ(atoms[0], client->atom("TARGETS"));
    EXPECT_EQ(atoms[1], client->atom("UTF8_STRING"));
    EXPECT_EQ(atoms[2], XCB_ATOM_STRING);
    // Anything else is refused.
    EXPECT_FALSE(request(window, "image/png", type, bytes));
}

TEST_F(X11Selection, ASilentOwnerHoldsNothingUp)
{
    copyHere("before");
    Owner silent(*client, "never sent");
    silent.silent = true;
    silent.own();
    // The owner is asked, and reading the store goes on meanwhile.
    EXPECT_TRUE(exchange(&silent, [&] { return silent.requests > 0; }));
    // Ownership is lost with the other client's claim, whether or not that client ever delivers
    // text.
    EXPECT_FALSE(backend->clipboard()->ownsSelection());
    EXPECT_EQ(storeText(), "before");
    // The next owner that answers is followed.
    Owner loud(*client, "answered");
    // Takes the selection over from the silent window. Both owners share one client, and from here
    // exchange() hands its events to this one.
    loud.own();
    EXPECT_TRUE(exchange(&loud, [] { return storeText() == "answered"; })) << storeText();
}

TEST_F(X11Selection, IncrementalTextsAreTakenUpToOneMebibyte)
{
    struct Case {
        const char* name;
        size_t size;
        size_t chunk;
        bool taken;
    };
    // The limit is 1048576 bytes and (3u << 20) / 2 is 1572864, one and a half times that. A chunk
    // of 0 sends the text in a single property.
    const Case cases[] = {
        {"pieces under the limit", 300000, 65536, true},
        {"pieces over the limit", (3u << 20) / 2, 65536, false},
        {"whole over the limit", (3u << 20) / 2, 0, false},
    };
    for (const Case& c : cases) {
        // A known text in the store makes both outcomes visible: an accepted text replaces it, a
        // refused one leaves the store empty.
        copyHere("before");
        logLines().clear();
        std::string text(c.size, 'a');
        // A different last byte shows that the end of the text arrived too.
        text.back() = 'z';
        Owner owner(*client, text);
        owner.chunk = c.chunk;
        owner.own();
        // Waiting for sending to drop means that even a refused text must be drained to its empty
        // piece, so the owner is not left in mid-transfer.
        const bool done =
            exchange(&owner, [&] { return storeText() != "before" && !owner.sending && owner.requests > 0; });
        EXPECT_TRUE(done) << c.name;
        if (c.taken) {
            EXPECT_EQ(storeText(), text) << c.name;
        } else {
            EXPECT_EQ(storeText(), "") << c.name;
            ASSERT_FALSE(logLines().empty()) << c.name;
            EXPECT_NE(logLines().back().find("longer than 1 MiB"), std::string::npos) << c.name;
        }
    }
}
