#pragma once

#include <xcb/xcb.h>

class QByteArray;
class QWidget;

namespace nimbrel {

// Keeps a window of ours off the taskbar while it stays a normal window that takes the
// focus: on X11 it asks for _NET_WM_STATE_SKIP_TASKBAR each time it is shown (a window
// manager drops the state of a hidden window). Elsewhere it does nothing.
void KeepOffTaskbar(QWidget* window);

// The X11 atom of this name, created if missing; XCB_ATOM_NONE if the server does not answer.
xcb_atom_t InternAtom(xcb_connection_t* connection, const QByteArray& name);

} // namespace nimbrel
