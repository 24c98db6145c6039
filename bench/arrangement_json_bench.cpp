// A large arrangement (16 audio tracks of 200 clips, 16 MIDI tracks of 2,000 notes, a session of
// 64 rows) read from a value tree in its object form and in its array form, as a shared session's
// state is read; and written through a value tree against written directly.
// Goals: the array form reads in at most 1.2 times the object form's time; to_value plus writing
// takes at most twice direct compact writing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ortle/json/record/record.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace {

using namespace ortle;
using project::Arrangement;

// Builds the fixed input behind every benchmark here. Ids count from 1 while the audio and MIDI
// track names count from 0, so track "a-1" is named "Audio 0".
Arrangement large_arrangement() {
    Arrangement a;
    for (int t = 0; t < 16; ++t) {
        project::AudioTrack track;
        track.id = "a-" + std::to_string(t + 1);
        track.name = "Audio " + std::to_string(t);
        track.takes.push_back(project::Take{.id = "take-1", .file = "take 1.wav", .length = 600, .sample_rate = 48000});
        // Clips start every 2.0 and last 1.5, so they never overlap. The last one (c = 199) starts
        // at 398 and reads its take from 298.5 to 300, well inside the take's length of 600.
        for (int c = 0; c < 200; ++c)
            track.clips.push_back(project::AudioClip{.id = "clip-" + std::to_string(c), .take = "take-1",
                                                     .start = c * 2.0, .offset = c * 1.5, .length = 1.5,
                                                     .gain_db = -0.1f * static_cast<float>(c), .fade_in = 0.01});
        a.audio_tracks.push_back(std::move(track));
        // The lane carries the id of the audio track just added, so the two must be built from the
        // same expression.
        a.lanes.push_back(project::AudioLane{"a-" + std::to_string(t + 1)});
    }
    for (int t = 0; t < 16; ++t) {
        project::MidiTrack track{.id = "m-" + std::to_string(t + 1), .name = "Keys " + std::to_string(t)};
        project::MidiClip clip{.id = "mc-1", .length = 4000};
        // The last note starts at 3998 and ends at 3999.5, inside the clip's length of 4000. The
        // modulo keeps the two byte values within 40 to 79 and 60 to 119, so both stay in MIDI's
        // 7-bit range.
        for (int n = 0; n < 2000; ++n)
            clip.notes.push_back(project::MidiNote{n * 2.0, 1.5, static_cast<std::uint8_t>(40 + n % 40),
                                                   static_cast<std::uint8_t>(60 + n % 60)});
        track.clips.push_back(std::move(clip));
        a.midi_tracks.push_back(std::move(track));
    }
    // Only the first MIDI track gets session clips, one in each of the 64 rows, and every row also
    // has a scene.
    project::TrackSlots slots{.track = "m-1"};
    for (std::uint32_t row = 0; row < 64; ++row) {
        project::SlotClip clip{.id = "sc-" + std::to_string(row + 1), .row = row, .length = 16};
        clip.practice.loop_count = 2;
        clip.content = project::MidiContent{{{0, 1, 60, 100}, {1, 1, 64, 90}}, {}};
        slots.clips.push_back(std::move(clip));
        a.session.scenes.push_back(project::SceneSettings{.row = row, .name = "Scene " + std::to_string(row)});
    }
    a.session.tracks.push_back(std::move(slots));
    return a;
}

// The array form of an object: its members in the given key order, up to the last one present;
// a key left out before that stands as an empty list.
json::Value positions(const json::Value& object, std::initializer_list<std::string_view> keys) {
    json::Array out;
    // One past the index of the last key present, and so the length of the result. An object with
    // id, length and notes, against the keys id, start, length, notes, cc, muted, gives last = 4
    // and the list [id, [], length, notes].
    std::size_t last = 0;
    std::size_t i = 0;
    for (std::string_view k : keys) {
        ++i;
        if (object.get(k)) last = i;
    }
    i = 0;
    for (std::string_view k : keys) {
        // With none of the keys present last is 0, so this stops at once and the result is an
        // empty list.
        if (i++ == last) break;
        const json::Value* v = object.get(k);
        out.push_back(v ? *v : json::Value(json::Array{}));
    }
    return json::Value(std::move(out));
}

// Replaces each element of the list with what f makes of it. The value must hold an array. f may
// take its element by mutable reference and convert the lists nested in it before returning the
// replacement.
template <class F>
void each(json::Value& list, F&& f) {
    for (json::Value& v : *list.as_array()) v = f(v);
}

// Works from the innermost lists outwards, because positions() drops the key names and find()
// needs them. Elements of lists not walked here, such as lanes and scenes, stay objects. The key
// orders must match what read_value expects by position; read_from() aborts if the result reads
// back differently.
json::Value array_form(const Arrangement& arrangement) {
    json::Value a = json::to_value(arrangement);
    json::Object& top = *a.as_object();
    each(*top.find("audioTracks"), [](json::Value& t) {
        each(*t.as_object()->find("takes"), [](const json::Value& x) {
            return positions(x, {"id", "file", "start", "length", "sampleRate", "channels", "source", "ai", "created"});
        });
        each(*t.as_object()->find("clips"), [](const json::Value& x) {
            return positions(
                x, {"id", "take", "start", "offset", "length", "gainDb", "fadeIn", "fadeOut", "muted", "reversed"});
        });
        return positions(t, {"id", "name", "color", "linkedTrack", "guide", "input", "monitor", "mix", "effects",
                             "routing", "takes", "clips", "automation", "fxAutomation"});
    });
    each(*top.find("midiTracks"), [](json::Value& t) {
        each(*t.as_object()->find("clips"), [](json::Value& c) {
            // The bulk of the data: 32,000 notes over all tracks, each turned into a list of up to
            // four values before the clip copies its notes into its fourth place.
            each(*c.as_object()->find("notes"),
                 [](const json::Value& n) { return positions(n, {"at", "length", "key", "velocity"}); });
            return positions(c, {"id", "start", "length", "notes", "cc", "muted"});
        });
        return positions(t, {"id", "name", "color", "source", "program", "drums", "mix", "effects", "midiEffects",
                             "automation", "routing", "clips"});
    });
    // A reference into the tree, so the session is rewritten in place and the last call below
    // picks up its array form.
    json::Value& session = *top.find("session");
    each(*session.as_object()->find("tracks"), [](json::Value& slots) {
        each(*slots.as_object()->find("clips"), [](const json::Value& c) {
            return positions(c, {"id", "row", "name", "color", "length", "looping", "launchMode", "quantise",
                                 "practice", "content"});
        });
        return positions(slots, {"track", "clips", "sections"});
    });
    session = positions(session, {"launchQuantise", "tracks", "scenes", "launchLog"});
    return positions(a, {"audioTracks", "lanes", "mediaFolder", "buses", "sections", "lessons", "midiTracks", "master",
                         "groups", "session", "polymeters"});
}

// Built on the first call and then shared, so every benchmark and the equality check in
// read_from() use the same arrangement.
const Arrangement& arrangement() {
    static const Arrangement a = large_arrangement();
    return a;
}

void read_from(benchmark::State& state, const json::Value& value) {
    // Both forms must give the arrangement they were made from, or the timing means nothing.
    auto check = json::read_value<Arrangement>(value);
    // Ends the whole program, not just this benchmark, so no figures are reported for a form that
    // reads wrongly.
    if (!check || !(*check == arrangement())) std::abort();
    for (auto _ : state) {
        // The result is destroyed at the end of each pass, so the time covers freeing the
        // arrangement as well as building it.
        auto r = json::read_value<Arrangement>(value);
        benchmark::DoNotOptimize(r);
    }
}

// The tree is made once, as the argument, before timing starts, and lives until read_from()
// returns.
void BM_ArrangementFromValue_Objects(benchmark::State& state) { read_from(state, json::to_value(arrangement())); }
BENCHMARK(BM_ArrangementFromValue_Objects)->Unit(benchmark::kMillisecond);

void BM_ArrangementFromValue_Arrays(benchmark::State& state) { read_from(state, array_form(arrangement())); }
BENCHMARK(BM_ArrangementFromValue_Arrays)->Unit(benchmark::kMillisecond);

void BM_ArrangementWrite_Direct(benchmark::State& state) {
    for (auto _ : state) {
        std::string s = json::write_compact(arrangement());
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_ArrangementWrite_Direct)->Unit(benchmark::kMillisecond);

// Unlike the reading benchmarks, the tree is built inside the loop, so making and freeing it count
// towards the time set against the direct write.
void BM_ArrangementWrite_ThroughValue(benchmark::State& state) {
    for (auto _ : state) {
        std::string s = json::write_compact(json::to_value(arrangement()));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_ArrangementWrite_ThroughValue)->Unit(benchmark::kMillisecond);

}  // namespace
