/*
 * Runs one add-in, a WebAssembly module, over a stretch of one track and applies the edits it
 * answers with. run_addin copies the song out of the open document, resolves the options, writes a
 * JSON request into the module's memory, calls the module and copies its answer out.
 * read_addin_answer holds each edit to the requested track, spaces and strings before turning it
 * into an operation. The module works from the copy, so the document can change meanwhile; the ids
 * taken with the copy are compared again when the edits are applied.
 */
#include "addins/addin_runner.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "addins/addin_store.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/song/labels.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/apply_edit_json.hpp"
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
    // In track order, so a reordering shows up as a difference just as an added or removed track
    // does.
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
        // Two bytes, the upper two bits in the first and the lower six in the second: 0xE9 becomes
        // 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
    }
    return out;
}

// A missing key and a value that as_u64 doesn't yield look the same to the caller, which refuses
// the edit in both cases.
std::optional<std::uint64_t> whole_number(const json::Object& edit, std::string_view key) {
    const json::Value* v = edit.find(key);
    if (!v) return std::nullopt;
    if (const std::uint64_t* u = v->as_u64()) return *u;
    return std::nullopt;
}

bool is_whole(double x) { return std::isfinite(x) && std::trunc(x) == x; }

std::int64_t clamp_to_i64(double x) {
    // As a double this constant is 2^63, one more than the largest i64, so the comparison catches
    // every value whose cast would be out of range at the top. -2^63 itself is representable.
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// Picks a value in the order choice, default, built-in fallback (false, 0 or the empty string),
// passing over one of the wrong type. A type other than "bool" and "number" is treated as a choice
// among options.
json::Value resolve_one(const AddinParam& p, const json::Value* choice) {
    if (p.type == "bool") {
        if (choice && choice->is_bool()) return *choice;
        if (p.default_value.is_bool()) return p.default_value;
        return false;
    }
    if (p.type == "number") {
        double x = 0;
        if (!(choice && choice->number_as_f64(x)) && !p.default_value.number_as_f64(x)) x = 0;
        // The upper limit is applied last, so it wins if the two contradict each other.
        if (p.min && x < *p.min) x = *p.min;
        if (p.max && x > *p.max) x = *p.max;
        // A whole step makes the result an integer instead of a double: 2.5 becomes 3 and -2.5
        // becomes -3. The step's size plays no part, so 7 with a step of 5 stays 7.
        if (p.step && is_whole(*p.step)) return clamp_to_i64(std::round(x));  // halves away from zero
        return x;
    }
    // A string outside the declared options is treated like no choice at all and gives way to the
    // default.
    if (choice && choice->is_string() &&
        std::find(p.options.begin(), p.options.end(), *choice->as_string()) != p.options.end())
        return *choice;
    if (p.default_value.is_string()) return p.default_value;
    return std::string();
}

// The request, written straight from these records: every object's keys in byte order.
struct RequestNote {
    std::optional<std::uint8_t> fret;  // none for a muted note
    bool muted = false;
    std::uint64_t space = 0;
    std::uint8_t string = 0;
    std::uint8_t technique = 0;  // the mark's byte, 0 for none
};

// The technique mark as the text of its one Latin-1 character, or null.
struct TechniqueMark {
    template <class W>
    static void write(W& w, const std::uint8_t& mark) {
        // 0 marks a string without a technique, so it becomes null and never a character.
        if (mark == 0) w.null();
        else w.string(latin1_character(mark));
    }
    template <class R>
    static bool read(R& r, std::uint8_t&) {
        return r.fail("a technique mark is only written");
    }
};

// The fields are listed in byte order of their keys, here and in the descriptions below; a new
// field has to go in at its sorted place.
inline auto describe_json(json::Tag<RequestNote>) {
    using N = RequestNote;
    return json::record<N>("RequestNote", json::field("fret", &N::fret), json::field("muted", &N::muted),
                           json::field("space", &N::space), json::field("string", &N::string),
                           json::field("technique", &N::technique).with<TechniqueMark>());
}

struct RequestSelection {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

inline auto describe_json(json::Tag<RequestSelection>) {
    using S = RequestSelection;
    return json::record<S>("RequestSelection", json::field("from", &S::from), json::field("to", &S::to));
}

struct RequestSong {
    std::uint16_t tempo = 0;
    // Points into the song the request is built from, so that song has to outlive the writing.
    std::string_view title;
};

// A text the request borrows from the song copy.
struct BorrowedText {
    template <class W>
    static void write(W& w, const std::string_view& text) {
        w.string(text);
    }
    template <class R>
    static bool read(R& r, std::string_view&) {
        return r.fail("a borrowed text is only written");
    }
};

inline auto describe_json(json::Tag<RequestSong>) {
    using S = RequestSong;
    return json::record<S>("RequestSong", json::field("tempo", &S::tempo),
                           json::field("title", &S::title).with<BorrowedText>());
}

struct RequestTrack {
    bool drums = false;
    std::uint64_t index = 0;
    std::string name;
    // The number of strings, already capped at core::kMaxStrings; tuning is asked for the same
    // number.
    std::uint64_t strings = 0;
    std::vector<std::int16_t> tuning;
};

inline auto describe_json(json::Tag<RequestTrack>) {
    using T = RequestTrack;
    return json::record<T>("RequestTrack", json::field("drums", &T::drums), json::field("index", &T::index),
                           json::field("name", &T::name), json::field("strings", &T::strings),
                           json::field("tuning", &T::tuning));
}

// The resolved options, written as they are (their keys come sorted from json::Object).
struct BorrowedValue {
    template <class W>
    static void write(W& w, const json::Value* const& v) {
        json::write_value(w, *v);
    }
    template <class R>
    static bool read(R& r, const json::Value*&) {
        return r.fail("the options are only written");
    }
};

struct RequestText {
    std::string_view addin;
    std::uint64_t api = 1;
    std::vector<RequestNote> notes;
    // Borrowed from the caller and dereferenced without a test when written, so it must be set
    // before the request is serialized.
    const json::Value* params = nullptr;
    RequestSelection selection;
    RequestSong song;
    RequestTrack track;
};

inline auto describe_json(json::Tag<RequestText>) {
    using Q = RequestText;
    return json::record<Q>("RequestText", json::field("addin", &Q::addin).with<BorrowedText>(),
                           json::field("api", &Q::api), json::field("notes", &Q::notes),
                           json::field("params", &Q::params).with<BorrowedValue>(),
                           json::field("selection", &Q::selection), json::field("song", &Q::song),
                           json::field("track", &Q::track));
}

// The shared sentence for an export whose type doesn't match; signature is text for the reader and
// isn't compared with anything.
base::Unexpected<std::string> wrong_type(std::string_view name, std::string_view signature) {
    return base::fail(base::fill("the add-in's {} is not a function {}", name, signature));
}

}  // namespace

json::Value resolve_addin_params(const std::vector<AddinParam>& params, const json::Object& choices) {
    json::Object out;
    // Goes through the declared parameters and not the choices, so a choice under an unknown id
    // never reaches the module, and each declared one gets a value.
    for (const AddinParam& p : params) out.insert(p.id, resolve_one(p, choices.find(p.id)));
    return out;
}

// Builds the request for spaces from..to, with to excluded. It indexes the track and its spaces
// directly, so the caller must have checked track_index and cut to down to the track's length, as
// run_addin does.
std::string addin_request(std::string_view addin_id, const json::Value& params, const core::Song& song,
                          std::uint64_t track_index, std::uint64_t from, std::uint64_t to) {
    const core::SongTrack& track = song.tracks[track_index];
    // The loop below uses s as an index into a space's bytes, so the count is held to what the
    // format has room for.
    const std::uint64_t strings = std::min<std::uint64_t>(track.strings, core::kMaxStrings);
    RequestText request;
    request.addin = addin_id;
    request.params = &params;
    request.selection = {from, to};
    request.song = {song.tempo, song.title};
    request.track.drums = core::is_drum_track(track);
    request.track.index = track_index;
    request.track.name = core::track_label(track, track_index);
    request.track.strings = strings;
    for (std::int16_t pitch : core::track_string_pitches(track, 0, strings)) request.track.tuning.push_back(pitch);
    for (std::uint64_t space = from; space < to; ++space) {
        const auto bytes = core::space_bytes(track, space);
        for (std::uint64_t s = 0; s < strings; ++s) {
            const std::uint8_t cell = bytes[s];
            const bool fretted = cell >= core::kCellFret;
            // Cells that hold neither a fret nor a mute are left out, so the module sees only
            // notes.
            if (!fretted && cell != core::kCellMuted) continue;
            RequestNote& note = request.notes.emplace_back();
            // Fret cells start at kCellFret, so a cell of kCellFret + 3 is fret 3.
            if (fretted) note.fret = static_cast<std::uint8_t>(cell - core::kCellFret);
            note.muted = !fretted;
            note.space = space;
            note.string = static_cast<std::uint8_t>(s);
            // The technique marks lie in the same bytes as the cells, kTechniqueOffset further on,
            // one per string.
            note.technique = bytes[core::kTechniqueOffset + s];
        }
    }
    return json::write_compact(request);
}

std::string run_failure_text(std::string_view description) {
    std::string lower(description);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Running out of fuel is recognised only by this word in the engine's description, in any
    // letter case. A wording without it would be shown as an ordinary error.
    if (lower.find("fuel") != std::string::npos) return "The add-in took too long and was stopped.";
    return base::fill("The add-in stopped with an error: {}", description);
}

// Lists what is permitted and refuses everything else, so an operation the edit format gains later
// stays refused until it is added here.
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
        // from is included and to is not: with 8..16, space 8 passes and 16 is refused.
        return t && space && string && *t == track && *space >= from && *space < to && *string < strings;
    }
    if (name == "clear") {
        const json::Value* tracks = e->find("tracks");
        const json::Array* list = tracks ? tracks->as_array() : nullptr;
        // Exactly one track may be named, as a second entry would reach beyond the track the run
        // was asked for.
        if (!list || list->size() != 1) return false;
        const std::uint64_t* only = (*list)[0].as_u64();
        const auto f = whole_number(*e, "from");
        const auto t = whole_number(*e, "to");
        // The edit's own "to" is an end as well, so it may equal the run's: clearing 8..16 within
        // 8..16 passes.
        return only && *only == track && f && t && *f >= from && *t <= to;
    }
    return false;
}

// Turns the module's bytes into operations and a message. An "error" string wins over anything
// else in the answer. An answer without an "edits" array, or one that isn't an object, counts as
// no edits and is not a failure.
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
    // Tested before the loops, so an oversized list costs no checking or conversion.
    if (edit_count > kMaxAddinEdits) return base::fail("The add-in returned too many edits.");
    // All edits are checked before the first is converted, and one refusal rejects the whole
    // answer. Without permission to edit, an empty list still passes, so an add-in may answer with
    // just a message.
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
                                       const std::function<void()>& after_module, std::stop_token stop) {
    // A call into the module that failed, as its sentence: a cancelled run says so whatever the
    // module was doing when it was stopped.
    const auto call_failure = [&](const std::string& description) {
        // Stopping a run makes the call into the module fail too, so the stop token is asked
        // first; otherwise a cancelled run would be reported as an add-in error.
        return base::fail(stop.stop_requested() ? std::string(kAddinCancelled) : run_failure_text(description));
    };
    // 1. The add-in, validated afresh.
    ORTLE_TAKE(folder, addins_folder(env));
    const std::vector<Addin> addins = load_addins(folder);
    // Points into addins, which therefore has to live as long as addin is used.
    const Addin* addin = find_addin(addins, request.id);
    if (!addin) return base::fail(base::fill("No add-in {}.", request.id));

    // 2. A copy of the song; nothing is locked from here until the edits are applied.
    auto copy = with_open_document(docs, [](OpenDocument& d) {
        return RunCopy{d.song(), d.doc_id, setup_ids_of(d)};
    });
    // The copy stays alive to the end of the function: song and track refer into it, and the guard
    // below compares against its ids.
    if (!copy) return base::fail(std::move(copy).error());
    const core::Song& song = copy->song;

    // 3–6. The options, the track and the part, the request.
    const json::Value params = resolve_addin_params(addin->manifest.params, request.choices);
    if (request.track >= song.tracks.size()) return base::fail(core::no_track_sentence(request.track));
    const core::SongTrack& track = song.tracks[request.track];
    // Cut to the track's length before the test for an empty part: 10..500 on a track of 64 spaces
    // becomes 10..64, while 70..500 is refused.
    const std::uint64_t to = std::min<std::uint64_t>(request.to, track.space_count);
    if (request.from >= to) return base::fail("Select some of the track first.");
    const std::string body = addin_request(addin->manifest.id, params, song, request.track, request.from, to);

    // 7–10. The module compiled, started on the run's fuel, its memory and two functions.
    ORTLE_TAKE(checked, check_addin_module(addin->module));
    auto started = checked.engine->instantiate(*checked.module, stop);
    if (!started) {
        if (stop.stop_requested()) return base::fail(std::string(kAddinCancelled));
        return base::fail(base::fill("The add-in failed to start: {}", started.error()));
    }
    wasm::Instance& instance = **started;
    // Memory and signatures are checked before the first call, so the argument lists and the [0]
    // on the results below match what the module declares.
    if (!instance.memory_size("memory")) return base::fail("The add-in has no memory.");
    using wasm::ValueType;
    if (instance.function_type("ortle_alloc") != wasm::FunctionType{{ValueType::I32}, {ValueType::I32}})
        return wrong_type("ortle_alloc", "(i32) -> i32");
    if (instance.function_type("ortle_run") != wasm::FunctionType{{ValueType::I32, ValueType::I32}, {ValueType::I64}})
        return wrong_type("ortle_run", "(i32, i32) -> i64");

    // 11. The request into the module's memory, where it asked for it.
    if (body.size() > std::numeric_limits<std::uint32_t>::max()) return base::fail("The add-in gave a bad buffer.");
    const auto length = static_cast<std::uint32_t>(body.size());
    auto reserved = instance.call("ortle_alloc", std::vector{wasm::Value::i32(length)});
    if (!reserved) return call_failure(reserved.error());
    const auto address = static_cast<std::uint32_t>((*reserved)[0].bits);
    // The address is whatever the module returned, so the write may be refused for not fitting its
    // memory.
    if (!instance.write_memory("memory", address,
                               {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}))
        return base::fail("The add-in gave a bad buffer.");

    // 12–13. The run, and its answer copied out.
    auto located = instance.call("ortle_run", std::vector{wasm::Value::i32(address), wasm::Value::i32(length)});
    if (!located) return call_failure(located.error());
    const std::uint64_t locator = (*located)[0].bits;
    // The module packs its answer into one i64: 0x0001000000000010 means 16 bytes at address
    // 65536.
    const std::uint64_t answer_at = locator >> 32;
    const std::uint64_t answer_length = locator & 0xFFFFFFFFu;
    // Tested before the copy, since the length comes from the module and could ask for up to 4
    // GiB.
    if (answer_length > kMaxAddinAnswerBytes) return base::fail("The add-in's answer is too large.");
    auto copied = instance.read_memory("memory", answer_at, answer_length);
    if (!copied) return base::fail("The add-in's answer is outside its memory.");
    std::string answer = std::move(*copied);
    // From here on instance refers to a destroyed object. The answer was copied out before this
    // for that reason.
    started->reset();  // the module's memory goes with its instance

    // 14–19. The answer read and checked.
    const bool may_edit = std::find(addin->manifest.permissions.begin(), addin->manifest.permissions.end(),
                                    kEditNotesPermission) != addin->manifest.permissions.end();
    ORTLE_TAKE(read, read_addin_answer(answer, may_edit, request.track, request.from, to, track.strings));
    answer.clear();
    std::vector<ej::EditJson> ops = std::move(read.ops);
    std::string message = std::move(read.message);
    // Taken now because ops is moved into apply_edit_json, while the count is still needed for the
    // result.
    const std::size_t edit_count = ops.size();
    if (after_module) after_module();
    // The last look at the stop token: a cancel that came after the module returned still takes
    // effect here, before the document is touched.
    if (stop.stop_requested()) return base::fail(std::string(kAddinCancelled));

    // 20–21. The edits applied as one step, onto the same document with the same tracks.
    if (ops.empty()) {
        // With nothing to apply the guard isn't needed, so the message is delivered even if the
        // tracks have changed meanwhile.
        ORTLE_TAKE(view, current_view(docs));
        return AddinRunResult{std::move(view), 0, std::move(message)};
    }
    const auto same_tracks = [&](const OpenDocument& d) -> std::optional<std::string> {
        // The edits name their track by number. After a switch of document or a reordering, that
        // number could mean another track, so the run is given up with a sentence of its own.
        if (d.doc_id != copy->doc_id || setup_ids_of(d) != copy->setup_ids) return std::string(kAddinTracksChanged);
        return std::nullopt;
    };
    auto applied = apply_edit_json(docs, std::move(ops), {.max_ops = kMaxAddinEdits, .guard = same_tracks});
    if (!applied) return base::fail(std::move(applied).error());
    return AddinRunResult{std::move(*applied), edit_count, std::move(message)};
}

}  // namespace ortle::desktop
