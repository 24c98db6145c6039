#pragma once
// The host's one connection to the X server, for the plug-in editor windows. It opens at the first
// editor window (never without DISPLAY) and stays open until the process ends. X errors on it
// never end the process: a handler of ours records them (Xlib's default handler would exit), and
// the calls that may meet a window that is gone run with the errors trapped.

#include <X11/Xlib.h>

#include <cstdint>

namespace ortle::plughost {

// XInitThreads, first thing in serve mode: plug-ins open connections of their own on any thread.
void prepare_x_threads();

// The connection, opened now if it is not yet; null when no display can be opened.
Display* editor_display();
// The connection when it is open, else null (it is not opened here).
Display* open_editor_display();

// Runs `call` with X errors trapped, waits for the server's answers, and answers whether no error
// came back.
template <typename Call>
bool without_x_errors(Display* display, Call&& call);

// Whether `window` is a window the server knows (XGetWindowAttributes; BadWindow gives false).
bool x_window_exists(Display* display, std::uint64_t window);

// The atoms the editor windows use, interned once per connection.
struct EditorAtoms {
    Atom wm_protocols = 0;
    Atom wm_delete_window = 0;
    Atom net_wm_name = 0;
    Atom utf8_string = 0;
};
const EditorAtoms& editor_atoms();

namespace detail {
void begin_x_trap(Display* display);
bool end_x_trap(Display* display);
}  // namespace detail

template <typename Call>
bool without_x_errors(Display* display, Call&& call) {
    detail::begin_x_trap(display);
    call();
    return detail::end_x_trap(display);
}

}  // namespace ortle::plughost
