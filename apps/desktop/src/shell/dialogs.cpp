// The native dialogs the front end asks for: GtkFileChooserNative for opening and saving files
// (the desktop's own portal dialog where there is one), GtkMessageDialog for messages and
// questions.

#include <memory>
#include <string>
#include <vector>

#include "dispatch/invocation.hpp"
#include "ortle/json/write/writer.hpp"
#include "shell/shell_internal.hpp"

namespace ortle::desktop::shell {

namespace {

// "*.kve" in any letter case: GTK 3's patterns compare case.
std::string any_case_pattern(std::string_view extension) {
    // Each ASCII letter becomes a bracket pair and other characters stand as they are: "kve" gives
    // "*.[kK][vV][eE]" and "mp3" gives "*.[mM][pP]3".
    std::string out = "*.";
    for (const char c : extension) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // Setting bit 0x20 lower-cases an ASCII letter: 'K' is 0x4B and becomes 0x6B, 'k'; a
            // lower-case letter has the bit already.
            const char lower = static_cast<char>(c | 0x20);
            out += '[';
            out += lower;
            out += static_cast<char>(lower - 'a' + 'A');
            out += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // A pattern character inside an extension would change what the filter matches, so the
            // whole extension is given up; add_filters skips the empty result.
            return {};
        } else {
            out += c;
        }
    }
    return out;
}

// Expects "filters" to be an array of objects with a "name" and an array of "extensions". Anything
// of another shape is passed over, so a malformed filter does not keep the dialog from opening.
void add_filters(GtkFileChooser* chooser, const json::Value& args) {
    const json::Value* filters = args.get("filters");
    if (!filters || !filters->is_array()) return;
    for (const json::Value& f : *filters->as_array()) {
        const auto name = string_arg(f, "name");
        const json::Value* extensions = f.get("extensions");
        if (!extensions || !extensions->is_array()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, name ? name->c_str() : "");
        for (const json::Value& e : *extensions->as_array()) {
            if (!e.is_string()) continue;
            // Handled apart because any_case_pattern refuses '*' and would leave an "all files"
            // filter without its pattern.
            if (*e.as_string() == "*") gtk_file_filter_add_pattern(filter, "*");
            else if (auto pattern = any_case_pattern(*e.as_string()); !pattern.empty())
                gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        // The chooser takes over the new filter, so it is not released here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

void set_default_path(GtkFileChooser* chooser, const json::Value& args, bool saving) {
    const auto path = string_arg(args, "defaultPath");
    if (!path || path->empty()) return;
    // An existing folder is opened as it is; split like a file path, it would open its parent
    // instead.
    if (g_file_test(path->c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, path->c_str());
        return;
    }
    gchar* folder = g_path_get_dirname(path->c_str());
    gchar* name = g_path_get_basename(path->c_str());
    // For "/songs/riff.kve" the folder is "/songs" and the name "riff.kve". A bare "riff.kve" has
    // the folder ".", which is not set, but its name is still offered when saving.
    if (g_path_is_absolute(path->c_str())) gtk_file_chooser_set_current_folder(chooser, folder);
    if (saving) gtk_file_chooser_set_current_name(chooser, name);
    else if (g_file_test(path->c_str(), G_FILE_TEST_EXISTS)) gtk_file_chooser_set_filename(chooser, path->c_str());
    g_free(folder);
    g_free(name);
}

// Made by show_chooser and freed by on_chooser_response; it carries what the answer needs while
// the dialog is open.
struct ChooserState {
    GtkFileChooserNative* dialog;
    bool multiple;
    std::function<void(std::string)> done;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes ownership of the state, so the handler may run only once for each dialog.
    std::unique_ptr<ChooserState> state(static_cast<ChooserState*>(data));
    std::string answer = "null";
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        json::Array paths;
        for (GSList* f = files; f != nullptr; f = f->next) {
            // The list and the names in it are separate allocations: each name is freed here once
            // copied, the list after the loop.
            paths.emplace_back(std::string(static_cast<const char*>(f->data)));
            g_free(f->data);
        }
        g_slist_free(files);
        // With "multiple" the page gets an array even for one file; otherwise a single path as a
        // JSON string. Any response but acceptance leaves "null".
        if (state->multiple) answer = json::write_compact(json::Value(std::move(paths)));
        else if (!paths.empty()) answer = json::write_compact(paths.front());
    }
    state->done(std::move(answer));
    // Drops the reference show_chooser got when it made the dialog. It comes last, since `dialog`
    // is in use until then.
    g_object_unref(state->dialog);
}

// Returns as soon as the dialog is shown; `done` is called later, from the response handler.
// "multiple" is ignored when saving.
void show_chooser(GtkWindow* parent, const json::Value& args, GtkFileChooserAction action, bool saving,
                  std::function<void(std::string)> done) {
    const auto title = string_arg(args, "title");
    const bool multiple = !saving && bool_arg(args, "multiple").value_or(false);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title ? title->c_str() : (saving ? "Save" : "Open"), parent, action, saving ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, args);
    set_default_path(chooser, args, saving);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* state = new ChooserState{dialog, multiple, std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), state);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// A message answers once: true or false for "ok" and "ok_cancel", the chosen button's label (as
// a JSON string) for "yes_no_cancel", where anything but a button counts as the cancel button.
struct MessageState {
    bool answered = false;
    bool three_buttons = false;
    std::string labels[3];  // yes, no, cancel
    std::function<void(std::string)> done;
    // Called for both the response and the destruction of the dialog, so the flag is set before
    // `done` runs and the second call does nothing.
    void answer(gint response) {
        if (answered) return;
        answered = true;
        if (!three_buttons) {
            done(response == GTK_RESPONSE_OK ? "true" : "false");
            return;
        }
        // Closing the window gives a response that is neither yes nor no, and so answers with the
        // cancel label.
        const std::string& label = response == GTK_RESPONSE_YES  ? labels[0]
                                   : response == GTK_RESPONSE_NO ? labels[1]
                                                                 : labels[2];
        done(json::write_compact(json::Value(label)));
    }
};

}  // namespace

// The three readers give nothing both for a missing key and for a value of the wrong type, so
// callers treat the two alike, mostly through value_or.
std::optional<std::string> string_arg(const json::Value& args, std::string_view key) {
    const json::Value* v = args.get(key);
    if (!v || !v->is_string()) return std::nullopt;
    return *v->as_string();
}

std::optional<double> number_arg(const json::Value& args, std::string_view key) {
    const json::Value* v = args.get(key);
    double out = 0;
    if (!v || !v->number_as_f64(out)) return std::nullopt;
    return out;
}

std::optional<bool> bool_arg(const json::Value& args, std::string_view key) {
    const json::Value* v = args.get(key);
    if (!v || !v->is_bool()) return std::nullopt;
    return *v->as_bool();
}

void open_dialog(GtkWindow* parent, const json::Value& args, std::function<void(std::string)> done) {
    const bool folder = bool_arg(args, "directory").value_or(false);
    show_chooser(parent, args, folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, false,
                 std::move(done));
}

void save_dialog(GtkWindow* parent, const json::Value& args, std::function<void(std::string)> done) {
    show_chooser(parent, args, GTK_FILE_CHOOSER_ACTION_SAVE, true, std::move(done));
}

void message_dialog(GtkWindow* parent, const json::Value& args, std::function<void(std::string)> done) {
    // An unknown kind is shown as information, and an unknown "buttons" value gives the single OK
    // button.
    const auto kind = string_arg(args, "kind").value_or("info");
    const GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                                : kind == "error" ? GTK_MESSAGE_ERROR
                                                  : GTK_MESSAGE_INFO;
    const auto buttons = string_arg(args, "buttons").value_or("ok");
    const bool question = buttons == "ok_cancel";
    const bool three_buttons = buttons == "yes_no_cancel";
    const auto message = string_arg(args, "message").value_or("");
    // The text goes through "%s" so that a percent sign in it is not read as a format. No stock
    // buttons are asked for, because the labels come from the arguments.
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               type, GTK_BUTTONS_NONE, "%s", message.c_str());
    if (auto title = string_arg(args, "title")) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    auto state = std::make_shared<MessageState>();
    state->done = std::move(done);
    state->three_buttons = three_buttons;
    if (three_buttons) {
        state->labels[0] = string_arg(args, "okLabel").value_or("Yes");
        state->labels[1] = string_arg(args, "noLabel").value_or("No");
        state->labels[2] = string_arg(args, "cancelLabel").value_or("Cancel");
        gtk_dialog_add_button(GTK_DIALOG(dialog), state->labels[2].c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), state->labels[1].c_str(), GTK_RESPONSE_NO);
        gtk_dialog_add_button(GTK_DIALOG(dialog), state->labels[0].c_str(), GTK_RESPONSE_YES);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    } else {
        if (question)
            gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(args, "cancelLabel").value_or("Cancel").c_str(),
                                  GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(args, "okLabel").value_or("OK").c_str(), GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    // Each signal connection owns its own shared pointer on the heap, deleted when the connection
    // goes; the state lives until the last of them.
    auto* response_state = new std::shared_ptr<MessageState>(state);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            (*static_cast<std::shared_ptr<MessageState>*>(data))->answer(response);
            // Destroying the dialog fires "destroy" and its handler below, so the real answer has
            // to be given first.
            gtk_widget_destroy(GTK_WIDGET(d));
        }),
        response_state, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<MessageState>*>(data); },
        G_CONNECT_DEFAULT);
    // A dialog that goes with its window answers as cancelled.
    auto* destroy_state = new std::shared_ptr<MessageState>(state);
    g_signal_connect_data(
        dialog, "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer data) {
            (*static_cast<std::shared_ptr<MessageState>*>(data))->answer(GTK_RESPONSE_CANCEL);
        }),
        destroy_state, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<MessageState>*>(data); },
        G_CONNECT_DEFAULT);
    gtk_widget_show(dialog);
}

}  // namespace ortle::desktop::shell
