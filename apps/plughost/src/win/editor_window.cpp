/*
 * Keeps one plug-in editor window per thread in a slot and drives it from opening to closing. Both
 * open functions first close the current window, then create a new one, store it in the slot, let
 * the plug-in attach and finally map it. The slot is touched only for short moments, because
 * plug-in callbacks may call back into these functions. Queued X events go through
 * serve_editor_events, which passes size changes to the stored view and turns a close request into
 * close_editor_window.
 */
#include "win/editor_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "win/x_display.hpp"

namespace ortle::plughost {

namespace {

// The window id stays 0 until open_window has made the window. The openers and installers here
// fill at most one of on_close and view; close_editor_window looks at on_close first.
struct EditorWindow {
    std::uint64_t window = 0;
    std::function<void()> on_close;
    std::shared_ptr<EditorView> view;
};

// Writes straight to descriptor 2 and leaves with _exit, so no static destructors or atexit
// handlers run while the slot is in a state nobody can rely on.
[[noreturn]] void end_process(std::string_view why) {
    const std::string line = "ortle-plughost: " + std::string(why) + "\n";
    [[maybe_unused]] const auto written = ::write(2, line.data(), line.size());
    ::_exit(1);
}

// The single-owner cell: every use is short and calls nothing outside; a use that starts while
// another one runs ends the process.
class EditorSlot {
public:
    std::optional<EditorWindow> take() {
        Use use(*this);
        return std::exchange(content_, std::nullopt);
    }
    // Answers the entry it replaced, for the caller to drop outside the slot.
    std::optional<EditorWindow> put(EditorWindow window) {
        Use use(*this);
        // Destroying the old entry can run plug-in code, through captured state or the last
        // reference to a view. It is therefore moved out and dies in the caller, after busy_ is
        // false again.
        return std::exchange(content_, std::move(window));
    }
    std::uint64_t window() {
        Use use(*this);
        return content_ ? content_->window : 0;
    }
    // Hands out a shared reference, so the view outlives a call made on it even if that call
    // empties the slot.
    std::shared_ptr<EditorView> view() {
        Use use(*this);
        return content_ ? content_->view : nullptr;
    }

private:
    // Marks the slot busy for one scope. This is a re-entry check and not a lock: the slot is
    // thread-local, so a second use can only come from the same thread, where waiting would never
    // end.
    struct Use {
        explicit Use(EditorSlot& slot) : slot(slot) {
            if (slot.busy_) end_process("the editor window slot was used twice at once");
            slot.busy_ = true;
        }
        ~Use() { slot.busy_ = false; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        EditorSlot& slot;
    };
    std::optional<EditorWindow> content_;
    bool busy_ = false;
};

// Each thread has a slot of its own, so a window opened on one thread looks like an empty slot
// from another. That is also why busy_ need not be atomic.
thread_local EditorSlot slot;

// Format 8 makes the length a byte count, so the text needs no terminating null.
void set_text_property(Display* display, Window window, Atom property, std::string_view text) {
    XChangeProperty(display, window, property, editor_atoms().utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

// A fixed-size window says so with min = max; a resizable one leaves both out.
void set_size_hints(Display* display, Window window, int width, int height, bool fixed) {
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    hints->flags = PSize;
    hints->width = width;
    hints->height = height;
    if (fixed) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    }
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

// Whether a window is fixed is read back from its own hints and kept nowhere else. A window
// without hints counts as resizable.
bool fixed_size(Display* display, Window window) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) == 0) return false;
    return (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0;
}

// Creates the window with everything but its content; 0 when the server refused.
Window make_window(Display* display, std::int64_t owner, std::string_view title, int width, int height, bool fixed) {
    Window window = 0;
    // XCreateWindow picks the id on the client side and returns it even if the server then
    // refuses. Only the sync at the end of the trap shows whether the window exists, so a non-zero
    // id is not enough.
    const bool clean = without_x_errors(display, [&] {
        XSetWindowAttributes attributes{};
        // StructureNotifyMask is what brings the ConfigureNotify events that serve_event passes to
        // the view.
        attributes.event_mask = StructureNotifyMask;
        const int screen = DefaultScreen(display);
        window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWEventMask, &attributes);
    });
    if (!clean || window == 0) return 0;
    char res_name[] = "ortle-plughost";
    char res_class[] = "OrtlePluginWindow";
    XClassHint class_hint{res_name, res_class};
    XSetClassHint(display, window, &class_hint);
    set_text_property(display, window, XA_WM_NAME, title);
    set_text_property(display, window, editor_atoms().net_wm_name, title);
    // Without this protocol a window manager may cut the whole X connection when the user closes
    // the window, instead of sending a message.
    Atom close_box = editor_atoms().wm_delete_window;
    XSetWMProtocols(display, window, &close_box, 1);
    set_size_hints(display, window, width, height, fixed);
    if (owner > 0 && x_window_exists(display, static_cast<std::uint64_t>(owner))) {
        XSetTransientForHint(display, window, static_cast<Window>(owner));
    }
    XFlush(display);
    return window;
}

void show_window(Display* display, std::uint64_t window) {
    (void)without_x_errors(display, [&] { XMapRaised(display, static_cast<Window>(window)); });
}

// The window is the client area: no frame is drawn by us.
void set_client_size(std::uint64_t window, int width, int height) {
    Display* display = open_editor_display();
    // X refuses a zero size, and a negative one would turn huge in the unsigned casts below.
    if (display == nullptr || width <= 0 || height <= 0) return;
    (void)without_x_errors(display, [&] {
        const auto xid = static_cast<Window>(window);
        // The hints change before the size does. Going from 400 x 300 to 500 x 350 with the old
        // min = max still set, a window manager could hold the window at 400 x 300.
        if (fixed_size(display, xid)) set_size_hints(display, xid, width, height, true);
        XResizeWindow(display, xid, static_cast<unsigned>(width), static_cast<unsigned>(height));
    });
}

// The common steps after the slot was emptied and the display opened.
base::Result<void> open_window(std::int64_t owner, std::string_view title, int width, int height, bool fixed, bool show,
                               EditorWindow content, const std::function<bool(std::uint64_t)>& attach) {
    // This is the one place here that may open the connection; the other functions use
    // open_editor_display and do nothing without one.
    Display* display = editor_display();
    // A request for 80 x 200 gives a window of 100 x 200, as each side has its own minimum.
    const Window window =
        display == nullptr ? 0 : make_window(display, owner, title, std::max(width, 100), std::max(height, 60), fixed);
    if (window == 0) {
        if (content.view) content.view->removed();
        return base::fail(std::string(no_window_text));
    }
    // The entry goes in before attach runs, so a plug-in that asks for a resize while attaching
    // finds its window. The inner braces drop any replaced entry before that call.
    content.window = window;
    { auto replaced = slot.put(std::move(content)); }
    // A refusal takes the ordinary closing path, so on_close or removed() runs and the window is
    // destroyed.
    if (!attach(window)) {
        close_editor_window();
        return base::fail(std::string(window_refused_text));
    }
    if (show) show_window(display, window);
    XFlush(display);
    return {};
}

}  // namespace

base::Result<void> open_vst2_editor_window(std::int64_t owner, std::string_view title, int width, int height,
                                           bool show, const std::function<bool(std::uint64_t)>& attach,
                                           std::function<void()> on_close) {
    // Closing has to come first: put() alone would release the old entry without running its close
    // action or destroying its window.
    close_editor_window();
    return open_window(owner, title, width, height, true, show, EditorWindow{0, std::move(on_close), nullptr}, attach);
}

base::Result<void> open_view_editor_window(std::int64_t owner, std::string_view title, int width, int height,
                                           bool resizable, bool show, std::shared_ptr<EditorView> view,
                                           const std::function<bool(std::uint64_t)>& attach) {
    close_editor_window();
    return open_window(owner, title, width, height, !resizable, show, EditorWindow{0, {}, std::move(view)}, attach);
}

void close_editor_window() {
    // With the slot emptied up front, a nested close from on_close or removed() finds nothing and
    // returns, so the action runs once.
    std::optional<EditorWindow> content = slot.take();
    if (!content) return;
    if (content->on_close) {
        // The action and what it captured are released at the end of this block, while the X
        // window still exists. The view below is likewise let go before the window is destroyed.
        auto on_close = std::move(content->on_close);
        on_close();
    } else if (content->view) {
        content->view->removed();
        content->view.reset();
    }
    if (Display* display = open_editor_display()) {
        (void)without_x_errors(display, [&] { XDestroyWindow(display, static_cast<Window>(content->window)); });
    }
}

void resize_editor_window(int width, int height) {
    if (const std::uint64_t window = slot.window(); window != 0) set_client_size(window, width, height);
}

// A rectangle of left 10, top 20, right 410, bottom 320 asks for 400 x 300. The view is told here
// directly; a ConfigureNotify served later may tell the slot's view again.
ViewResize resize_view(EditorView* view, const ViewRect* rect) {
    if (rect == nullptr) return ViewResize::invalid;
    const std::uint64_t window = slot.window();
    if (window == 0) return ViewResize::no_window;
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    set_client_size(window, width, height);
    if (view != nullptr) view->on_size(width, height);
    return ViewResize::done;
}

std::int64_t editor_window_handle() { return static_cast<std::int64_t>(slot.window()); }

bool editor_window_exists() {
    // The id can outlive the window, for instance when something else destroyed it, so a filled
    // slot is not proof enough.
    const std::uint64_t window = slot.window();
    return window != 0 && x_window_exists(open_editor_display(), window);
}

void install_editor_window(std::uint64_t window, std::function<void()> on_close) {
    // The former entry is released when this function returns, after the slot is free again; its X
    // window is not destroyed.
    auto replaced = slot.put(EditorWindow{window, std::move(on_close), nullptr});
}

void install_view_editor_window(std::uint64_t window, std::shared_ptr<EditorView> view) {
    auto replaced = slot.put(EditorWindow{window, {}, std::move(view)});
}

namespace {

void serve_event(Display* display, const XEvent& event) {
    const std::uint64_t window = slot.window();
    // Events of other windows on this connection, and late ones of a window already taken out of
    // the slot, are dropped here.
    if (window == 0 || event.xany.window != static_cast<Window>(window)) return;
    if (event.type == ConfigureNotify) {
        if (const std::shared_ptr<EditorView> view = slot.view()) {
            view->on_size(event.xconfigure.width, event.xconfigure.height);
        }
    } else if (event.type == ClientMessage && event.xclient.message_type == editor_atoms().wm_protocols &&
               event.xclient.format == 32 &&
               static_cast<Atom>(event.xclient.data.l[0]) == editor_atoms().wm_delete_window) {
        close_editor_window();
    }
    (void)display;
}

}  // namespace

void serve_editor_events() {
    Display* display = open_editor_display();
    if (display == nullptr) return;
    try {
        // XPending also flushes our requests and reads what has arrived, so events caused by the
        // handlers can be served in the same call.
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            serve_event(display, event);
        }
    } catch (...) {
        end_process("an editor window's event failed");
    }
}

int editor_connection_fd() {
    Display* display = open_editor_display();
    // poll() skips a negative descriptor, so -1 can go into its array as it is.
    return display == nullptr ? -1 : ConnectionNumber(display);
}

bool editor_events_pending() {
    Display* display = open_editor_display();
    // XQLength neither reads nor flushes. The syncs of an error trap can move events from the
    // socket into Xlib's queue, where poll() would no longer report them.
    return display != nullptr && XQLength(display) > 0;
}

}  // namespace ortle::plughost
