#include "win/x_display.hpp"

#include <cstdlib>

namespace ortle::plughost {

namespace {

Display* connection = nullptr;
EditorAtoms atoms;
int trapped_error = 0;
XErrorHandler outer_handler = nullptr;

// Errors on our connection are kept for the trap that waits for them and otherwise ignored.
int keep_x_error(Display*, XErrorEvent* error) {
    trapped_error = error->error_code;
    return 0;
}

}  // namespace

void prepare_x_threads() { XInitThreads(); }

Display* open_editor_display() { return connection; }

Display* editor_display() {
    if (connection != nullptr) return connection;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    connection = XOpenDisplay(name);
    if (connection == nullptr) return nullptr;
    XSetErrorHandler(keep_x_error);
    atoms.wm_protocols = XInternAtom(connection, "WM_PROTOCOLS", False);
    atoms.wm_delete_window = XInternAtom(connection, "WM_DELETE_WINDOW", False);
    atoms.net_wm_name = XInternAtom(connection, "_NET_WM_NAME", False);
    atoms.utf8_string = XInternAtom(connection, "UTF8_STRING", False);
    return connection;
}

const EditorAtoms& editor_atoms() { return atoms; }

namespace detail {

// The handler is process-wide and a plug-in may have put its own in place: ours is set for the
// trapped calls and the plug-in's put back afterwards.
void begin_x_trap(Display* display) {
    XSync(display, False);
    outer_handler = XSetErrorHandler(keep_x_error);
    trapped_error = 0;
}

bool end_x_trap(Display* display) {
    XSync(display, False);
    const bool clean = trapped_error == 0;
    XSetErrorHandler(outer_handler != nullptr ? outer_handler : keep_x_error);
    outer_handler = nullptr;
    return clean;
}

}  // namespace detail

bool x_window_exists(Display* display, std::uint64_t window) {
    if (display == nullptr || window == 0) return false;
    XWindowAttributes attributes{};
    Status status = 0;
    const bool clean = without_x_errors(display, [&] {
        status = XGetWindowAttributes(display, static_cast<Window>(window), &attributes);
    });
    return clean && status != 0;
}

}  // namespace ortle::plughost
