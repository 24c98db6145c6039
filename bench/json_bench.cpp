// JSON speed on a ~5 MB document of project-like records: reading and writing typed records
// and value trees, beside nlohmann-json doing the same work (its typed path goes through its
// own tree, as that library offers no other).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "../libs/json/tests/support/json_test_records.hpp"
#include "ortle/json/record/record.hpp"

namespace bench {
namespace json = ortle::json;

// The sound source union (builtIn, midiOut, plugin) is the one the JSON tests describe.
using jt::BuiltIn;
using jt::MidiOut;
using jt::Plugin;
using jt::SoundSource;

// One generated project goes through two JSON libraries in five matching pairs: typed read, typed
// write, tree parse, tree write, and tree to records. Each record is therefore described twice, by
// describe_json for ortle::json and by to_json and from_json for nlohmann-json, and the two
// descriptions must agree on keys and optional fields for a pair to do equal work. fixture()
// builds the project, its text and both trees once, and the benchmarks read that shared constant
// object. The text comes from ortle::json, and its length is the byte count behind the reported
// throughputs.
struct EffectSpec {
    std::string kind;
    bool enabled = true;
    std::map<std::string, double> params;
};
// The unnamed Tag argument only selects the overload for this type. The fields marked defaulted()
// are the ones the nlohmann from_json below looks up with find, and the unmarked kind is the one
// it requires.
inline auto describe_json(json::Tag<EffectSpec>) {
    return json::record<EffectSpec>("EffectSpec", json::field("kind", &EffectSpec::kind),
                                    json::field("enabled", &EffectSpec::enabled).defaulted(),
                                    json::field("params", &EffectSpec::params).defaulted());
}

struct Clip {
    std::string id;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    float gain = 1.0f;
    std::optional<std::string> name;
    std::vector<double> fades;
};
// The JSON names differ from the C++ ones here: the record is "AudioClip" and gain travels as
// "gainDb". The nlohmann functions must use the same key, or they could not read the gain back
// from the shared text.
inline auto describe_json(json::Tag<Clip>) {
    return json::record<Clip>("AudioClip", json::field("id", &Clip::id), json::field("start", &Clip::start),
                              json::field("length", &Clip::length), json::field("gainDb", &Clip::gain).defaulted(),
                              json::field("name", &Clip::name).omit_when_absent(),
                              json::field("fades", &Clip::fades).defaulted());
}

struct Track {
    std::string id;
    std::string name;
    double volume = 1.0;
    float pan = 0.0f;
    bool mute = false;
    std::optional<std::uint8_t> color;
    SoundSource source;
    std::vector<Clip> clips;
    std::vector<EffectSpec> effects;
};
// color has neither defaulted() nor omit_when_absent(), unlike a clip's name. The nlohmann side
// likewise always writes the key, with null for a track that has no colour.
inline auto describe_json(json::Tag<Track>) {
    return json::record<Track>("AudioTrack", json::field("id", &Track::id), json::field("name", &Track::name),
                               json::field("volume", &Track::volume).defaulted(),
                               json::field("pan", &Track::pan).defaulted(), json::field("mute", &Track::mute).defaulted(),
                               json::field("color", &Track::color), json::field("source", &Track::source),
                               json::field("clips", &Track::clips).defaulted(),
                               json::field("effects", &Track::effects).defaulted());
}

struct Project {
    std::uint32_t format = 1;
    std::string title;
    double tempo = 120.0;
    std::vector<Track> tracks;
};
// No field is marked as optional, and the nlohmann from_json fetches all four with at(), which
// throws when a key is missing.
inline auto describe_json(json::Tag<Project>) {
    return json::record<Project>("Project", json::field("format", &Project::format),
                                 json::field("title", &Project::title), json::field("tempo", &Project::tempo),
                                 json::field("tracks", &Project::tracks));
}

}  // namespace bench

// ---- the same records for nlohmann-json

using nj = nlohmann::json;

// nlohmann-json finds the union's conversions in the namespace of its alternatives.
namespace jt {

// Writes the alternative's name under "type" so that from_json can choose the branch. The last
// branch takes whatever is neither BuiltIn nor MidiOut as a Plugin; a new alternative needs its
// own branch before it, or std::get throws.
void to_json(nj& j, const SoundSource& s) {
    if (std::holds_alternative<BuiltIn>(s)) {
        // A braced list whose entries are all pairs starting with a string becomes an object, even
        // when there is just one pair.
        j = nj{{"type", "builtIn"}};
    } else if (const auto* m = std::get_if<MidiOut>(&s)) {
        j = nj{{"type", "midiOut"}, {"port", m->port}};
        // Both arms are wrapped in nj because a conditional expression needs one common type, and
        // a number and nullptr have none.
        j["channel"] = m->channel ? nj(*m->channel) : nj(nullptr);
    } else {
        const auto& p = std::get<Plugin>(s);
        j = nj{{"type", "plugin"}, {"path", p.path}, {"preset", p.preset}};
    }
}
// The reverse of to_json: "type" is read first, since it decides which other keys are needed. A
// missing or null channel leaves the optional empty, and a missing preset keeps the member's
// initial value.
void from_json(const nj& j, SoundSource& s) {
    const std::string type = j.at("type").get<std::string>();
    if (type == "builtIn") {
        s = BuiltIn{};
    } else if (type == "midiOut") {
        MidiOut m;
        m.port = j.at("port").get<std::uint8_t>();
        if (auto it = j.find("channel"); it != j.end() && !it->is_null()) m.channel = it->get<std::uint8_t>();
        s = m;
    } else {
        Plugin p;
        p.path = j.at("path").get<std::string>();
        if (auto it = j.find("preset"); it != j.end()) p.preset = it->get<std::uint32_t>();
        s = p;
    }
}

}  // namespace jt

namespace bench {

void to_json(nj& j, const EffectSpec& e) { j = nj{{"kind", e.kind}, {"enabled", e.enabled}, {"params", e.params}}; }
// at() throws for a missing key, so it is used for required fields; find leaves the member
// initialiser standing, so an effect without "enabled" stays enabled.
void from_json(const nj& j, EffectSpec& e) {
    e.kind = j.at("kind").get<std::string>();
    if (auto it = j.find("enabled"); it != j.end()) e.enabled = it->get<bool>();
    if (auto it = j.find("params"); it != j.end()) e.params = it->get<std::map<std::string, double>>();
}
void to_json(nj& j, const Clip& c) {
    j = nj{{"id", c.id}, {"start", c.start}, {"length", c.length}, {"gainDb", c.gain}, {"fades", c.fades}};
    // The key is left out altogether when there is no name, matching omit_when_absent() in the
    // other description.
    if (c.name) j["name"] = *c.name;
}
void from_json(const nj& j, Clip& c) {
    c.id = j.at("id").get<std::string>();
    c.start = j.at("start").get<std::uint64_t>();
    c.length = j.at("length").get<std::uint64_t>();
    if (auto it = j.find("gainDb"); it != j.end()) c.gain = it->get<float>();
    // Accepts null as well as a missing key, so either form gives a clip without a name.
    if (auto it = j.find("name"); it != j.end() && !it->is_null()) c.name = it->get<std::string>();
    if (auto it = j.find("fades"); it != j.end()) c.fades = it->get<std::vector<double>>();
}
// The nested source, clips and effects are converted by their own to_json overloads, found through
// the namespaces of their types, so the whole subtree is built here.
void to_json(nj& j, const Track& t) {
    j = nj{{"id", t.id}, {"name", t.name}, {"volume", t.volume}, {"pan", t.pan}, {"mute", t.mute},
           {"source", t.source}, {"clips", t.clips}, {"effects", t.effects}};
    j["color"] = t.color ? nj(*t.color) : nj(nullptr);
}
void from_json(const nj& j, Track& t) {
    t.id = j.at("id").get<std::string>();
    t.name = j.at("name").get<std::string>();
    if (auto it = j.find("volume"); it != j.end()) t.volume = it->get<double>();
    if (auto it = j.find("pan"); it != j.end()) t.pan = it->get<float>();
    if (auto it = j.find("mute"); it != j.end()) t.mute = it->get<bool>();
    if (auto it = j.find("color"); it != j.end() && !it->is_null()) t.color = it->get<std::uint8_t>();
    // source is required and has no fallback, whereas the lists below stay empty when their keys
    // are missing.
    t.source = j.at("source").get<SoundSource>();
    if (auto it = j.find("clips"); it != j.end()) t.clips = it->get<std::vector<Clip>>();
    if (auto it = j.find("effects"); it != j.end()) t.effects = it->get<std::vector<EffectSpec>>();
}
void to_json(nj& j, const Project& p) {
    j = nj{{"format", p.format}, {"title", p.title}, {"tempo", p.tempo}, {"tracks", p.tracks}};
}
void from_json(const nj& j, Project& p) {
    p.format = j.at("format").get<std::uint32_t>();
    p.title = j.at("title").get<std::string>();
    p.tempo = j.at("tempo").get<double>();
    p.tracks = j.at("tracks").get<std::vector<Track>>();
}

// Builds the same project in every run: the seed is fixed and the raw generator output is reduced
// with %, whereas the standard distributions may give different numbers on different libraries.
// Adding, removing or reordering a draw changes all the values after it, and with them the
// document being timed.
Project make_project() {
    std::mt19937 rng(7);
    Project p;
    // The dash and the guillemets take several bytes each in UTF-8, so the text is not pure ASCII.
    p.title = "Benchmark song — «draft»";
    for (int t = 0; t < 160; ++t) {
        Track tr;
        tr.id = "t-" + std::to_string(t);
        // The quotation marks and the tab have to be escaped in JSON, which puts the escape
        // handling of both libraries to work.
        tr.name = "Track \"" + std::to_string(t) + "\"\tguitar";
        // Ranges from 0.5 to about 1.502. Dividing by 997 instead of 1,000 mostly gives fractions
        // that need many digits, which makes number reading and writing costlier than round values
        // would.
        tr.volume = 0.5 + static_cast<double>(rng() % 1000) / 997.0;
        // Draws of 0 to 199 map to -1.0 up to 0.99.
        tr.pan = static_cast<float>(rng() % 200) / 100.0f - 1.0f;
        tr.mute = rng() % 2;
        // About half the tracks get a colour, the low eight bits of a fresh draw; the rest
        // exercise the null case.
        if (rng() % 2) tr.color = static_cast<std::uint8_t>(rng());
        // The kinds rotate with the track number, so all three branches of the union are used: 54
        // built-in, 53 MIDI and 53 plug-in tracks out of 160.
        switch (t % 3) {
            case 0: tr.source = BuiltIn{}; break;
            case 1: tr.source = MidiOut{static_cast<std::uint8_t>(rng() % 16), std::uint8_t{3}}; break;
            default: tr.source = Plugin{"/usr/lib/vst3/Synth " + std::to_string(t) + ".vst3", static_cast<std::uint32_t>(rng() % 100)};
        }
        // 160 tracks of 320 clips make 51,200 clips, which account for most of the document.
        for (int c = 0; c < 320; ++c) {
            Clip clip;
            clip.id = "c-" + std::to_string(t) + "-" + std::to_string(c);
            clip.start = rng() % 10'000'000;
            clip.length = rng() % 500'000;
            clip.gain = static_cast<float>(rng() % 2400) / 100.0f - 12.0f;
            // Clips 0, 3, 6 and so on up to 318 are named, 107 of each 320, so both the present
            // and the absent key occur often.
            if (c % 3 == 0) clip.name = "take " + std::to_string(c);
            clip.fades = {static_cast<double>(rng() % 1000) / 1000.0, 0.25};
            tr.clips.push_back(std::move(clip));
        }
        for (int e = 0; e < 4; ++e) {
            EffectSpec fx;
            fx.kind = e % 2 ? "eq" : "compressor";
            fx.params = {{"threshold", -18.5}, {"ratio", 4.0}, {"attackMs", 10.0 + e}, {"release", 0.125}};
            tr.effects.push_back(std::move(fx));
        }
        p.tracks.push_back(std::move(tr));
    }
    return p;
}

// The order of the members is the order of the work: text is written from project, and both trees
// are parsed from text. Moving a member above the one it reads would use it before it is built.
struct Fixture {
    Project project = make_project();
    std::string text = json::write_compact(project);
    json::Value value = *json::parse_text(text);
    nj njson = nj::parse(text);
};

// The static is built on the first call. Each benchmark calls this before its loop, so the
// construction does not land in a timing.
const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// Records the document's size beside the timings.
void note_size(benchmark::State& state) {
    // Decimal megabytes, so 5,000,000 bytes show as 5.0.
    state.counters["document_MB"] = static_cast<double>(fixture().text.size()) / 1e6;
}

}  // namespace bench

using namespace bench;

static void BM_TypedRead_Ortle(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        auto p = json::read_text<Project>(f.text);
        // A failed read comes back as a value carrying its message and has to be tested here;
        // nlohmann-json throws instead, so its counterpart has no such test.
        if (!p) state.SkipWithError(p.error().c_str());
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
    note_size(state);
}
BENCHMARK(BM_TypedRead_Ortle)->Unit(benchmark::kMillisecond);

static void BM_TypedRead_Nlohmann(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        // The parsed tree is a temporary, so building it, converting it and destroying it all fall
        // within the timed iteration.
        auto p = nj::parse(f.text).get<Project>();
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
    note_size(state);
}
BENCHMARK(BM_TypedRead_Nlohmann)->Unit(benchmark::kMillisecond);

static void BM_TypedWrite_Ortle(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        std::string s = json::write_compact(f.project);
        benchmark::DoNotOptimize(s);
    }
    // The text was produced by this same call on the same project, so its size is exactly the
    // number of bytes written per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
    note_size(state);
}
BENCHMARK(BM_TypedWrite_Ortle)->Unit(benchmark::kMillisecond);

static void BM_TypedWrite_Nlohmann(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        // Builds a complete tree through the to_json overloads before dump() turns it into text,
        // so both steps are timed.
        std::string s = nj(f.project).dump();
        benchmark::DoNotOptimize(s);
    }
    // The count is the shared text's size, not the length of s, which can differ: gain and pan are
    // floats that the tree holds as doubles, so they may print with more digits. Both typed
    // writers are thus rated on the same document.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
    note_size(state);
}
BENCHMARK(BM_TypedWrite_Nlohmann)->Unit(benchmark::kMillisecond);

// Stops at the generic value, without filling any record, so comparing it with the typed read
// shows what the records add or save.
static void BM_ValueParse_Ortle(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        auto v = json::parse_text(f.text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
    note_size(state);
}
BENCHMARK(BM_ValueParse_Ortle)->Unit(benchmark::kMillisecond);

static void BM_ValueParse_Nlohmann(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        auto v = nj::parse(f.text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
    note_size(state);
}
BENCHMARK(BM_ValueParse_Nlohmann)->Unit(benchmark::kMillisecond);

static void BM_ValueWrite_Ortle(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        // The tree was parsed from the text in the fixture, so this measures writing alone.
        std::string s = json::write_compact(f.value);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
    note_size(state);
}
BENCHMARK(BM_ValueWrite_Ortle)->Unit(benchmark::kMillisecond);

static void BM_ValueWrite_Nlohmann(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        std::string s = f.njson.dump();
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
    note_size(state);
}
BENCHMARK(BM_ValueWrite_Nlohmann)->Unit(benchmark::kMillisecond);

// Converts an existing tree into records. No text is read or written, so no byte count is set and
// only the time is reported.
static void BM_TypedFromValue_Ortle(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        auto p = json::read_value<Project>(f.value);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_TypedFromValue_Ortle)->Unit(benchmark::kMillisecond);

static void BM_TypedFromValue_Nlohmann(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        // This is the second half of the nlohmann typed read; that benchmark's time less this one
        // is roughly its parsing share.
        auto p = f.njson.get<Project>();
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_TypedFromValue_Nlohmann)->Unit(benchmark::kMillisecond);
