// fernhollow-panelhost: the Fernhollow panel's web view, a GTK 3 + WebKitGTK 4.1 program that the
// plug-in's editor starts beside itself (never a fork of the host). It shows the panel pages in a
// GtkPlug that the editor embeds, serves them from its own URI scheme out of the files compiled
// into it, and speaks JSON lines with the editor on its standard input and output
// (helper_protocol.hpp). It ends at end-of-file on its input and when its parent dies.
//
//   fernhollow-panelhost --data-dir <folder> [--parent <pid>]

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <sys/prctl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "helper_protocol.hpp"
#include "ortle/base/page_painting.hpp"
#include "page_files.hpp"

namespace {

using namespace fernhollow::panelhost;

// The state shared by the signal and input callbacks. main keeps it on its stack and passes its
// address to them, so it must stay in place until gtk_main returns.
struct Helper {
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::string token;
    // Holds the unfinished part of an input line between two calls of on_input.
    std::string input;
    bool skipping = false;  // inside a line that is too long: dropped up to its end
};

// Writes the whole line, going on after a partial write or an interrupting signal. A write that
// fails ends the process at once, without destructors or exit handlers, so callers need no error
// path.
void emit(const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::_Exit(0);  // the editor is gone
        done += static_cast<std::size_t>(n);
    }
}

// Gives 16 bytes from the kernel's random source as 32 hex digits. It aborts when the source
// fails, so the helper never runs with a weak or empty token.
std::string random_token() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::abort();
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first: the byte 0xa7 becomes "a7".
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

// Answers a request of the page scheme from the compiled-in table, or finishes it with a not-found
// error. Each request must be finished by exactly one of the two paths.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<ServedFile> served;
    if (uri != nullptr && isPageAddress(uri)) {
        std::string_view rest(uri);
        // Cutting the origin's length is defined only for an address at least that long, so this
        // stays behind the isPageAddress check. What is left is the path with its query and
        // fragment, which serveResource cuts itself.
        rest.remove_prefix(page_origin.size());
        served = serveResource(pageFiles(), rest);
    }
    if (!served) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not a page file");
        // The request does not take over the error, so it is freed here.
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The bytes are static data of the program: no copy.
    GInputStream* stream = g_memory_input_stream_new_from_data(served->file->bytes,
                                                               static_cast<gssize>(served->file->size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(served->file->size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    const std::string type(served->mimeType);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    // Tells the web view to keep to the declared type instead of guessing one from the bytes.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The response takes ownership of the headers, so they are not released below; the response
    // and the stream still are.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Only the helper's own pages load: other addresses (files, the web, dropped files) and new
// windows are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Other decision types, such as the one on a response, fall through to FALSE, which leaves
    // them to WebKit's default handling. TRUE says that the decision was already made here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Tested before the address, so that a new window is refused even for one of the helper's
        // own pages.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            emit(refusedLine("window", uri ? uri : ""));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (uri == nullptr || !isPageAddress(uri)) {
            emit(refusedLine("navigation", uri ? uri : ""));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// Runs when a page asks for a new web view, for instance by window.open. Returning null creates
// none, and the refusal is reported to the editor like the one in on_decide_policy.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    emit(refusedLine("window", uri ? uri : ""));
    return nullptr;
}

// A page message is passed on only from the top document of the helper's own pages: the token
// lives in the closure of the script injected there alone.
void on_page_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* helper = static_cast<Helper*>(data);
    const gchar* uri = webkit_web_view_get_uri(helper->view);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The view's address is that of its top document. A value that is not a string is refused
    // before any conversion, since jsc_value_to_string would turn any other value into text too.
    if (uri == nullptr || !isPageAddress(uri) || !jsc_value_is_string(value)) {
        emit(refusedLine("message", uri ? uri : ""));
        return;
    }
    // The converted text belongs to the caller and is freed before the message is used, so the
    // parsed message must hold its own copy of what it needs.
    gchar* text = jsc_value_to_string(value);
    auto message = readPageMessage(text ? text : "", helper->token);
    g_free(text);
    if (!message) {
        // The report names the address, not the content of the refused message.
        emit(refusedLine("message", uri));
        return;
    }
    emit(eventLine(*message));
}

// Adds a script that runs at the start of each later document, ahead of the page's own scripts, in
// the top frame and only at addresses that match the page origin.
void add_script(Helper& helper, const std::string& source) {
    const std::string pattern = std::string(page_origin) + "/*";
    // WebKit reads the list up to the null entry, so that entry must stay last.
    const gchar* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(helper.content, script);
    // The content manager keeps its own reference, so the local one is dropped.
    webkit_user_script_unref(script);
}

// Carries out one command of the editor. Scripts set by init reach documents that start loading
// afterwards, so an init has to come before the load it is meant for.
void run_command(Helper& helper, const HostCommand& command) {
    switch (command.kind) {
    case HostCommand::Kind::init: {
        // In order: the editor's line, the page's event channel, the shim.
        webkit_user_content_manager_remove_all_scripts(helper.content);
        // The scripts run in the order they are added. The old ones were removed first, so a
        // repeated init replaces the set instead of injecting everything twice.
        add_script(helper, command.text);
        add_script(helper, bridgeScript(helper.token));
        if (const PageFile* shim = findPageFile(pageFiles(), "desktop_shim.js"))
            add_script(helper, std::string(reinterpret_cast<const char*>(shim->bytes), shim->size));
        break;
    }
    case HostCommand::Kind::load: {
        // The text "index.html" becomes the page origin followed by "/index.html". The load still
        // passes through on_decide_policy and on_scheme_request.
        const std::string uri = std::string(page_origin) + "/" + command.text;
        webkit_web_view_load_uri(helper.view, uri.c_str());
        break;
    }
    case HostCommand::Kind::eval:
        // No callback is given, so the script's result or exception is not reported to the editor.
        webkit_web_view_evaluate_javascript(helper.view, command.text.c_str(), static_cast<gssize>(command.text.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
        break;
    }
}

// Collects input into lines and runs each complete one. It reads once per call, because the main
// loop calls again while data is left and a second read could block the user interface.
gboolean on_input(gint fd, GIOCondition, gpointer data) {
    auto* helper = static_cast<Helper*>(data);
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
    if (n <= 0) {
        // End of input or a read error leaves gtk_main, and main then returns 0. A last line
        // without its newline is dropped.
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    // One read may hold part of a line or several lines. Chunks "ab" and "c\nde\n" give the lines
    // "abc" and "de": the first chunk only fills input, the second completes it and goes on with
    // the rest.
    while (!chunk.empty()) {
        const auto end = chunk.find('\n');
        const std::string_view piece = chunk.substr(0, end);
        if (!helper->skipping) helper->input.append(piece);
        // Checked after every piece, so input never grows past the limit by more than one chunk. A
        // line of exactly max_line_bytes is still accepted.
        if (helper->input.size() > max_line_bytes) {
            helper->input.clear();
            helper->skipping = true;
        }
        // No newline in the rest: what was collected waits for the next call.
        if (end == std::string_view::npos) break;
        if (!helper->skipping)
            if (auto command = readHostCommand(helper->input)) run_command(*helper, *command);
        // The newline ends a skipped line as well, so the line after it is read normally.
        helper->input.clear();
        helper->skipping = false;
        chunk.remove_prefix(end + 1);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything can start a thread: it sets the environment the page process inherits.
    ortle::base::choose_page_painting();
    std::string dataDir;
    long parent = -1;
    // Options come in pairs of name and value. An unknown name is passed over together with its
    // value, and a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option(argv[i]);
        if (option == "--data-dir") dataDir = argv[i + 1];
        else if (option == "--parent") parent = std::strtol(argv[i + 1], nullptr, 10);
    }
    // End with the editor's process, also when it died before this line ran.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Must come after prctl. A parent that dies before the signal is armed sends none, but the
    // process then has a new parent, which this comparison notices. Without a positive --parent
    // the check is skipped.
    if (parent > 0 && getppid() != static_cast<pid_t>(parent)) return 0;
    if (dataDir.empty()) {
        // A start that fails here or below reports one line with its cause and returns 2, before
        // any ready line.
        emit(failLine("arguments", EINVAL, "no data folder"));
        return 2;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        emit(failLine("display", 0, "cannot open the display"));
        return 2;
    }
#ifdef GDK_WINDOWING_X11
    // GtkPlug embeds through an X11 window, so another display, such as a Wayland one, cannot be
    // used.
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        emit(failLine("display", 0, "the display is not an X11 display"));
        return 2;
    }
#endif

    Helper helper;
    // Set before the input watch starts, since init builds the bridge script from it and
    // on_page_message checks messages against it.
    helper.token = random_token();
    const std::string cacheDir = dataDir + "/cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", dataDir.c_str(),
                                                                     "base-cache-directory", cacheDir.c_str(), nullptr);
    WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    const std::string schemeName(scheme);
    // Registered on the context that the view is built with, before any command can load a page;
    // otherwise the page addresses would have no handler.
    webkit_web_context_register_uri_scheme(web, schemeName.c_str(), &on_scheme_request, nullptr, nullptr);
    // Pages of the scheme then count as a secure origin, as pages served over https do.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web),
                                                          schemeName.c_str());

    helper.content = webkit_user_content_manager_new();
    const std::string handler(handler_name);
    webkit_user_content_manager_register_script_message_handler(helper.content, handler.c_str());
    // The detail after "::" limits the callback to messages posted to this one handler.
    g_signal_connect(helper.content, ("script-message-received::" + handler).c_str(), G_CALLBACK(&on_page_message),
                     &helper);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Follows the painting choice made at the top of main: canvas acceleration is off when pages
    // are painted on the CPU.
    webkit_settings_set_enable_2d_canvas_acceleration(settings, ortle::base::pages_paint_on_the_cpu() ? FALSE : TRUE);
    // The context and the content manager can be set only while the view is constructed, so they
    // are passed as properties here.
    helper.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager",
                                               helper.content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_signal_connect(helper.view, "decide-policy", G_CALLBACK(&on_decide_policy), nullptr);
    g_signal_connect(helper.view, "create", G_CALLBACK(&on_create), nullptr);
    g_signal_connect(helper.view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
                         // A page process that ended leaves the view without content. The injected
                         // scripts are held by the content manager in this process, so the
                         // reloaded document gets them again.
                         webkit_web_view_reload(view);
                     }),
                     nullptr);
    // The CINDERA page's panel colour behind the page while it loads.
    const GdkRGBA background{20 / 255.0, 19 / 255.0, 18 / 255.0, 1.0};
    webkit_web_view_set_background_color(helper.view, &background);

    // Made without a socket: the editor embeds the plug later, by the id sent in the ready line.
    GtkWidget* plug = gtk_plug_new(0);
    gtk_container_add(GTK_CONTAINER(plug), GTK_WIDGET(helper.view));
    gtk_widget_show_all(plug);
    // The id is that of the plug's X window, which exists once the widget is realized.
    gtk_widget_realize(plug);
    const auto plugId = static_cast<std::uint64_t>(gtk_plug_get_id(GTK_PLUG(plug)));

    // Hang-up and error are watched too, so that a closed input wakes on_input and ends the
    // program.
    g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_input, &helper);
    const std::string version = std::to_string(webkit_get_major_version()) + "." +
                                std::to_string(webkit_get_minor_version()) + "." +
                                std::to_string(webkit_get_micro_version());
    // Sent last, when the window, the callbacks and the input watch are in place, because the
    // editor may act on it at once.
    emit(readyLine(plugId, version));
    gtk_main();
    return 0;
}
