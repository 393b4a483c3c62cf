#pragma once
// What the text views and the alternative readout share of in-place
// editing: moving the window's key focus (Tab along a tab group) and the
// on-screen keyboard (opening it as a view's pop-up, turning its keys into
// "key-press" events).
//
// Ownership: nothing kept. Threads: the user-interface thread.
#include "Core/Objects/AttrMap.h"
#include "Core/System/ErrorChain.h"
#include "Core/Text/String.h"

namespace dax {

class CObject;
class CView;

// Asks from's window to give the key focus to the view of that full name
// (empty: to none); nothing without a window.
ErrorChain* changeWindowKeyFocus(CView& from, const CString& viewName, bool isTab);
// Opens the on-screen keyboard ("virtual-keyboard-tag") as view's pop-up,
// closing the one the window had open, and records it in the window's
// "last-virtual-keyboard".
ErrorChain* openVirtualKeyboard(CView& view);
// A key of the on-screen keyboard (args "key", "caps-button") as a
// "key-press" on view; "CAPS" turns the caps button over instead.
ErrorChain* pressVirtualKeyboardKey(CObject& view, CAttrMap& args);

} // namespace dax
