// The window shell. One GtkApplication on the session bus (so that a second start hands its
// arguments over), one web context serving the app scheme from the asset table, and one GTK
// window with one web view per window label. Pages call in through the script message handler
// "tunvale" with a reply; events go out by evaluating a dispatch call in each page.

#include "shell/shell.hpp"

#include <glib-unix.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/context.hpp"
#include "app/environment.hpp"
#include "app/exit_request.hpp"
#include "app/folders.hpp"
#include "app/identity.hpp"
#include "app/lifecycle.hpp"
#include "app/links.hpp"
#include "app/migration.hpp"
#include "program/program.hpp"
#include "program/second_start.hpp"
#include "app/window_handles.hpp"
#include "bridge/assets.hpp"
#include "hub/live_origin.hpp"
#include "bridge/dialog_answers.hpp"
#include "bridge/embedded_assets.hpp"
#include "bridge/message.hpp"
#include "bridge/operations.hpp"
#include "shell/app_icons.hpp"
#include "shell/latest_only.hpp"
#include "bridge/view_reply.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/invocation.hpp"
#include "dispatch/repeated_arguments.hpp"
#include "dispatch/task_pool.hpp"
#include "ortle/base/page_painting.hpp"
#include "ortle/json/write/writer.hpp"
#include "shell/native_handle.hpp"
#include "shell/shell_internal.hpp"

namespace ortle::desktop::shell {

namespace {

// run() takes this flag out of the argument list, so neither GTK nor the Program sees it.
constexpr std::string_view kAutomationFlag = "--automation";
// Where the automation mode's dialogs take their answers from (see bridge/dialog_answers.hpp).
constexpr const char* kDialogAnswersVariable = "TUNVALE_AUTOMATION_DIALOGS";
// Where the automation mode logs each dialog it answered.
constexpr const char* kDialogLogVariable = "TUNVALE_AUTOMATION_DIALOG_LOG";

// `page` comes without a leading slash; create_from_page strips any that a page sent.
std::string app_url(std::string_view page) { return std::string(bridge::kAppOrigin) + "/" + std::string(page); }

// Error replies carry JSON, so a plain sentence is quoted and escaped before it goes to
// PendingReply::err.
std::string sentence(std::string_view text) { return json_string(text); }

// What create_window needs to know, filled by main_spec for the main window and by
// create_from_page for those a page asks for. A least size of 0 in both directions sets no limit.
struct WindowSpec {
    std::string label;
    std::string page;
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool visible = true;
    bool drag_drop = false;
};

class Shell;

// A window's way for the transport reports (see LatestOnly); it outlives the window while a report
// is on its way, and takes no more once the window has gone.
struct ReportWay {
    LatestOnly way;
    // Set by on_window_destroyed and read by on_report_run, which may be called after the Window
    // itself has been freed.
    bool closed = false;
};

// Owned by Shell::windows_. The signal handlers get a raw pointer to it, so it must stay at one
// address while they are connected, and on_window_destroyed disconnects those of the view and the
// content manager before it is freed.
struct Window {
    std::shared_ptr<ReportWay> reports = std::make_shared<ReportWay>();
    Shell* shell = nullptr;
    std::string label;
    GtkWindow* gtk = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    // Made anew for each window, given to its page by the start script, and checked on every
    // message the page sends.
    std::string token;
    bool intercept_close = false;
    bool drag_drop = false;
    // The position and size last reported to the page; on_configure compares against them.
    int x = 0, y = 0, width = 0, height = 0;
};

// An answer channel of the dispatcher that settles the page's pending reply on the GTK thread.
class PageAnswer final : public AnswerSink {
public:
    // Dispatcher code may call this from a worker thread. WebKit's reply objects are touched only
    // inside the posted tasks, which is why each method captures `pending_` and does nothing else
    // with it.
    PageAnswer(std::shared_ptr<PendingReply> pending, std::vector<std::uint64_t> held)
        : pending_(std::move(pending)), held_(std::move(held)) {}
    // Runs after an answered command too. Its task is posted after the answer's, so it then finds
    // the reply settled and does nothing; for an unanswered command it is what ends the page's
    // wait. Moving the pointer into the task also lets go of this object's share on the GTK
    // thread.
    ~PageAnswer() override {
        on_gtk_thread(Task([p = std::move(pending_)] { p->err(sentence("The command ended without an answer.")); }));
    }
    void succeed(std::string json_text) override {
        on_gtk_thread(Task([p = pending_, t = std::move(json_text)] { p->ok(t); }));
    }
    // An answer in pieces is joined once, into the reply handed to WebKit.
    void succeed_pieces(json::PiecedText json_text) override {
        on_gtk_thread(Task([p = pending_, t = std::move(json_text)] { p->ok(t); }));
    }
    // The view's hints go first in the reply, beside it; the texts the page holds are left out.
    void succeed_hinted(json::PiecedText json_text, HintsOf hints) override {
        // The held keys are moved out, since a command answers once, while `pending_` is copied
        // because the destructor still needs it.
        on_gtk_thread(Task([p = pending_, t = std::move(json_text), h = std::move(hints), held = std::move(held_)] {
            p->ok(t, *h, held);
        }));
    }
    void fail(std::string json_text) override {
        on_gtk_thread(Task([p = pending_, t = std::move(json_text)] { p->err(t); }));
    }

private:
    std::shared_ptr<PendingReply> pending_;
    std::vector<std::uint64_t> held_;  // the keys of the view texts the calling page holds
};

class Shell final : public EventEmitter, public WindowControl, public WindowHandles {
public:
    Shell(std::vector<std::string> arguments, bool automation, AppContext context)
        : automation_(automation), context_(context), pool_(TaskPool::default_workers(), 16) {
        if (automation_) {
            // The two variables are read in the automation mode alone, and an empty value counts
            // as unset. Without an answers file the dialogs fall back to the cancelled answers in
            // call_operation.
            if (const char* file = std::getenv(kDialogAnswersVariable); file && *file)
                dialog_answers_ = std::make_unique<bridge::DialogAnswerQueue>(file);
            if (const char* file = std::getenv(kDialogLogVariable); file && *file)
                dialog_log_ = std::make_unique<bridge::DialogLog>(file);
        }
        // The program gets this object as its event emitter and as its platform's window access
        // while gapp_ and web_ are still null, so nothing built here may need a GTK window yet.
        program_ = std::make_unique<Program>(*this, pool_,
                                             AppPlatform{std::move(arguments), Environment::process(), this});
        // A command's exit request is carried out by the event loop, after the command answered.
        if (auto* exit = program_->app().states().find<ExitRequest>())
            exit->set_exit([this](int code) {
                // The code is stored before the quit is queued, so run() finds it once the loop
                // has ended. An atomic and g_idle_add may both be used from any thread, which lets
                // a command on a worker ask for the exit.
                exit_code_.store(code);
                g_idle_add(&Shell::on_exit_request, this);
            });
    }

    ~Shell() override {
        // Every queued command runs and answers, and every answer posted meanwhile is delivered
        // (to no window) before the states and handlers go.
        pool_.shut_down();
        // Runs whatever is ready without blocking and stops when nothing is left. The posted tasks
        // capture this object or its replies, so they have to be used up while it still exists.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // Still null when startup never ran, as in a second start that only handed its arguments
        // over.
        if (web_) g_object_unref(web_);
    }

    // Runs the application to its end and gives the process's exit status. `unique` is false when
    // there is no session bus to hold the single-instance name.
    int run(int argc, char** argv, bool unique) {
        GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
        if (!unique) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
        make_application(flags);
        if (unique) {
            // Registering here rather than in g_application_run, which would print the failure
            // and end: a bus that refuses the name or fails to answer (a bus left in disorder
            // by an instance that was killed) gives a program of its own, not no program at all.
            GError* error = nullptr;
            if (!g_application_register(G_APPLICATION(gapp_), nullptr, &error)) {
                std::fprintf(stderr,
                             "Tunvale: the single-instance name could not be registered on the session bus (%s); "
                             "this program runs as an instance of its own, and files from a later start open in "
                             "a program of their own.\n",
                             error ? error->message : "unknown reason");
                if (error) g_error_free(error);
                // The refused application object is dropped and a new one made without the claim
                // on the name; g_application_run then registers that one itself.
                g_object_unref(gapp_);
                make_application(static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE));
            }
        }
        const int status = g_application_run(G_APPLICATION(gapp_), argc, argv);
        g_object_unref(gapp_);
        // Cleared because the destructor still runs queued tasks: a late exit request then finds
        // no application and does nothing.
        gapp_ = nullptr;
        // A failure reported by GLib wins; otherwise the code a command asked for is given. If a
        // command exits with 3 and the loop ends with 0, the status is 3.
        return status != 0 ? status : exit_code_.load();
    }

    // The application object with its three signals; registered by the caller or by g_application_run.
    void make_application(GApplicationFlags flags) {
        gapp_ = gtk_application_new(std::string(kAppIdentifier).c_str(), flags);
        g_signal_connect(gapp_, "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
                             static_cast<Shell*>(self)->startup();
                         }),
                         this);
        // Emitted in the first instance for its own start and again for every later start that
        // hands its arguments over; the returned number becomes the exit status of the start it
        // belongs to.
        g_signal_connect(gapp_, "command-line",
                         G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line, gpointer self) -> int {
                             return static_cast<Shell*>(self)->command_line(line);
                         }),
                         this);
        g_signal_connect(gapp_, "shutdown", G_CALLBACK(+[](GApplication*, gpointer self) {
                             static_cast<Shell*>(self)->shutdown();
                         }),
                         this);
    }

    // ---- EventEmitter (any thread)
    void emit(std::string_view name, std::string payload_json) override {
        // The name is copied because the caller's view of it may be gone when the task runs. The
        // work is posted since deliver walks windows_, which belongs to the GTK thread.
        on_gtk_thread(Task([this, n = std::string(name), p = std::move(payload_json)] {
            deliver(n, p, std::nullopt, std::nullopt);
        }));
    }

    // ---- WindowControl (GTK thread)
    bool exists(std::string_view label) override { return find(label) != nullptr; }
    bool present(std::string_view label) override {
        Window* w = find(label);
        if (!w) return false;
        gtk_window_deiconify(w->gtk);
        gtk_window_present(w->gtk);
        return true;
    }
    bool destroy(std::string_view label) override {
        Window* w = find(label);
        if (!w) return false;
        // Fires "destroy", whose handler takes the window out of windows_ and frees it, so `w`
        // must not be used after this call.
        gtk_widget_destroy(GTK_WIDGET(w->gtk));
        return true;
    }

    // ---- WindowHandles (any thread)
    std::uint64_t native_handle(std::string_view label) override {
        // Reads handles_ under its own lock rather than windows_, which is not guarded and may be
        // used on the GTK thread only. Gives 0 for an unknown label and for a window without an
        // X11 id.
        const std::lock_guard hold(handles_mutex_);
        const auto it = handles_.find(std::string(label));
        return it == handles_.end() ? 0 : it->second;
    }

private:
    // Keeps the X11 window id of a realised window (none under Wayland), for native_handle.
    void note_native_handle(const std::string& label, GtkWidget* window) {
        const std::uint64_t xid = x11_window_id(window);
        const std::lock_guard hold(handles_mutex_);
        // With no id to keep, an entry left under the same label is removed, so native_handle does
        // not hand out an old one.
        if (xid != 0) handles_[label] = xid;
        else handles_.erase(label);
    }

    // For the GTK thread. The pointer holds until that window is destroyed, so it is looked up
    // again for each call rather than kept.
    Window* find(std::string_view label) {
        auto it = windows_.find(std::string(label));
        return it == windows_.end() ? nullptr : it->second.get();
    }

    // ---- the application's life

    void startup() {
        // Runs once in the first instance, before any window is made: create_window needs web_ and
        // the app scheme that are set up here.
        const Environment& env = program_->app().environment();
        WebKitWebsiteDataManager* data = nullptr;
        const auto data_folder = app_data_folder(env);
        const auto cache_folder = app_cache_folder(env);
        // Both folders are needed for data that lasts between runs. If either is unknown, WebKit
        // keeps the data in memory and it goes with the program.
        if (data_folder && cache_folder) {
            const std::string data_dir = (*data_folder / "WebKit").string();
            const std::string cache_dir = (*cache_folder / "WebKit").string();
            data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                   cache_dir.c_str(), nullptr);
        } else {
            data = webkit_website_data_manager_new_ephemeral();
        }
        web_ = webkit_web_context_new_with_website_data_manager(data);
        // The web context holds its own reference to the data manager.
        g_object_unref(data);
        webkit_web_context_set_cache_model(web_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        const std::string scheme(bridge::kAppScheme);
        webkit_web_context_register_uri_scheme(web_, scheme.c_str(), &Shell::on_scheme_request, this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_);
        // Marks the scheme as a secure origin, as https is, so that features WebKit reserves for
        // secure pages work; the next call lets cross-origin requests be made to it.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
        if (automation_) {
            webkit_web_context_set_automation_allowed(web_, TRUE);
            g_signal_connect(web_, "automation-started", G_CALLBACK(&Shell::on_automation_started), this);
            // The first window is made when the driver asks for it.
            g_application_hold(G_APPLICATION(gapp_));
            // GApplication ends when it has neither windows nor holds. The hold keeps it waiting
            // for the driver, and create_window releases it once the main window exists.
            holding_ = true;
        }
        // GLib calls these handlers from the main loop and not inside the signal itself, so they
        // may use GTK and the normal shutdown runs.
        g_unix_signal_add(SIGTERM, &Shell::on_quit_signal, this);
        g_unix_signal_add(SIGINT, &Shell::on_quit_signal, this);
    }

    // Queued by a command's exit request and removed after one run. Quitting makes
    // g_application_run emit "shutdown" and return.
    static gboolean on_exit_request(gpointer self) {
        auto* shell = static_cast<Shell*>(self);
        if (shell->gapp_) g_application_quit(G_APPLICATION(shell->gapp_));
        return G_SOURCE_REMOVE;
    }

    static gboolean on_quit_signal(gpointer self) {
        auto* shell = static_cast<Shell*>(self);
        if (shell->gapp_) g_application_quit(G_APPLICATION(shell->gapp_));
        // The source stays installed, so a second signal also comes here instead of ending the
        // process at once.
        return G_SOURCE_CONTINUE;
    }

    int command_line(GApplicationCommandLine* line) {
        // A later start: its arguments and working directory go to the running program, and
        // neither a window nor the set-up below is made for it. A working directory GLib cannot
        // tell is passed as empty.
        if (g_application_command_line_get_is_remote(line)) {
            gint argc = 0;
            gchar** argv = g_application_command_line_get_arguments(line, &argc);
            std::vector<std::string> args;
            for (gint i = 0; i < argc; ++i) args.emplace_back(argv[i]);
            g_strfreev(argv);
            const gchar* cwd = g_application_command_line_get_cwd(line);
            take_second_start(program_->app(), args, cwd ? cwd : "");
            return 0;
        }
        // The window comes before setup_app, so the set-up finds it in place. In the automation
        // mode there is none yet; on_automation_create_view makes it.
        if (!automation_) create_main_window();
        // The set-up runs once, however often this handler is called.
        if (!set_up_) {
            set_up_ = true;
            program_->lifecycle().setup_app(program_->app());
        }
        return 0;
    }

    void shutdown() {
        // The exit event: the clean-up steps in their order.
        program_->lifecycle().on_exit(program_->app());
    }

    WindowSpec main_spec() const {
        const WindowConfig& c = context_.main_window;
        // The values follow the order of WindowSpec's fields, so a field added there has to be
        // added here in the same place. The last one leaves file drops off for the main window.
        return WindowSpec{std::string(c.label), std::string(c.page), std::string(c.title),
                          static_cast<int>(c.width), static_cast<int>(c.height), static_cast<int>(c.min_width),
                          static_cast<int>(c.min_height), c.visible, false};
    }

    Window* create_main_window() {
        // Calling this again gives the window that exists, so the start and the driver can both
        // ask for it.
        if (Window* w = find("main")) return w;
        return create_window(main_spec());
    }

    // ---- windows

    // A window's first size, no larger than the screen's work area (a small laptop screen, or a
    // display with no window manager to fit the window to it), and never below its least size, so
    // that its edges and what they hold are in view.
    static std::pair<int, int> fitted_size(const WindowSpec& spec) {
        int width = spec.width;
        int height = spec.height;
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
        // Some displays name no primary monitor; the first one is used instead. With no monitor at
        // all the asked size stands.
        if (monitor == nullptr && display != nullptr && gdk_display_get_n_monitors(display) > 0) {
            monitor = gdk_display_get_monitor(display, 0);
        }
        if (monitor != nullptr) {
            GdkRectangle area{};
            gdk_monitor_get_workarea(monitor, &area);
            // The least size is applied last and wins over the screen. Asked for 1280 by 800 with
            // a least size of 900 by 600, on a work area of 1024 by 560, the window gets 1024 by
            // 600.
            if (area.width > 0) width = std::max(std::min(width, area.width), spec.min_width);
            if (area.height > 0) height = std::max(std::min(height, area.height), spec.min_height);
        }
        return {width, height};
    }

    // Builds the content manager and its start script first, then the view that uses them, then
    // the window around the view. The label must not be in use: both callers look it up
    // beforehand, since storing a second window under it would free the first while its handlers
    // still point to it.
    Window* create_window(const WindowSpec& spec) {
        auto owned = std::make_unique<Window>();
        Window* w = owned.get();
        w->shell = this;
        w->label = spec.label;
        w->drag_drop = spec.drag_drop;
        w->token = bridge::new_page_token();

        w->content = webkit_user_content_manager_new();
        const std::string handler(bridge::kHandlerName);
        // No view uses the manager yet, so no message can arrive between this registration and the
        // connection of its handler below.
        webkit_user_content_manager_register_script_message_handler_with_reply(w->content, handler.c_str(), nullptr);
        g_signal_connect(w->content, ("script-message-with-reply-received::" + handler).c_str(),
                         G_CALLBACK(&Shell::on_page_message), w);
        const std::string start = bridge::start_script(w->label, w->token, automation_);
        const std::string pattern = std::string(bridge::kAppOrigin) + "/*";
        const gchar* allow[] = {pattern.c_str(), nullptr};
        // Put in at document start, so the label and token are there before the page's own scripts
        // run. It goes into the top frame and only at addresses matching the app's origin, so a
        // frame inside a page does not receive the token.
        WebKitUserScript* script = webkit_user_script_new(start.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(w->content, script);
        webkit_user_script_unref(script);

        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
        webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
        // Canvas drawing goes through the GPU unless pages_paint_on_the_cpu says that pages are
        // painted on the processor.
        webkit_settings_set_enable_2d_canvas_acceleration(settings, ortle::base::pages_paint_on_the_cpu() ? FALSE : TRUE);
        // The web context, the content manager and the automation flag can be given only while the
        // view is being constructed, hence g_object_new with properties instead of a plain
        // constructor and setters.
        w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_, "user-content-manager",
                                               w->content, "settings", settings, "is-controlled-by-automation",
                                               automation_ ? TRUE : FALSE, nullptr));
        g_object_unref(settings);
        g_signal_connect(w->view, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), w);
        g_signal_connect(w->view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                             return nullptr;  // pages never open windows of their own
                         }),
                         w);
        // The page (or, in the automation mode, the driver ending its session) closes the window.
        g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                             // Ends in on_window_destroyed without asking the page: a "close" from
                             // the view does not pass through on_close_request.
                             gtk_widget_destroy(GTK_WIDGET(static_cast<Window*>(data)->gtk));
                         }),
                         w);
        // The title is set once the load has finished, so it replaces the one the document brought
        // along.
        g_signal_connect(w->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) show_title(*static_cast<Window*>(data));
                         }),
                         w);
        // The page's process ended under it: said on standard error with the reason (the back end
        // still holds the song), and the page is loaded again.
        g_signal_connect(w->view, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
                             const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                                               : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                                   ? "went over its memory limit"
                                                   : "was ended";
                             std::fprintf(stderr, "Tunvale: the page of the window \"%s\" %s; it is loaded again.\n",
                                          static_cast<Window*>(data)->label.c_str(), why);
                             // The reload runs the start script again, so the new page has the
                             // same label and token as before.
                             webkit_web_view_reload(view);
                         }),
                         w);

        // An application window counts for gapp_: when the last one is gone and nothing holds the
        // application, its main loop ends.
        GtkWidget* window = gtk_application_window_new(gapp_);
        w->gtk = GTK_WINDOW(window);
        gtk_window_set_title(w->gtk, spec.title.c_str());
        const auto [width, height] = fitted_size(spec);
        gtk_window_set_default_size(w->gtk, width, height);
        if (spec.min_width > 0 || spec.min_height > 0) {
            GdkGeometry hints{};
            hints.min_width = spec.min_width;
            hints.min_height = spec.min_height;
            gtk_window_set_geometry_hints(w->gtk, nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view));
        g_signal_connect(window, "destroy", G_CALLBACK(&Shell::on_window_destroyed), w);
        g_signal_connect(window, "delete-event", G_CALLBACK(&Shell::on_close_request), w);
        g_signal_connect(window, "configure-event", G_CALLBACK(&Shell::on_configure), w);
        if (spec.drag_drop) connect_drag_drop(w);

        // Stored before the page loads and the window shows, because both lead to handlers that
        // call deliver, and deliver reaches only the windows in this map.
        windows_[w->label] = std::move(owned);
        webkit_web_view_load_uri(w->view, app_url(spec.page).c_str());
        gtk_widget_show(GTK_WIDGET(w->view));
        // A window that is to stay hidden is realised all the same, so that it has a GDK window
        // for note_native_handle to read.
        if (spec.visible) gtk_window_present(w->gtk);
        else gtk_widget_realize(window);
        note_native_handle(w->label, window);
        // The main window now keeps the application running, so the hold taken for the automation
        // mode is given back, once.
        if (holding_ && w->label == "main") {
            holding_ = false;
            g_application_release(G_APPLICATION(gapp_));
        }
        return w;
    }

    // The one place where a window leaves the program, whether the user, its page, a command or
    // the driver closed it.
    static void on_window_destroyed(GtkWidget*, gpointer data) {
        auto* w = static_cast<Window*>(data);
        Shell* self = w->shell;
        const std::string label = w->label;
        auto it = self->windows_.find(label);
        if (it == self->windows_.end()) return;
        // Taken out of the map before anything else, so that find and deliver no longer see the
        // window while the steps below run. `owned` keeps it alive until the end of this function.
        std::unique_ptr<Window> owned = std::move(it->second);
        self->windows_.erase(it);
        {
            const std::lock_guard hold(self->handles_mutex_);
            self->handles_.erase(label);
        }
        // A report may still be on its way to this page; on_report_run sees the flag and sends no
        // other.
        owned->reports->closed = true;
        // The view and the content manager can outlive this function through references held
        // elsewhere. With the handlers disconnected, neither can call back with a pointer to the
        // freed Window.
        g_signal_handlers_disconnect_by_data(owned->content, owned.get());
        g_signal_handlers_disconnect_by_data(owned->view, owned.get());
        // Gives back the reference create_window got from making the manager; the view has its
        // own.
        g_object_unref(owned->content);
        close_side_windows(*self, label, WindowEvent::Destroyed);
        // Sent last, to the windows that remain, with a payload such as {"label":"mixer"}.
        self->deliver("shell:window-destroyed", json::write_compact(json::Value(json::Object{{"label", label}})),
                      std::nullopt, std::nullopt);
    }

    static gboolean on_close_request(GtkWidget*, GdkEvent*, gpointer data) {
        auto* w = static_cast<Window*>(data);
        // With interception on, TRUE stops GTK from destroying the window and the page is told
        // instead. The page then ends the window with WindowDestroy, which skips this handler;
        // WindowClose would come back here.
        if (!w->intercept_close) return FALSE;
        w->shell->deliver("shell:close-requested", "{}", std::nullopt, w->label);
        return TRUE;
    }

    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
        auto* w = static_cast<Window*>(data);
        int x = 0, y = 0, width = 0, height = 0;
        // GTK sends one event for moves and resizes alike, so the present values are read and
        // compared with the last ones. Moving a window from 10,10 to 40,10 sends "shell:moved"
        // alone, and an event that changes nothing sends nothing.
        gtk_window_get_position(w->gtk, &x, &y);
        gtk_window_get_size(w->gtk, &width, &height);
        if (x != w->x || y != w->y) {
            w->x = x;
            w->y = y;
            w->shell->deliver("shell:moved", fmt::format("{{\"x\":{},\"y\":{}}}", x, y), std::nullopt, w->label);
        }
        if (width != w->width || height != w->height) {
            w->width = width;
            w->height = height;
            w->shell->deliver("shell:resized", fmt::format("{{\"width\":{},\"height\":{}}}", width, height),
                              std::nullopt, w->label);
        }
        // FALSE lets GTK go on with its own handling of the event, which the window's layout
        // needs.
        return FALSE;
    }

    // File drops on a window created with dragDrop: the paths go to its page, and the web view
    // never navigates to a dropped file.
    void connect_drag_drop(Window* w) {
        GtkWidget* view = GTK_WIDGET(w->view);
        g_signal_connect(view, "drag-motion",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) -> gboolean {
                             auto* win = static_cast<Window*>(data);
                             win->shell->deliver("shell:drag-drop",
                                                 fmt::format("{{\"type\":\"over\",\"paths\":[],\"x\":{},\"y\":{}}}", x, y),
                                                 std::nullopt, win->label);
                             // The view's own drag handling runs as well: this handler only tells
                             // the page where the pointer is.
                             return FALSE;
                         }),
                         w);
        g_signal_connect(view, "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer data) {
                             auto* win = static_cast<Window*>(data);
                             win->shell->deliver("shell:drag-drop", "{\"type\":\"leave\",\"paths\":[],\"x\":0,\"y\":0}",
                                                 std::nullopt, win->label);
                         }),
                         w);
        g_signal_connect(view, "drag-data-received", G_CALLBACK(&Shell::on_drop), w);
    }

    static void on_drop(GtkWidget* widget, GdkDragContext*, gint x, gint y, GtkSelectionData* selection, guint, guint,
                        gpointer data) {
        auto* win = static_cast<Window*>(data);
        gchar** uris = gtk_selection_data_get_uris(selection);
        // Dropped data that is not a list of addresses, such as selected text, is left to the web
        // view.
        if (!uris) return;
        json::Array paths;
        for (gchar** u = uris; *u; ++u) {
            // An address that is not a local file gives no path and is passed over, so the page
            // may get a drop with an empty list.
            if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
                paths.emplace_back(std::string(path));
                g_free(path);
            }
        }
        g_strfreev(uris);
        json::Object payload{{"type", "drop"}, {"paths", json::Value(std::move(paths))}, {"x", x}, {"y", y}};
        win->shell->deliver("shell:drag-drop", json::write_compact(json::Value(std::move(payload))), std::nullopt,
                            win->label);
        // This handler runs before the view's own one, and stopping the signal here keeps that one
        // from loading the dropped file.
        g_signal_stop_emission_by_name(widget, "drag-data-received");
    }

    // The page's title follows its window's, so that what the driver and the system show agree.
    static void show_title(Window& w) {
        // script_string quotes the title, so quotation marks in it do not end the statement early.
        // A window without a title gives an empty one.
        const std::string script =
            "document.title = " + bridge::script_string(gtk_window_get_title(w.gtk) ? gtk_window_get_title(w.gtk) : "") + ";";
        webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    // Hands an event to the windows it is meant for: every window, or only `only`.
    void deliver(const std::string& name, const std::string& payload_json, std::optional<std::string> target,
                 std::optional<std::string> only) {
        // `target` is written into the script for the page to see, while `only` picks the windows
        // that get it. A window's own events, such as "shell:moved", use `only` alone; EventEmitTo
        // uses both.
        const std::string script = bridge::event_script(name, payload_json, target ? std::optional<std::string_view>(*target)
                                                                                   : std::nullopt);
        // A transport event sent to a named target takes the ordinary way, so it is neither held
        // back nor replaced.
        const bool latest_only = name == kTransportEvent && !target;
        for (auto& [label, w] : windows_) {
            if (only && label != *only) continue;
            const gchar* uri = webkit_web_view_get_uri(w->view);
            // A window whose view has no app address yet misses the event; nothing is kept for it.
            if (!uri || !bridge::is_app_address(uri)) continue;
            if (latest_only) {
                // If reports A, B and C come while A is still running, B waits and C takes its
                // place; when A is done, on_report_run sends C, and B is dropped. Each window has
                // its own way, so one slow page does not hold up another.
                if (auto now = w->reports->way.offer(script)) run_report(w->view, w->reports, *now);
                continue;
            }
            webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
    }

    // The transport reports, many a second: one on its way to each page at a time (LatestOnly).
    static constexpr std::string_view kTransportEvent = "transport";

    static void run_report(WebKitWebView* view, const std::shared_ptr<ReportWay>& way, const std::string& script) {
        // The new shared pointer is the callback's to free. It keeps the ReportWay alive until the
        // script has run, even if the window is destroyed meanwhile.
        webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, &Shell::on_report_run, new std::shared_ptr<ReportWay>(way));
    }

    // A report has run in its page (or failed to: a page reloading, a web process gone): the one
    // that waits goes next.
    static void on_report_run(GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<ReportWay>> way(static_cast<std::shared_ptr<ReportWay>*>(data));
        GError* error = nullptr;
        // The finish call collects the result, which is not used. A failure is treated like a
        // success from here on: without the call to ran() below, the way would stay taken and this
        // page would get no more reports.
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
            g_object_unref(value);
        if (error != nullptr) g_error_free(error);
        // The window has gone: whatever still waits is dropped with the ReportWay.
        if ((*way)->closed) return;
        if (auto next = (*way)->way.ran()) run_report(WEBKIT_WEB_VIEW(source), *way, *next);
    }

    // ---- the app scheme

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
        // Answers every load of an app address from the asset table built into the program, with a
        // 404 and an empty body when the address or the asset is not known.
        const gchar* uri = webkit_uri_scheme_request_get_uri(request);
        const gchar* path = webkit_uri_scheme_request_get_path(request);
        auto served = (uri && path && bridge::is_app_address(uri))
                          ? bridge::serve_asset(bridge::embedded_assets(), path)
                          : base::Result<bridge::ServedAsset>(base::fail("not an address of the app"));
        // The body moves to the heap so that GBytes can use it without a copy; the free function
        // deletes it when the last reference goes, which may be after this function returns, as
        // WebKit reads the stream later. Only the bytes are moved out of `served`; its content
        // type is still read below.
        auto* body = new std::string(served ? std::move(served->bytes) : std::string());
        GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                   [](gpointer p) { delete static_cast<std::string*>(p); }, body);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        if (served) {
            webkit_uri_scheme_response_set_status(response, 200, nullptr);
            webkit_uri_scheme_response_set_content_type(response, std::string(served->content_type).c_str());
        } else {
            webkit_uri_scheme_response_set_status(response, 404, "Not Found");
            webkit_uri_scheme_response_set_content_type(response, "text/plain");
        }
        // The headers replace those the response had: the type goes in with them.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type",
                                    served ? std::string(served->content_type).c_str() : "text/plain");
        // The configured Hub's live socket is the one address beyond the app's own that pages reach.
        const std::string policy =
            bridge::content_security_policy(configured_socket_origin(static_cast<Shell*>(self)->program_->app()));
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
        // The page engine must keep to the type given above instead of guessing one from the
        // content, and the next header makes it ask again before it uses a stored copy.
        soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
        soup_message_headers_append(headers, "Cache-Control", "no-cache");
        // The response takes over the headers, so they are not released below with the response,
        // the stream and the bytes.
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    // Only the app's own pages load; links and redirects anywhere else go nowhere, and pages
    // never open windows.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
        // A new window is refused whatever its address, the app's own included; pages ask for one
        // through the WebviewCreate operation instead.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // Returning TRUE after the ignore tells WebKit that the decision is made. An allowed
            // navigation and the remaining kinds of decision fall through to FALSE, WebKit's
            // default.
            if (!uri || !bridge::is_app_address(uri)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }

    // ---- the bridge

    static gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
        // Entry point of every call from a page. The checks go from the address to the form of the
        // message and then to the token, and any that fails rejects the page's promise. TRUE tells
        // WebKit that the reply is dealt with here, at once or later through `pending`.
        auto* w = static_cast<Window*>(data);
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        const gchar* uri = webkit_web_view_get_uri(w->view);
        // The start script is tied to the app's origin, and the view's present address is checked
        // again here, before anything in the message is read.
        if (!uri || !bridge::is_app_address(uri)) {
            pending->refuse("Only the program's own pages may call it.");
            return TRUE;
        }
        if (!jsc_value_is_string(value)) {
            pending->refuse("The message is not text.");
            return TRUE;
        }
        gchar* text = jsc_value_to_string(value);
        // The text is freed right after this, so the message has to own whatever it keeps.
        auto message = bridge::read_page_message(text ? text : "", w->token);
        g_free(text);
        if (!message) {
            pending->refuse(message.error());
            return TRUE;
        }
        // Commands go to the dispatcher and may answer later from another thread; operations are
        // carried out here on the GTK thread.
        if (message->kind == bridge::MessageKind::Command) w->shell->call_command(*w, std::move(*message), pending);
        else w->shell->call_operation(*w, *message, pending);
        return TRUE;
    }

    void call_command(Window& w, bridge::PageMessage message, const std::shared_ptr<PendingReply>& pending) {
        const std::string name = message.name;
        // The PageAnswer shares `pending` with this function. It settles the reply when the
        // command answers, or when the call is dropped unanswered.
        Invocation call{message.name, Payload(std::move(message.args)), w.label,
                        Reply(std::make_unique<PageAnswer>(pending, std::move(message.holds)))};
        // An unknown name: the call comes back unanswered, and is answered here, before the
        // released channel's own notice arrives.
        if (!dispatch_checked(program_->dispatcher(), std::move(call), message.repeated))
            pending->err(sentence(not_found_text(name)));
    }

    // Each path through the switch settles `pending` once: at once for most operations, later for
    // the dialogs. A branch that returned without settling would still end the page's wait, but
    // with the general error from PendingReply's destructor.
    void call_operation(Window& caller, const bridge::PageMessage& message, const std::shared_ptr<PendingReply>& pending) {
        const bridge::ShellOpInfo* op = bridge::find_shell_op(message.name);
        if (!op) {
            pending->err(sentence("The shell has no operation " + message.name + "."));
            return;
        }
        // What a page may ask for depends on the label of the window it runs in, checked before
        // any argument is read.
        if (!bridge::shell_op_allowed(*op, caller.label)) {
            pending->err(sentence(bridge::shell_op_refusal(message.name, caller.label)));
            return;
        }
        const json::Value& args = message.args;
        using bridge::ShellOp;

        // Operations on a window named by its label.
        auto target = [&]() -> Window* {
            // When there is no such window this has already sent the error, so a caller that gets
            // null just returns.
            const auto label = string_arg(args, "label");
            Window* w = label ? find(*label) : nullptr;
            if (!w) pending->err(sentence("There is no window labelled " + label.value_or("") + "."));
            return w;
        };
        // Sends the error and returns nothing, which lets the cases below write `return
        // need(...)`.
        auto need = [&](std::string_view key) {
            pending->err(sentence("The operation " + message.name + " needs " + std::string(key) + "."));
        };

        switch (op->op) {
        case ShellOp::AppVersion:
            pending->ok(json_string(kVersion));
            return;
        case ShellOp::EventEmit:
        case ShellOp::EventEmitTo: {
            const auto event = string_arg(args, "event");
            if (!event || event->empty()) return need("event");
            const json::Value* payload = args.get("payload");
            // An event without a payload is delivered with the JSON value null.
            const std::string payload_json = payload ? json::write_compact(*payload) : "null";
            if (op->op == ShellOp::EventEmit) {
                deliver(*event, payload_json, std::nullopt, std::nullopt);
            } else {
                const auto to = string_arg(args, "target");
                if (!to) return need("target");
                // The label is both the target named in the script and the filter on the windows.
                // A label that no window has reaches nobody, and the call still succeeds.
                deliver(*event, payload_json, *to, *to);
            }
            pending->ok("null");
            return;
        }
        case ShellOp::WindowExists: {
            const auto label = string_arg(args, "label");
            if (!label) return need("label");
            pending->ok(find(*label) ? "true" : "false");
            return;
        }
        case ShellOp::WindowSetTitle: {
            Window* w = target();
            if (!w) return;
            const auto title = string_arg(args, "title");
            if (!title) return need("title");
            gtk_window_set_title(w->gtk, title->c_str());
            show_title(*w);
            pending->ok("null");
            return;
        }
        case ShellOp::WindowDestroy:
        case ShellOp::WindowClose:
        case ShellOp::WindowSetFocus:
        case ShellOp::WindowShow:
        case ShellOp::WindowMaximize: {
            Window* w = target();
            if (!w) return;
            GtkWindow* gw = w->gtk;
            // Answer first: destroying the caller's own window ends its page.
            pending->ok("null");
            // WindowDestroy removes the window outright, while WindowClose acts like the user's
            // close button and can be held back by on_close_request.
            if (op->op == ShellOp::WindowDestroy) gtk_widget_destroy(GTK_WIDGET(gw));
            else if (op->op == ShellOp::WindowClose) gtk_window_close(gw);
            else if (op->op == ShellOp::WindowSetFocus) gtk_window_present(gw);
            else if (op->op == ShellOp::WindowShow) gtk_widget_show(GTK_WIDGET(gw));
            else gtk_window_maximize(gw);
            return;
        }
        case ShellOp::WindowSetPosition: {
            Window* w = target();
            if (!w) return;
            const auto x = number_arg(args, "x");
            const auto y = number_arg(args, "y");
            if (!x || !y) return need("x and y");
            // Fractions are cut off, not rounded: 10.7 moves the window to 10.
            gtk_window_move(w->gtk, static_cast<int>(*x), static_cast<int>(*y));
            pending->ok("null");
            return;
        }
        case ShellOp::WindowSetSize: {
            Window* w = target();
            if (!w) return;
            const auto width = number_arg(args, "width");
            const auto height = number_arg(args, "height");
            // Tested before the fraction is cut off, so 0.5 is refused and 300.9 becomes 300.
            if (!width || !height || *width < 1 || *height < 1) return need("a width and a height above 0");
            gtk_window_resize(w->gtk, static_cast<int>(*width), static_cast<int>(*height));
            pending->ok("null");
            return;
        }
        case ShellOp::WindowIsMaximized: {
            Window* w = target();
            if (!w) return;
            pending->ok(gtk_window_is_maximized(w->gtk) ? "true" : "false");
            return;
        }
        case ShellOp::WindowOuterPosition: {
            Window* w = target();
            if (!w) return;
            int x = 0, y = 0;
            gtk_window_get_position(w->gtk, &x, &y);
            pending->ok(fmt::format("{{\"x\":{},\"y\":{}}}", x, y));
            return;
        }
        case ShellOp::WindowOuterSize: {
            Window* w = target();
            if (!w) return;
            int width = 0, height = 0;
            gtk_window_get_size(w->gtk, &width, &height);
            pending->ok(fmt::format("{{\"width\":{},\"height\":{}}}", width, height));
            return;
        }
        case ShellOp::WindowInterceptClose: {
            const auto on = bool_arg(args, "on");
            if (!on) return need("on");
            // Always the calling window: no label is read, so a page cannot change this for
            // another one.
            caller.intercept_close = *on;
            pending->ok("null");
            return;
        }
        case ShellOp::WebviewCreate:
            create_from_page(args, pending);
            return;
        case ShellOp::MonitorCurrent: {
            Window* w = target();
            if (!w) return;
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->gtk));
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->gtk));
            // A window that is not realised has no GDK window and so no monitor; the page then
            // gets null.
            GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
            pending->ok(monitor ? json::write_compact(monitor_json(monitor)) : "null");
            return;
        }
        case ShellOp::MonitorPrimary: {
            GdkDisplay* display = gdk_display_get_default();
            GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
            if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
            pending->ok(monitor ? json::write_compact(monitor_json(monitor)) : "null");
            return;
        }
        case ShellOp::MonitorAll: {
            GdkDisplay* display = gdk_display_get_default();
            json::Array all;
            for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
                all.push_back(monitor_json(gdk_display_get_monitor(display, i)));
            pending->ok(json::write_compact(json::Value(std::move(all))));
            return;
        }
        case ShellOp::DialogOpen:
        case ShellOp::DialogSave:
        case ShellOp::DialogMessage: {
            // Holding `pending` by value keeps the reply open for as long as the dialog does.
            auto done = [pending](std::string answer) { pending->ok(answer); };
            if (automation_) {
                // The log takes the message text for a message, and the proposed path for the file
                // dialogs.
                if (dialog_log_) {
                    const bool message_kind = op->op == ShellOp::DialogMessage;
                    dialog_log_->append(message_kind                       ? "message"
                                        : op->op == ShellOp::DialogSave ? "save"
                                                                         : "open",
                                        string_arg(args, "title").value_or(""),
                                        string_arg(args, message_kind ? "message" : "defaultPath").value_or(""));
                }
                // No dialog is shown in the automation mode. When the queue has no answer the user
                // is taken to have cancelled: null for a file dialog, the cancel label for three
                // buttons, and false for the other messages, "ok" included.
                auto answer = dialog_answers_ ? dialog_answers_->next() : std::nullopt;
                if (answer) done(json::write_compact(*answer));
                else if (op->op != ShellOp::DialogMessage) done("null");
                else if (string_arg(args, "buttons").value_or("ok") == "yes_no_cancel")
                    done(json::write_compact(json::Value(string_arg(args, "cancelLabel").value_or("Cancel"))));
                else done("false");
                return;
            }
            if (op->op == ShellOp::DialogOpen) open_dialog(caller.gtk, args, std::move(done));
            else if (op->op == ShellOp::DialogSave) save_dialog(caller.gtk, args, std::move(done));
            else message_dialog(caller.gtk, args, std::move(done));
            return;
        }
        case ShellOp::LinkOpen: {
            const auto url = string_arg(args, "url");
            if (!url) return need("url");
            // The address comes from a page, so page_link_allowed has to pass it before it is
            // handed to the system's browser.
            if (!page_link_allowed(*url)) {
                pending->err(sentence(std::string(kPageLinkRefused)));
                return;
            }
            auto opened = open_in_browser(*url, program_->app().environment());
            if (!opened) pending->err(sentence(opened.error()));
            else pending->ok("null");
            return;
        }
        }
        // Every case above returns, so this is reached only by an operation that find_shell_op
        // knows and the switch has no case for.
        pending->err(sentence("The shell has no operation " + message.name + "."));
    }

    static json::Value monitor_json(GdkMonitor* monitor) {
        // `geometry` is the whole monitor, `work` the part left free by panels and docks; a page
        // that places windows needs both.
        GdkRectangle geometry{};
        GdkRectangle work{};
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &work);
        const char* model = gdk_monitor_get_model(monitor);
        auto rect = [](const GdkRectangle& r) {
            return json::Value(json::Object{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
        };
        // GDK may not know the model, and the name is then null rather than an empty text.
        return json::Value(json::Object{{"name", model ? json::Value(std::string(model)) : json::Value(nullptr)},
                                        {"x", geometry.x},
                                        {"y", geometry.y},
                                        {"width", geometry.width},
                                        {"height", geometry.height},
                                        {"workArea", rect(work)}});
    }

    // A window a page opens: its page must be one of the app's own, given relative to the app
    // ("index.html#arrangement").
    void create_from_page(const json::Value& args, const std::shared_ptr<PendingReply>& pending) {
        // Checks all it is given before it makes anything, so a refused call leaves no window
        // behind.
        WindowSpec spec;
        const auto label = string_arg(args, "label");
        const auto url = string_arg(args, "url");
        if (!label || label->empty() || label->size() > 64) {
            pending->err(sentence("A new window needs a label."));
            return;
        }
        for (const char c : *label) {
            // Compared by ASCII ranges, so capitals and the bytes of accented letters are refused
            // whatever the locale.
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
                pending->err(sentence("A window label holds only lower-case letters, digits, \"-\" and \"_\"."));
                return;
            }
        }
        if (find(*label)) {
            pending->err(sentence("A window labelled " + *label + " exists already."));
            return;
        }
        // Leading slashes are dropped because app_url puts in its own: "//index.html" becomes
        // "index.html".
        std::string page = url.value_or("index.html");
        while (!page.empty() && page.front() == '/') page.erase(page.begin());
        // A colon before any of "/", "?" and "#" marks a scheme. In "data:text" it comes first and
        // the page is refused; in "index.html#a:b" the "#" at 10 comes before the colon at 12, and
        // the page is let through. When none of the three occurs, find_first_of gives npos, the
        // largest value, so any colon refuses.
        const std::size_t colon = page.find(':');
        if (colon != std::string::npos && colon < page.find_first_of("/?#")) {
            pending->err(sentence("A window shows only the program's own pages."));
            return;
        }
        spec.label = *label;
        spec.page = page;
        spec.title = string_arg(args, "title").value_or(std::string(kProductName));
        spec.width = static_cast<int>(number_arg(args, "width").value_or(800));
        spec.height = static_cast<int>(number_arg(args, "height").value_or(600));
        spec.min_width = static_cast<int>(number_arg(args, "minWidth").value_or(0));
        spec.min_height = static_cast<int>(number_arg(args, "minHeight").value_or(0));
        spec.visible = bool_arg(args, "visible").value_or(true);
        spec.drag_drop = bool_arg(args, "dragDrop").value_or(false);
        // Tested on the whole numbers, so a width of 0.9 has become 0 and is refused. Sizes above
        // 32767 are refused with the same sentence.
        if (spec.width < 1 || spec.height < 1 || spec.width > 32767 || spec.height > 32767) {
            pending->err(sentence("A new window needs a width and a height above 0."));
            return;
        }
        create_window(spec);
        pending->ok("null");
    }

    // ---- the automation mode

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        // The name and version given here are what the session compares with those the driver asks
        // for.
        webkit_application_info_set_name(info, std::string(kProductName).c_str());
        webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionPatch);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(&Shell::on_automation_create_view), self);
    }

    // The driver's first browsing context is the main window; the program makes no others for it.
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self) {
        auto* shell = static_cast<Shell*>(self);
        // A second request gets no view, even if the main window has been closed since.
        if (shell->main_handed_) return nullptr;
        shell->main_handed_ = true;
        Window* main = shell->create_main_window();
        return main ? main->view : nullptr;
    }

    bool automation_;
    AppContext context_;
    // Declared before program_, which is built with it: members go in reverse order, so the pool
    // outlasts the program.
    TaskPool pool_;
    std::unique_ptr<Program> program_;
    std::unique_ptr<bridge::DialogAnswerQueue> dialog_answers_;
    std::unique_ptr<bridge::DialogLog> dialog_log_;
    // Null before run() makes it and again after it returns; the quit handlers test for that.
    GtkApplication* gapp_ = nullptr;
    WebKitWebContext* web_ = nullptr;
    // Owns the windows. Not locked, so it is for the GTK thread alone; other threads come in
    // through on_gtk_thread.
    std::map<std::string, std::unique_ptr<Window>> windows_;
    // Guards handles_, which native_handle may read from any thread.
    std::mutex handles_mutex_;
    std::map<std::string, std::uint64_t> handles_;  // label -> X11 window id
    bool set_up_ = false;
    // True while the hold taken in startup for the automation mode has not been released.
    bool holding_ = false;
    bool main_handed_ = false;
    std::atomic<int> exit_code_{0};  // the code a command asked to exit with
};

// Every window shows the program's icon: the built-in images at each size, for the window manager
// to pick from. An image that does not decode is left out (the window then has the others).
void set_default_window_icon() {
    GList* list = nullptr;
    for (const AppIcon& icon : app_icons()) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (loader == nullptr) continue;
        const bool written = gdk_pixbuf_loader_write(loader, icon.bytes, icon.size, nullptr);
        // The loader is closed either way; only a whole image that closed cleanly is used.
        const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
        // The image belongs to the loader, so the list takes its own reference before the loader
        // is released.
        GdkPixbuf* image = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        if (image != nullptr) list = g_list_append(list, g_object_ref(image));
        g_object_unref(loader);
    }
    if (list == nullptr) {
        std::fprintf(stderr, "Tunvale: the program's icon could not be read; the windows have none.\n");
        return;
    }
    gtk_window_set_default_icon_list(list);
    // GTK keeps its own references to the images, so the list and those it holds are given back
    // here.
    g_list_free_full(list, g_object_unref);
}

}  // namespace

void on_gtk_thread(Task task) {
    // Usable from any thread. The tasks share one priority, so they run in the order they were
    // posted, which PageAnswer relies on when its destructor's notice has to follow the answer.
    // The default priority puts them ahead of GLib's ordinary idle work. The box is deleted by the
    // source's destroy function, after the run or if the source is removed without one.
    auto* boxed = new Task(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<Task*>(data); });
}

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::~PendingReply() {
    // A call whose last holder lets go without answering gets an error, so the page's promise does
    // not stay open for good. As this touches WebKit's objects, the last reference has to be
    // dropped on the GTK thread.
    if (reply_) send(bridge::err_reply(json_string("The call ended without an answer.")));
    g_object_unref(context_);
}

void PendingReply::send(const std::string& text) {
    // A settled reply is null, so the first answer counts and any later one is ignored; PageAnswer
    // and call_command depend on this.
    if (!reply_) return;
    // Made from bytes of a known length, an ASCII text is taken in one pass and copied as it
    // stands; from a C string WebKit converts it through UTF-16 first, several times slower on
    // a document view of megabytes.
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
    // The bytes only borrow `text`, which the caller has to keep unchanged until send returns.
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply_);
    // Marks the reply as settled for send, refuse and the destructor.
    reply_ = nullptr;
}

void PendingReply::ok(std::string_view value_json) { send(bridge::ok_reply(value_json)); }
// Replies are settled on the GTK thread, one at a time, and WebKit copies the bytes before send
// returns: one buffer serves every reply in pieces (the document view's), so that a view of
// megabytes is joined into pages already mapped rather than fresh ones each time.
static std::string& reply_buffer() {
    // One buffer without a lock: it holds only as long as replies are built and sent on the GTK
    // thread, with no second one begun before the first is sent.
    static std::string buffer;
    return buffer;
}

void PendingReply::ok(const json::PiecedText& value_json) {
    bridge::write_ok_reply(reply_buffer(), value_json, {});
    send(reply_buffer());
}
void PendingReply::ok(const json::PiecedText& value_json, const document::ViewHints& hints,
                      std::span<const std::uint64_t> held) {
    // Writes the hints and the value into the shared buffer; `held` lists the texts the page has
    // already, which is what lets the reply be shorter than the full view.
    bridge::write_view_reply(reply_buffer(), value_json, hints, held);
    send(reply_buffer());
}
void PendingReply::err(std::string_view value_json) { send(bridge::err_reply(value_json)); }

void PendingReply::refuse(std::string_view text) {
    if (!reply_) return;
    const std::string message(text);
    // Rejects the page's promise, where err settles it with an error reply the page's bridge code
    // reads. It is used for messages turned away before they count as a call. WebKit wants a
    // zero-terminated text, which a string_view need not be, hence the copy.
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
}

int run(int argc, char** argv) {
    // The first launch's copy of the earlier data, before anything else, in every start.
    migrate_old_data(Environment::process());

    bool automation = false;
    std::vector<std::string> arguments;
    std::vector<char*> passed;
    for (int i = 0; i < argc; ++i) {
        // The flag may stand anywhere after the program's name; the name itself is not compared.
        if (i > 0 && std::string_view(argv[i]) == kAutomationFlag) {
            automation = true;
            continue;
        }
        arguments.emplace_back(argv[i]);
        // `arguments` holds copies for the Program, `passed` the original pointers for GTK.
        passed.push_back(argv[i]);
    }
    // GTK expects the list to end in a null pointer that is not counted. "tunvale --automation
    // song.kve" leaves two arguments and three entries, and passed_count is 2.
    passed.push_back(nullptr);
    int passed_count = static_cast<int>(passed.size()) - 1;

    auto context = build_context_on_own_thread();
    if (!context) {
        if (context.error().thread_not_started) {
            std::fprintf(stderr, "%s\n", context.error().text.c_str());
        } else {
            std::fprintf(stderr, "Tunvale: the application context failed while it was being built: %s\n",
                         context.error().text.c_str());
        }
        return 101;
    }

    char** gtk_argv = passed.data();
    GError* display_error = nullptr;
    // GTK takes its own options out of the list and lowers the count, so shell.run gets what is
    // left, while `arguments` still has them all. Failure here usually means that there is no
    // display, and the error may then be unset.
    if (!gtk_init_with_args(&passed_count, &gtk_argv, nullptr, nullptr, nullptr, &display_error)) {
        std::fprintf(stderr, "error while building Tunvale: %s\n",
                     display_error ? display_error->message : "no display to show the windows on");
        if (display_error) g_error_free(display_error);
        return 1;
    }

    // Set after GTK is initialised and before the Shell makes a window, so the first one has the
    // icon too.
    set_default_window_icon();

    // Without a session bus the program runs on its own: a second start opens a second program.
    GError* bus_error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &bus_error);
    const bool unique = bus != nullptr;
    // The connection was wanted only to learn whether there is a bus; GApplication gets its own
    // reference when it registers.
    if (bus) g_object_unref(bus);
    else {
        std::fprintf(stderr, "Tunvale: no session bus (%s); files from a later start open in a program of their own.\n",
                     bus_error ? bus_error->message : "unknown reason");
        if (bus_error) g_error_free(bus_error);
    }

    // Lives on this stack frame, so its destructor finishes the queued commands after run has
    // worked out the exit status and before the process ends.
    Shell shell(std::move(arguments), automation, *context);
    return shell.run(passed_count, gtk_argv, unique);
}

}  // namespace ortle::desktop::shell
