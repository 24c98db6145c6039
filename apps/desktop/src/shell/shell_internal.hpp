#pragma once
// The parts of the shell that its files share. Everything here runs on the GTK thread unless a
// comment says otherwise.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dispatch/task.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/json/write/pieces.hpp"

namespace ortle::desktop::shell {

// Runs `task` on the GTK thread, after what is already queued there. Safe from any thread.
void on_gtk_thread(Task task);

// The one answer a page waits for: settled once, with a reply text of the wire.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~PendingReply();
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Settles with {"ok": value}; later answers are dropped.
    void ok(std::string_view value_json);
    void ok(const json::PiecedText& value_json);
    // Settles with the reply of an answer that carries the document view, the hints first,
    // leaving out the view's texts whose keys are in `held` (sorted; bridge/view_reply.hpp).
    void ok(const json::PiecedText& value_json, const document::ViewHints& hints, std::span<const std::uint64_t> held);
    // Settles with {"err": value}.
    void err(std::string_view value_json);
    // Refuses the message as a whole (the page's promise rejects with the text).
    void refuse(std::string_view text);
    bool settled() const { return reply_ == nullptr; }

private:
    void send(const std::string& text);
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// The members of an operation's argument object.
std::optional<std::string> string_arg(const json::Value& args, std::string_view key);
std::optional<double> number_arg(const json::Value& args, std::string_view key);
std::optional<bool> bool_arg(const json::Value& args, std::string_view key);

// The native dialogs: open, save and message. `done` gets the JSON text of the answer (a path,
// a list of paths, null, true or false) once the user has answered.
void open_dialog(GtkWindow* parent, const json::Value& args, std::function<void(std::string)> done);
void save_dialog(GtkWindow* parent, const json::Value& args, std::function<void(std::string)> done);
void message_dialog(GtkWindow* parent, const json::Value& args, std::function<void(std::string)> done);

}  // namespace ortle::desktop::shell
