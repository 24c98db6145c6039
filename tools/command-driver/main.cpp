// command-driver: runs the front end's commands from JSON lines through the program's own
// dispatcher, states and command bodies, for the integration tests and for trying commands by
// hand. Each input line is {"cmd": name, "args": {…}}; each answer is printed as one line
// {"ok": value} or {"error": value}, and each event sent meanwhile as {"event": name,
// "payload": value}, in the order they happened. End of input ends the program with status 0.
// With --schema it prints the command schema (dispatch/command_schema.hpp) and ends. With
// --hints an answer that carries the document view is printed as the window shell hands it to a
// page, {"hints": …, "ok": value} (PROTOCOL.md), for the tests of the page's hinted reading; a
// line may list the keys of the view texts the page holds as "holds", and those are left out.
// Like the program, it keeps recovery snapshots of an open song with unsaved changes while it
// runs (a driver that is killed leaves them for the next one) and removes them at the end.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/events.hpp"
#include "bridge/view_reply.hpp"
#include "program/event_table.hpp"
#include "program/program.hpp"
#include "audio/audio_state.hpp"
#include "commands/ask/ask_commands.hpp"
#include "dispatch/call.hpp"
#include "dispatch/command_schema.hpp"
#include "dispatch/invocation.hpp"
#include "dispatch/repeated_arguments.hpp"
#include "dispatch/task_pool.hpp"
#include "support/recovery.hpp"
#include "ortle/json/read/text_reader.hpp"

using namespace ortle;
using namespace ortle::desktop;

namespace {

// One output line at a time, whichever thread writes it.
class Output {
public:
    void line(std::string_view text) { line({text}); }
    // One line of texts written one after another, without joining them first (an answer that
    // carries the document view is megabytes long).
    void line(std::initializer_list<std::string_view> texts) {
        std::lock_guard lock(mutex_);
        for (const std::string_view text : texts) std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
};

class PrintingEmitter final : public EventEmitter {
public:
    explicit PrintingEmitter(Output& out) : out_(out) {}
    void emit(std::string_view name, std::string payload_json) override {
        out_.line("{\"event\":" + json_string(name) + ",\"payload\":" + payload_json + "}");
    }

private:
    Output& out_;
};

constexpr std::string_view kLineShape = "Each line must be one JSON object {\"cmd\": name, \"args\": {…}}.";

}  // namespace

int main(int argc, char** argv) {
    // --audio: start the audio side as the program's set-up hook does (its device from
    // audio-settings.json, the watchdog and the transport event).
    const bool audio = argc > 1 && std::string_view(argv[1]) == "--audio";
    const bool schema = argc > 1 && std::string_view(argv[1]) == "--schema";
    bool hints = false;
    for (int i = 1; i < argc; ++i) hints = hints || std::string_view(argv[i]) == "--hints";
    Output out;
    PrintingEmitter emitter(out);
    TaskPool pool(TaskPool::default_workers(), 16);
    if (schema) {
        Program program(emitter, pool, AppPlatform{{}, Environment::process(), nullptr});
        const std::string text = command_schema_text(program.commands(), declared_events());
        std::fwrite(text.data(), 1, text.size(), stdout);
        pool.shut_down();
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    {
        // The process's environment, as the program has it: its folders and PATH.
        Program program(emitter, pool, AppPlatform{{}, Environment::process(), nullptr});
        if (audio) {
            if (auto* state = program.app().states().find<Audio>()) start_audio_threads(program.app(), *state);
        }
        init_recovery(program.app());
        std::string text;
        while (std::getline(std::cin, text)) {
            auto line = json::parse_text(text);
            if (!line) {
                out.line("{\"error\":" + json_string(line.error()) + "}");
                continue;
            }
            const json::Value* cmd = line->get("cmd");
            if (!line->is_object() || !cmd || !cmd->is_string()) {
                out.line("{\"error\":" + json_string(kLineShape) + "}");
                continue;
            }
            const json::Value* args = line->get("args");
            json::Value payload = args ? *args : json::Value(json::Object{});
            const json::RepeatsUnder repeats = json::repeated_keys_under(text, "args");
            if (repeats.member_twice) {
                out.line("{\"error\":" + json_string("The line gives \"args\" twice.") + "}");
                continue;
            }
            const Outcome answer =
                call_checked_and_wait(program.dispatcher(), *cmd->as_string(), std::move(payload), repeats.within);
            // The reply as the shell writes it, hints first, leaving out the view's texts whose
            // keys the line lists as "holds" (as a page's call does).
            if (hints && answer.ok && answer.view) {
                std::vector<std::uint64_t> held;
                if (const json::Value* holds = line->get("holds"); holds && holds->as_array())
                    for (const json::Value& key : *holds->as_array())
                        if (const std::uint64_t* serial = key.as_u64()) held.push_back(*serial);
                std::string reply;
                bridge::write_view_reply(reply, json::PiecedText(answer.json), *answer.view, bridge::sorted_keys(std::move(held)));
                out.line(reply);
            } else
                out.line({answer.ok ? "{\"ok\":" : "{\"error\":", answer.json, "}"});
        }
        recovery_clean_exit(program.app());
        stop_ask_at_exit(program.app());
        pool.shut_down();  // every task still queued runs before the program goes
    }
    return 0;
}
