#include "server/requests.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "crash/crash_lines.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/read/visit.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/plughost/protocol/build_identity.hpp"
#include "ortle/plughost/protocol/requests.hpp"
#include "plugin/dual_mono.hpp"
#include "plugin/fake_plugin.hpp"
#include "scan/loaders.hpp"
#include "win/editor_window.hpp"

namespace ortle::plughost {

namespace {

json::Value reply_with(json::Object reply) {
    reply.insert("ok", true);
    return reply;
}

json::Value params_reply(const HostedPlugin& plugin) { return reply_with({{"params", plugin.param_list()}}); }

// The first entry whose "id", written as text (a text as it is, anything else in compact JSON),
// or else whose "title" equals `id`; null when none does. A kind that took `id` as another name of
// a parameter (an LV2 symbol, a VST2 name in other letter case) is asked for that parameter's id,
// so that its entry comes back too.
json::Value param_reply(const HostedPlugin& plugin, std::string_view given) {
    const std::optional<std::string> known = plugin.param_id_of(given);
    const std::string_view id = known ? std::string_view(*known) : given;
    const json::Value list = plugin.param_list();
    json::Value found;
    if (const json::Array* entries = list.as_array()) {
        for (const json::Value& entry : *entries) {
            const json::Value* entry_id = entry.get("id");
            const std::string id_text = entry_id == nullptr ? "null"
                                        : entry_id->as_string() != nullptr ? *entry_id->as_string()
                                                                           : json::write_compact(*entry_id);
            const json::Value* title = entry.get("title");
            if (id_text == id || (title != nullptr && title->as_string() != nullptr && *title->as_string() == given)) {
                found = entry;
                break;
            }
        }
    }
    return reply_with({{"param", std::move(found)}});
}

json::Value from_result(const base::Result<void>& done, json::Value success) {
    if (!done) return error_reply(done.error());
    return success;
}

// The operations on the loaded plug-in, under the cell's lock.
json::Value plugin_request(std::string_view op, const json::Value& request, HostedPlugin& plugin) {
    if (op == "set") {
        const std::string_view param = text_member(request, "param").value_or("");
        const auto done = plugin.set_param(param, number_member(request, "value").value_or(0.0));
        if (!done) return error_reply(done.error());
        return param_reply(plugin, param);
    }
    if (op == "params") return params_reply(plugin);
    if (op == "meters") return reply_with({{"meters", plugin.meter_list()}});
    if (op == "presets") return reply_with({{"presets", plugin.preset_list()}});
    if (op == "loadPreset") {
        const auto done = plugin.load_preset(text_member(request, "id").value_or(""));
        if (!done) return error_reply(done.error());
        return params_reply(plugin);
    }
    if (op == "getState") return reply_with({{"state", plugin.get_state()}});
    if (op == "latency") return reply_with({{"latency", plugin.current_latency()}});
    if (op == "setState") return from_result(plugin.set_state(state_member(request, "state")), ok_reply());
    if (op == "openEditor") {
        const auto done = plugin.open_editor(window_handle_member(request, "owner"),
                                             text_member(request, "title").value_or("Plugin"),
                                             bool_member(request, "show").value_or(true));
        return from_result(done, ok_reply());
    }
    if (op == "editorOpen") return reply_with({{"open", plugin.editor_open()}});
    plugin.close_editor();  // "closeEditor"
    return ok_reply();
}

json::Value load(const json::Value& request, std::uint64_t channels, std::uint64_t max_frames, PluginCell& cell) {
    const std::string_view kind = text_member(request, "kind").value_or("");
    if (kind != "vst3" && kind != "clap" && kind != "vst2" && kind != "lv2" && kind != "fake") {
        return error_reply(cant_load_text(kind));
    }
    if (kind == "fake") {
        const float gain = json::detail::narrow_to_float(number_member(request, "gain").value_or(1.0));
        const std::uint64_t latency = whole_member(request, "latency").value_or(0);
        auto made = new_fake_for_exchange(channels, max_frames, gain, latency, bool_member(request, "mono").value_or(false));
        if (!made) return error_reply(made.error());
        json::Object members{{"latency", (*made)->latency()}, {"name", (*made)->name()}};
        if (dynamic_cast<const DualMonoPlugin*>(made->get()) != nullptr) members.insert("instances", 2);
        json::Value reply = reply_with(std::move(members));
        {
            auto held = cell.lock();
            if (held.poisoned()) end_for_broken_cell();
            *held = std::move(*made);
        }
        renew_module_snapshot();
        return reply;
    }
    const auto path = text_member(request, "path");
    if (!path) return error_reply(no_path_text);
    LoadRequest load_request{kind, *path, std::nullopt, number_member(request, "sampleRate").value_or(48000.0),
                             channels, max_frames};
    if (kind != "vst2") load_request.class_id = text_member(request, "class");
    {
        // The previous plug-in goes first (its teardown under the lock); the audio thread then
        // makes silence while the new one loads without the lock.
        auto held = cell.lock();
        if (held.poisoned()) end_for_broken_cell();
        held->reset();
    }
    auto loaded = load_for_exchange(load_request);
    renew_module_snapshot();
    if (!loaded) return error_reply(loaded.error());
    auto held = cell.lock();
    if (held.poisoned()) end_for_broken_cell();
    *held = std::move(loaded->plugin);
    return reply_with(std::move(loaded->reply));
}

std::string current_folder() {
    std::error_code error;
    const auto folder = std::filesystem::current_path(error);
    return error ? std::string() : base::decode_utf8_lossy(folder.native());
}

// The undefined-behaviour checker would end the process at the store itself, before the fault:
// the store is meant to fault, so it is not checked.
[[noreturn]] __attribute__((no_sanitize("null"))) void fault() {
    // Through a volatile address, so that the compiler keeps the store: it must reach the crash handler.
    volatile std::uintptr_t nowhere = 0;
    *reinterpret_cast<volatile char*>(nowhere) = 1;
    std::abort();
}

}  // namespace

json::Value handle_request(const json::Value& request, std::uint64_t channels, std::uint64_t max_frames,
                           PluginCell& cell, HostShared& shared) {
    const std::string_view op = text_member(request, "op").value_or("");
    const HostOp* known = find_host_op(op);
    if (known == nullptr) return error_reply(unknown_request_text(op));

    if (known->needs_plugin) {
        auto held = cell.lock();
        if (held.poisoned()) end_for_broken_cell();
        if (!*held) return error_reply(nothing_loaded_text);
        return plugin_request(op, request, **held);
    }
    if (op == "hello") return reply_with({{"build", build_identity()}});
    if (op == "quit") {
        shared.stop.store(true);
        return ok_reply();
    }
    if (op == "load") return load(request, channels, max_frames, cell);
    if (op == "editorWindow") return reply_with({{"window", editor_window_handle()}});
    if (op == "listClasses") {
        const auto path = text_member(request, "path");
        if (!path) return error_reply(no_path_text);
        auto classes = list_classes(*path);
        if (!classes) return error_reply(classes.error());
        return reply_with({{"classes", std::move(*classes)}});
    }
    if (op == "cwd") return reply_with({{"cwd", current_folder()}});
    if (op == "hang") {
        shared.stuck_ms.store(whole_member(request, "stuckMs").value_or(0));
        shared.hang_ms.store(whole_member(request, "ms").value_or(1000));
        return ok_reply();
    }
    if (op == "stall") {
        shared.orphan_ms.store(whole_member(request, "orphanMs").value_or(0));
        sleep_for_ms(whole_member(request, "ms").value_or(1000));
        return ok_reply();
    }
    if (op == "freeze") {
        shared.frozen.store(true);
        return ok_reply();
    }
    if (op == "crash") std::abort();  // no reply, no crash line: SIGABRT is not the handler's
    fault();
}

json::Value answer_line(std::string_view line, std::uint64_t channels, std::uint64_t max_frames, PluginCell& cell,
                        HostShared& shared) {
    auto request = json::parse_text(line);
    if (!request) return error_reply(bad_request_text(request.error()));
    return handle_request(*request, channels, max_frames, cell, shared);
}

}  // namespace ortle::plughost
