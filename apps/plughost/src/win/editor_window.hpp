#pragma once
// The plug-in editor's top-level X11 window and the main thread's single editor slot.
//
// A window has WM_CLASS "OrtlePluginWindow", is WM_TRANSIENT_FOR its owner (a window of the
// desktop program; 0 or an id that is no window gives none), has its title in WM_NAME and
// _NET_WM_NAME as UTF-8, WM_DELETE_WINDOW as its close box, and a fixed client size of at least
// 100 x 60 given as WM_NORMAL_HINTS with min = max (a resizable view's window leaves them out).
// Opening: close the previous window, create, size, install in the slot, attach the plug-in, then
// map and raise it when `show` is set (hidden, the plug-in's editor still lives in it).
//
// The slot holds at most one window with either a close action (run once when the window closes)
// or a view that follows the window's size. Its content is taken out before any call into a
// plug-in or the X server's destruction of a window, so that an event served meanwhile finds the
// slot consistent; two uses of the slot at once end the process.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::plughost {

inline constexpr std::string_view no_window_text = "Could not make the plugin's window.";
inline constexpr std::string_view window_refused_text = "The plugin's window failed to open.";

// A plug-in view in the slot: told the window's new client size, and detached when the window closes.
class EditorView {
public:
    virtual ~EditorView() = default;
    virtual void on_size(int width, int height) = 0;
    virtual void removed() = 0;
};

// The common form: `attach` gets the new window's XID and answers whether the plug-in's editor
// opened in it; `on_close` runs once when the window closes (it is released unrun when the window
// cannot be made).
base::Result<void> open_vst2_editor_window(std::int64_t owner, std::string_view title, int width, int height,
                                           bool show, const std::function<bool(std::uint64_t)>& attach,
                                           std::function<void()> on_close);

// The view form: a window of `width` x `height` (at least 100 x 60), resizable when `resizable`,
// holding `view`; `attach` as above. On failure the view is detached and dropped.
base::Result<void> open_view_editor_window(std::int64_t owner, std::string_view title, int width, int height,
                                           bool resizable, bool show, std::shared_ptr<EditorView> view,
                                           const std::function<bool(std::uint64_t)>& attach);

// A view's request for a new size (the body of a VST3 plug frame's resizeView): without a
// rectangle `invalid`, with an empty slot `no_window`; otherwise the window's client area becomes
// right - left by bottom - top (no minimum), `view` (when given) is told, and the answer is `done`.
struct ViewRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
enum class ViewResize { done, no_window, invalid };
ViewResize resize_view(EditorView* view, const ViewRect* rect);

// Closes the slot's window: takes it out, runs its close action (or detaches its view), destroys
// the window. Nothing when the slot is empty.
void close_editor_window();
// Gives the slot's window a client area of that size (no minimum); nothing when empty.
void resize_editor_window(int width, int height);
// The slot's window as an integer, 0 when the slot is empty.
std::int64_t editor_window_handle();
// Whether the slot holds a window that the X server still knows.
bool editor_window_exists();

// Puts a window into the slot; an entry already there is released without running its action.
void install_editor_window(std::uint64_t window, std::function<void()> on_close);
void install_view_editor_window(std::uint64_t window, std::shared_ptr<EditorView> view);

// The window procedure over every event queued on the host's X connection: a ConfigureNotify of
// the slot's window tells its view the new size, a WM_DELETE_WINDOW message closes it.
void serve_editor_events();
// The X connection's descriptor for the main loop's poll, -1 while no connection is open.
int editor_connection_fd();
// Whether Xlib already holds events that poll() would not see.
bool editor_events_pending();

}  // namespace ortle::plughost
