// An add-in run against applying its edits alone: the sample add-in ("Transpose frets", by 2 and
// back by 2 in turn) over the first track of a 4-track × 500-bar song, the whole run (the add-in
// listing, the request, the sandboxed module, the answer's checks, the edits applied as one undo
// step), beside apply_edit_json applying the same edits in the same run. The goal is at most 2×.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "addins/addin_runner.hpp"
#include "addins/addin_store.hpp"
#include "commands/edit/edit_commands.hpp"
#include "document/docs.hpp"
#include "document/install.hpp"
#include "document/no_engine.hpp"
#include "large_song.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

constexpr std::uint64_t kSpaces = 500 * bench::kSpacesPerBar;

core::Song four_tracks() {
    core::Song song = bench::large_song(500);
    song.tracks.resize(4);
    return song;
}

struct Rig {
    NoEngineAudio audio;
    NoEnginePluginSlots slots;
    NoCrashContext crash;
    Docs docs{DocumentEngine::Parts{audio, slots, crash, {}, "/unsaved"}};
    // No add-ins folder: the sample alone is listed.
    Environment env = Environment::of({{"HOME", "/nonexistent"}, {"XDG_DATA_HOME", "/nonexistent/data"}});

    Rig() { install_document(docs, new_document_state(core::edit_session_from_song(four_tracks()), {}, {}, {}), {}); }

    json::Object frets(int shift) {
        json::Object o;
        o.insert("frets", shift);
        return o;
    }

    // The sample's edits for a shift, read from its answer as the run reads them.
    std::vector<core::editjson::EditJson> edits(int shift) {
        auto copy = with_open_document(docs, [](OpenDocument& d) { return d.song(); });
        const Addin sample = builtin_addin();
        const json::Value params = resolve_addin_params(sample.manifest.params, frets(shift));
        const std::string request = addin_request(sample.manifest.id, params, *copy, 0, 0, kSpaces);
        auto checked = check_addin_module(sample.module);
        auto instance = checked->engine->instantiate(*checked->module);
        if (!instance) std::abort();
        auto at = (*instance)->call("ortle_alloc", std::vector{wasm::Value::i32(static_cast<std::uint32_t>(request.size()))});
        const auto address = static_cast<std::uint32_t>((*at)[0].bits);
        auto memory = (*instance)->memory("memory");
        std::copy(request.begin(), request.end(), memory->begin() + address);
        auto located = (*instance)->call("ortle_run", std::vector{wasm::Value::i32(address),
                                                                  wasm::Value::i32(static_cast<std::uint32_t>(request.size()))});
        const std::uint64_t l = (*located)[0].bits;
        memory = (*instance)->memory("memory");
        const std::string answer(reinterpret_cast<const char*>(memory->data() + (l >> 32)), l & 0xFFFFFFFFu);
        auto read = read_addin_answer(answer, true, 0, 0, kSpaces, 6);
        if (!read) std::abort();
        return std::move(read->ops);
    }
};

void BM_AddinRunWhole(benchmark::State& state) {
    Rig rig;
    int shift = 2;
    std::uint64_t edits = 0;
    for (auto _ : state) {
        auto r = run_addin(rig.env, rig.docs, AddinRunRequest{"transpose-frets", rig.frets(shift), 0, 0, kSpaces});
        if (!r) state.SkipWithError(r.error().c_str());
        else edits = r->edits;
        shift = -shift;
    }
    state.counters["edits"] = static_cast<double>(edits);
}

void BM_ApplyTheSameEditsAlone(benchmark::State& state) {
    Rig rig;
    const auto up = rig.edits(2);
    const auto down = [&] {
        auto first = apply_edit_json(rig.docs, up, false, kMaxAddinEdits);
        if (!first) std::abort();
        auto d = rig.edits(-2);
        if (!apply_edit_json(rig.docs, d, false, kMaxAddinEdits)) std::abort();
        return d;
    }();
    bool going_up = true;
    for (auto _ : state) {
        auto r = apply_edit_json(rig.docs, going_up ? up : down, false, kMaxAddinEdits);
        if (!r) state.SkipWithError(r.error().c_str());
        going_up = !going_up;
    }
    state.counters["edits"] = static_cast<double>(up.size());
}

}  // namespace

BENCHMARK(BM_AddinRunWhole)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ApplyTheSameEditsAlone)->Unit(benchmark::kMillisecond)->Iterations(10);
