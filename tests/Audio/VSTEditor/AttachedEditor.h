#pragma once
// An editor view of an in-process instance, attached as a Linux host
// attaches it: into a top-level window of the test's own X connection, with
// a host frame whose run loop the test runs. Owns the frame and releases the
// view (removed first) when it goes; the host window belongs to the
// connection. Main thread only.
#include "EditorTestSupport.h"
#include "Platform/X11/X11TestSupport.h"

#include "Audio/VST/AudioWrapperVST3Editor.h"

#include <cstdint>

namespace editortest {

// The host's window handle as attached() takes it.
inline void* windowHandle(xcb_window_t id)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
}

// Where the host's top-level window sits on the screen, and its size.
struct HostPlace {
    int x, y, width, height;
};

struct AttachedEditor {
    // editor: a view from createView, owned from here on (may be null).
    AttachedEditor(dax::CAudioWrapperVST3Editor* view, x11test::TestClient& client, HostPlace place)
        : editor(view)
    {
        host = client.makeTopLevel(place.x, place.y, place.width, place.height);
        client.sync();
        if (editor)
            editor->setFrame(&frame);
    }
    ~AttachedEditor()
    {
        if (editor) {
            editor->removed();
            editor->setFrame(nullptr);
            editor->release();
        }
    }
    AttachedEditor(const AttachedEditor&) = delete;
    AttachedEditor& operator=(const AttachedEditor&) = delete;

    tresult attach() { return editor->attached(windowHandle(host), "X11EmbedWindowID"); }

    TestFrame frame;
    xcb_window_t host = 0;
    dax::CAudioWrapperVST3Editor* editor = nullptr;
};

} // namespace editortest
