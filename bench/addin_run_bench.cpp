// An add-in run against applying its edits alone: the sample add-in ("Transpose frets", by 2 and
// back by 2 in turn) over the first track of a 4-track × 500-bar song, the whole run (the add-in
// listing, the request, the sandboxed module, the answer's checks, the edits applied as one undo
// step), beside apply_edit_json applying the same edits in the same run. The goal is at most 2×.
// The run's own stages are timed alone too (the request written, the module compiled, started and
// run on it, the answer read), to show where a whole run's time goes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "addins/addin_runner.hpp"
#include "addins/addin_store.hpp"
#include "app/document_names.hpp"
#include "commands/edit/edit_commands.hpp"
#include "large_song.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"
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

    // The request of a run of the sample with this shift.
    std::string request(int shift) {
        auto copy = with_open_document(docs, [](OpenDocument& d) { return d.song(); });
        const Addin sample = builtin_addin();
        const json::Value params = resolve_addin_params(sample.manifest.params, frets(shift));
        return addin_request(sample.manifest.id, params, *copy, 0, 0, kSpaces);
    }

    // The sample's answer to a request, from a freshly compiled and started module.
    static std::string answer(const std::string& request) {
        const auto fail = [](const std::string& why) {
            std::fprintf(stderr, "%s\n", why.c_str());
            std::abort();
        };
        const Addin sample = builtin_addin();
        auto checked = check_addin_module(sample.module);
        if (!checked) fail(checked.error());
        auto instance = checked->engine->instantiate(*checked->module);
        if (!instance) fail(instance.error());
        auto at = (*instance)->call("ortle_alloc", std::vector{wasm::Value::i32(static_cast<std::uint32_t>(request.size()))});
        if (!at) fail(at.error());
        const auto address = static_cast<std::uint32_t>((*at)[0].bits);
        if (!(*instance)->write_memory("memory", address,
                                       {reinterpret_cast<const std::uint8_t*>(request.data()), request.size()}))
            fail("bad buffer");
        auto located = (*instance)->call("ortle_run", std::vector{wasm::Value::i32(address),
                                                                  wasm::Value::i32(static_cast<std::uint32_t>(request.size()))});
        if (!located) fail(located.error());
        const std::uint64_t l = (*located)[0].bits;
        auto answer = (*instance)->read_memory("memory", l >> 32, l & 0xFFFFFFFFu);
        if (!answer) fail("answer outside the memory");
        return std::move(*answer);
    }

    // The sample's edits for a shift, read from its answer as the run reads them.
    std::vector<core::editjson::EditJson> edits(int shift) {
        auto read = read_addin_answer(answer(request(shift)), true, 0, 0, kSpaces, 6);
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
        auto first = apply_edit_json(rig.docs, up, {.max_ops = kMaxAddinEdits});
        if (!first) std::abort();
        auto d = rig.edits(-2);
        if (!apply_edit_json(rig.docs, d, {.max_ops = kMaxAddinEdits})) std::abort();
        return d;
    }();
    bool going_up = true;
    for (auto _ : state) {
        auto r = apply_edit_json(rig.docs, going_up ? up : down, {.max_ops = kMaxAddinEdits});
        if (!r) state.SkipWithError(r.error().c_str());
        going_up = !going_up;
    }
    state.counters["edits"] = static_cast<double>(up.size());
}

void BM_AddinRequestAlone(benchmark::State& state) {
    Rig rig;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = rig.request(2).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_AddinModuleAlone(benchmark::State& state) {
    Rig rig;
    const std::string request = rig.request(2);
    for (auto _ : state) benchmark::DoNotOptimize(Rig::answer(request));
}

// The module stage's first part alone: checked, rewritten, compiled and started in a new context.
void BM_AddinModuleStartAlone(benchmark::State& state) {
    const Addin sample = builtin_addin();
    for (auto _ : state) {
        auto checked = check_addin_module(sample.module);
        if (!checked) std::abort();
        auto instance = checked->engine->instantiate(*checked->module);
        if (!instance) state.SkipWithError(instance.error().c_str());
        benchmark::DoNotOptimize(instance);
    }
}

void BM_AddinAnswerReadAlone(benchmark::State& state) {
    Rig rig;
    const std::string answer = Rig::answer(rig.request(2));
    for (auto _ : state) {
        auto read = read_addin_answer(answer, true, 0, 0, kSpaces, 6);
        if (!read) state.SkipWithError(read.error().c_str());
        benchmark::DoNotOptimize(read);
    }
    state.counters["bytes"] = static_cast<double>(answer.size());
}

}  // namespace

BENCHMARK(BM_AddinRequestAlone)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AddinModuleAlone)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AddinModuleStartAlone)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AddinAnswerReadAlone)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AddinRunWhole)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ApplyTheSameEditsAlone)->Unit(benchmark::kMillisecond)->Iterations(10);
