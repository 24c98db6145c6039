// The edit command on a song of 16 tracks × 2,000 bars: one setNote round trip (the op list read
// from its JSON text, converted, applied through the edit path with its undo snapshot and project
// follow-up, the stamp compared for `document-changed`), with and without merging into the step
// before; beside it, in the same run, the core session's own edit, the reply's document view
// after an edit of one track, and the whole command with its reply at 300 bars and at 2,000 (in
// the answer's pieces; the desktop audio side and the stages one by one are in bench_edit_reply).
// Each reports the process's peak resident memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "commands/edit/edit_commands.hpp"
#include "dispatch/view_answer.hpp"
#include "large_song.hpp"
#include "open_document.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/editjson/to_core.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/document/status.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

project::Project bench_project() {
    project::Project project;
    project.tracks.resize(bench::kTracks);
    project.tracks[0].lyrics = {{64, "la"}, {128, "li"}};
    project.arrangement.sections = {{"A", 0, {}, {}}, {"B", 512, {}, {}}};
    return project;
}

struct Bench : bench::OpenDocument {
    explicit Bench(std::uint32_t bars = bench::kBars) : OpenDocument(bench_project(), bench::large_song(bars)) {}
};

// The text the front end sends for fret `fret` at space 100 of track 3.
std::string set_note_text(int fret) {
    return R"([{"op":"setNote","track":3,"space":100,"string":2,"value":{"fret":)" + std::to_string(fret) + "}}]";
}

// One edit as the command runs it, without the engine push and the view.
void edit_round_trip(Docs& docs, const std::string& text, bool merge) {
    auto ops = core::editjson::read_edit_json_list_text(text);
    if (!ops) std::abort();
    auto done = with_open_document(docs, [&](OpenDocument& d) -> base::Result<bool> {
        std::vector<core::Edit> edits;
        for (auto& op : *ops) {
            auto converted = core::editjson::edit_json_to_core(std::move(op), d.song());
            if (!converted) return base::fail(converted.error());
            for (auto& e : *converted) edits.push_back(std::move(e));
        }
        return apply_edits(d, edits, merge);
    });
    if (!done || !*done) std::abort();
}

void BM_EditRoundTrip(benchmark::State& state) {
    Bench b;
    const bool merge = state.range(0) != 0;
    const std::string texts[2] = {set_note_text(5), set_note_text(7)};
    int i = 0;
    for (auto _ : state) edit_round_trip(b.docs, texts[i++ & 1], merge);
    state.counters["undo_steps"] = static_cast<double>(b.docs.lock()->value().undo_stack.size());
    state.counters["peak_MB"] = bench::peak_mb();
}
BENCHMARK(BM_EditRoundTrip)->Arg(0)->Arg(1)->ArgName("merge")->Unit(benchmark::kMillisecond);

// The core session's edit alone: its all-or-none copy, the edit and the comparison.
void BM_CoreSessionEdit(benchmark::State& state) {
    core::EditSession session = core::edit_session_from_song(bench::large_song());
    core::set_history_enabled(session, false);
    const core::Edit edits[2] = {core::Edit::SetNote{3, 100, 2, core::NoteValue::Fret{5}},
                                 core::Edit::SetNote{3, 100, 2, core::NoteValue::Fret{7}}};
    int i = 0;
    for (auto _ : state)
        if (!core::session_apply_edit(session, edits[i++ & 1])) std::abort();
    state.counters["peak_MB"] = bench::peak_mb();
}
BENCHMARK(BM_CoreSessionEdit)->Unit(benchmark::kMillisecond);

// The reply's view after an edit of one track (the fret written straight into the song, with
// the track's new revision), in the pieces the answer goes to the page in: that track's text
// written, the others kept.
void BM_ReplyView(benchmark::State& state) {
    Bench b;
    auto guard = b.docs.lock();
    OpenDocument& d = **guard;
    int i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.session.song.tracks[3].notes[100 * core::kSpaceBytes + 2] = static_cast<std::uint8_t>(core::kCellFret | (i++ & 1 ? 5 : 7));
        renew_track(d, 3);
        state.ResumeTiming();
        json::PiecedText pieces = view_pieces(document_view(d, {}));
        bytes = pieces.size();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB"] = bench::peak_mb();
}
BENCHMARK(BM_ReplyView)->Unit(benchmark::kMillisecond);

// The edit command with its reply: the round trip above, the push to the (no-engine) audio side
// and the view in the answer's pieces, as the command hands them to the page's answer; at 300
// bars and at the whole 2,000, to show what of it grows with the song.
void BM_EditWithReply(benchmark::State& state) {
    Bench b(static_cast<std::uint32_t>(state.range(0)));
    const std::string texts[2] = {set_note_text(5), set_note_text(7)};
    int i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto ops = core::editjson::read_edit_json_list_text(texts[i++ & 1]);
        if (!ops) std::abort();
        auto answer = view_answer(apply_edit_json(b.docs, std::move(*ops)));
        if (!answer) std::abort();
        bytes = answer->json.size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB"] = bench::peak_mb();
}
BENCHMARK(BM_EditWithReply)->Arg(300)->Arg(bench::kBars)->ArgName("bars")->Unit(benchmark::kMillisecond);

}  // namespace
