#include "addins/addin_runner.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "addins/addin_store.hpp"
#include "commands/edit/edit_commands.hpp"
#include "ortle/base/format.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/song/labels.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::desktop {

namespace {

namespace ej = core::editjson;

// What the run takes of the document: the song, and what says it is still the same document
// with the same tracks when the edits come back.
struct RunCopy {
    core::Song song;
    std::uint64_t doc_id = 0;
    std::vector<std::string> setup_ids;
};

std::vector<std::string> setup_ids_of(const OpenDocument& d) {
    std::vector<std::string> ids;
    ids.reserve(d.project.tracks.size());
    for (const auto& setup : d.project.tracks) ids.push_back(setup.id);
    return ids;
}

// A Latin-1 byte as the UTF-8 text of its one character.
std::string latin1_character(std::uint8_t byte) {
    std::string out;
    if (byte < 0x80) {
        out += static_cast<char>(byte);
    } else {
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
    }
    return out;
}

std::optional<std::uint64_t> whole_number(const json::Object& edit, std::string_view key) {
    const json::Value* v = edit.find(key);
    if (!v) return std::nullopt;
    if (const std::uint64_t* u = v->as_u64()) return *u;
    return std::nullopt;
}

bool is_whole(double x) { return std::isfinite(x) && std::trunc(x) == x; }

std::int64_t clamp_to_i64(double x) {
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

json::Value resolve_one(const AddinParam& p, const json::Value* choice) {
    if (p.type == "bool") {
        if (choice && choice->is_bool()) return *choice;
        if (p.default_value.is_bool()) return p.default_value;
        return false;
    }
    if (p.type == "number") {
        double x = 0;
        if (!(choice && choice->number_as_f64(x)) && !p.default_value.number_as_f64(x)) x = 0;
        if (p.min && x < *p.min) x = *p.min;
        if (p.max && x > *p.max) x = *p.max;
        if (p.step && is_whole(*p.step)) return clamp_to_i64(std::round(x));  // halves away from zero
        return x;
    }
    if (choice && choice->is_string() &&
        std::find(p.options.begin(), p.options.end(), *choice->as_string()) != p.options.end())
        return *choice;
    if (p.default_value.is_string()) return p.default_value;
    return std::string();
}

base::Unexpected<std::string> wrong_type(std::string_view name, std::string_view signature) {
    return base::fail(base::fill("the add-in's {} is not a function {}", name, signature));
}

}  // namespace

json::Value resolve_addin_params(const std::vector<AddinParam>& params, const json::Object& choices) {
    json::Object out;
    for (const AddinParam& p : params) out.insert(p.id, resolve_one(p, choices.find(p.id)));
    return out;
}

std::string addin_request(std::string_view addin_id, const json::Value& params, const core::Song& song,
                          std::uint64_t track_index, std::uint64_t from, std::uint64_t to) {
    const core::SongTrack& track = song.tracks[track_index];
    const std::uint64_t strings = std::min<std::uint64_t>(track.strings, core::kMaxStrings);
    json::Array notes;
    for (std::uint64_t space = from; space < to; ++space) {
        const auto bytes = core::space_bytes(track, space);
        for (std::uint64_t s = 0; s < strings; ++s) {
            const std::uint8_t cell = bytes[s];
            const bool fretted = cell >= core::kCellFret;
            if (!fretted && cell != core::kCellMuted) continue;
            const std::uint8_t mark = bytes[core::kTechniqueOffset + s];
            json::Object note;
            note.insert("fret", json::Value());
            if (fretted) note.insert("fret", static_cast<std::uint64_t>(cell - core::kCellFret));
            note.insert("muted", !fretted);
            note.insert("space", space);
            note.insert("string", s);
            note.insert("technique", json::Value());
            if (mark) note.insert("technique", latin1_character(mark));
            notes.emplace_back(std::move(note));
        }
    }
    json::Array tuning;
    for (std::int16_t pitch : core::track_string_pitches(track, 0, strings)) tuning.emplace_back(pitch);
    const json::Object request{
        {"addin", std::string(addin_id)},
        {"api", 1},
        {"notes", std::move(notes)},
        {"params", params},
        {"selection", json::Object{{"from", from}, {"to", to}}},
        {"song", json::Object{{"tempo", song.tempo}, {"title", song.title}}},
        {"track", json::Object{{"drums", core::is_drum_track(track)},
                               {"index", track_index},
                               {"name", core::track_label(track, track_index)},
                               {"strings", strings},
                               {"tuning", std::move(tuning)}}},
    };
    return json::write_compact(json::Value(request));
}

std::string run_failure_text(std::string_view description) {
    std::string lower(description);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("fuel") != std::string::npos) return "The add-in took too long and was stopped.";
    return base::fill("The add-in stopped with an error: {}", description);
}

bool addin_edit_allowed(const json::Value& edit, std::uint64_t track, std::uint64_t from, std::uint64_t to,
                        std::uint64_t strings) {
    const json::Object* e = edit.as_object();
    if (!e) return false;
    const json::Value* op = e->find("op");
    if (!op || !op->is_string()) return false;
    const std::string& name = *op->as_string();
    if (name == "setNote" || name == "setTechnique") {
        const auto t = whole_number(*e, "track");
        const auto space = whole_number(*e, "space");
        const auto string = whole_number(*e, "string");
        return t && space && string && *t == track && *space >= from && *space < to && *string < strings;
    }
    if (name == "clear") {
        const json::Value* tracks = e->find("tracks");
        const json::Array* list = tracks ? tracks->as_array() : nullptr;
        if (!list || list->size() != 1) return false;
        const std::uint64_t* only = (*list)[0].as_u64();
        const auto f = whole_number(*e, "from");
        const auto t = whole_number(*e, "to");
        return only && *only == track && f && t && *f >= from && *t <= to;
    }
    return false;
}

base::Result<AddinAnswer> read_addin_answer(std::string_view bytes, bool may_edit, std::uint64_t track,
                                            std::uint64_t from, std::uint64_t to, std::uint64_t strings) {
    auto value = json::parse_text(bytes);
    if (!value) return base::fail(base::fill("The add-in's answer isn't JSON: {}", value.error()));
    const json::Object* object = value->as_object();
    if (object) {
        if (const json::Value* error = object->find("error"); error && error->is_string())
            return base::fail(base::fill("The add-in reported: {}", *error->as_string()));
    }
    const json::Value* edits_value = object ? object->find("edits") : nullptr;
    const json::Array* edits = edits_value ? edits_value->as_array() : nullptr;
    const std::size_t edit_count = edits ? edits->size() : 0;
    if (edit_count > kMaxAddinEdits) return base::fail("The add-in returned too many edits.");
    for (std::size_t k = 0; k < edit_count; ++k)
        if (!may_edit || !addin_edit_allowed((*edits)[k], track, from, to, strings))
            return base::fail(
                base::fill("The add-in tried an edit it isn't allowed: {}", json::write_compact((*edits)[k])));
    AddinAnswer answer;
    if (object)
        if (const json::Value* m = object->find("message"); m && m->is_string()) answer.message = *m->as_string();
    answer.ops.reserve(edit_count);
    for (std::size_t k = 0; k < edit_count; ++k) {
        auto op = ej::read_edit_json((*edits)[k]);
        if (!op) return base::fail(base::fill("The add-in's edits don't fit the edit format: {}", op.error()));
        answer.ops.push_back(std::move(*op));
    }
    return answer;
}

base::Result<AddinRunResult> run_addin(const Environment& env, Docs& docs, const AddinRunRequest& request,
                                       const std::function<void()>& after_module) {
    // 1. The add-in, validated afresh.
    auto folder = addins_folder(env);
    if (!folder) return base::fail(std::move(folder).error());
    const std::vector<Addin> addins = load_addins(*folder);
    const Addin* addin = find_addin(addins, request.id);
    if (!addin) return base::fail(base::fill("No add-in {}.", request.id));

    // 2. A copy of the song; nothing is locked from here until the edits are applied.
    auto copy = with_open_document(docs, [](OpenDocument& d) {
        return RunCopy{d.song(), d.doc_id, setup_ids_of(d)};
    });
    if (!copy) return base::fail(std::move(copy).error());
    const core::Song& song = copy->song;

    // 3–6. The options, the track and the part, the request.
    const json::Value params = resolve_addin_params(addin->manifest.params, request.choices);
    if (request.track >= song.tracks.size()) return base::fail(base::fill("No track {}.", request.track + 1));
    const core::SongTrack& track = song.tracks[request.track];
    const std::uint64_t to = std::min<std::uint64_t>(request.to, track.space_count);
    if (request.from >= to) return base::fail("Select some of the track first.");
    const std::string body = addin_request(addin->manifest.id, params, song, request.track, request.from, to);

    // 7–10. The module compiled, started on the run's fuel, its memory and two functions.
    auto checked = check_addin_module(addin->module);
    if (!checked) return base::fail(std::move(checked).error());
    auto started = checked->engine->instantiate(*checked->module);
    if (!started) return base::fail(base::fill("The add-in failed to start: {}", started.error()));
    wasm::Instance& instance = **started;
    if (!instance.memory("memory")) return base::fail("The add-in has no memory.");
    using wasm::ValueType;
    if (instance.function_type("ortle_alloc") != wasm::FunctionType{{ValueType::I32}, {ValueType::I32}})
        return wrong_type("ortle_alloc", "(i32) -> i32");
    if (instance.function_type("ortle_run") != wasm::FunctionType{{ValueType::I32, ValueType::I32}, {ValueType::I64}})
        return wrong_type("ortle_run", "(i32, i32) -> i64");

    // 11. The request into the module's memory, where it asked for it.
    if (body.size() > std::numeric_limits<std::uint32_t>::max()) return base::fail("The add-in gave a bad buffer.");
    const auto length = static_cast<std::uint32_t>(body.size());
    auto reserved = instance.call("ortle_alloc", std::vector{wasm::Value::i32(length)});
    if (!reserved) return base::fail(run_failure_text(reserved.error()));
    const auto address = static_cast<std::uint32_t>((*reserved)[0].bits);
    {
        auto memory = instance.memory("memory");
        if (!memory || static_cast<std::uint64_t>(address) + length > memory->size())
            return base::fail("The add-in gave a bad buffer.");
        std::memcpy(memory->data() + address, body.data(), body.size());
    }

    // 12–13. The run, and its answer copied out.
    auto located = instance.call("ortle_run", std::vector{wasm::Value::i32(address), wasm::Value::i32(length)});
    if (!located) return base::fail(run_failure_text(located.error()));
    const std::uint64_t locator = (*located)[0].bits;
    const std::uint64_t answer_at = locator >> 32;
    const std::uint64_t answer_length = locator & 0xFFFFFFFFu;
    if (answer_length > kMaxAddinAnswerBytes) return base::fail("The add-in's answer is too large.");
    std::string answer;
    {
        auto memory = instance.memory("memory");
        if (!memory || answer_at + answer_length > memory->size())
            return base::fail("The add-in's answer is outside its memory.");
        answer.assign(reinterpret_cast<const char*>(memory->data() + answer_at), answer_length);
    }
    started->reset();  // the module's memory goes with its instance

    // 14–19. The answer read and checked.
    const bool may_edit = std::find(addin->manifest.permissions.begin(), addin->manifest.permissions.end(),
                                    kEditNotesPermission) != addin->manifest.permissions.end();
    auto read = read_addin_answer(answer, may_edit, request.track, request.from, to, track.strings);
    if (!read) return base::fail(std::move(read).error());
    answer.clear();
    std::vector<ej::EditJson> ops = std::move(read->ops);
    std::string message = std::move(read->message);
    const std::size_t edit_count = ops.size();
    if (after_module) after_module();

    // 20–21. The edits applied as one step, onto the same document with the same tracks.
    if (ops.empty()) {
        auto view = current_view(docs);
        if (!view) return base::fail(std::move(view).error());
        return AddinRunResult{std::move(*view), 0, std::move(message)};
    }
    const auto same_tracks = [&](const OpenDocument& d) -> std::optional<std::string> {
        if (d.doc_id != copy->doc_id || setup_ids_of(d) != copy->setup_ids) return std::string(kAddinTracksChanged);
        return std::nullopt;
    };
    auto applied = apply_edit_json_checked(docs, std::move(ops), false, same_tracks, kMaxAddinEdits);
    if (!applied) return base::fail(std::move(applied).error());
    return AddinRunResult{std::move(*applied), edit_count, std::move(message)};
}

}  // namespace ortle::desktop
