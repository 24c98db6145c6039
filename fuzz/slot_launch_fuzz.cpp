// Any bytes read as a project (its clip-launcher session included) and every slot of its session
// built into a launch against a four-bar song of two guitar tracks, as the launch command builds
// it: each slot ends in a launch, nothing, or a sentence; a launch's follow-on chain is never
// longer than the row cap allows nor than the slots that could fill it; a take file is only read
// from inside the (empty) media folder.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "audio/session_player.hpp"
#include "ortle/audio/session/session_clip.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/project/root/project.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

#include "fuzz_check.hpp"

namespace {

using namespace ortle;

constexpr std::uint32_t kSongSpaces = 64;

const audio::TimelinePair& song_timeline() {
    static const audio::TimelinePair pair = [] {
        core::Song song;
        auto& bars = std::get<core::BarList>(song.bars);
        for (int i = 0; i < 4; ++i) bars.bars.push_back(core::Bar{16, 0, 0});
        song.bar_count = 4;
        for (int i = 0; i < 2; ++i) song.tracks.push_back(core::new_track(core::InstrumentKind::Guitar{6}, kSongSpaces));
        return audio::new_timeline(1, song, {}, {});
    }();
    return pair;
}

// The most rows a chain from `row` could hold: one per row that has something in it.
std::size_t filled_rows(const project::Project& p, std::string_view track, std::uint32_t row) {
    std::set<std::uint32_t> rows;
    for (const project::TrackSlots& t : p.arrangement.session.tracks)
        if (t.track == track)
            for (const project::SlotClip& c : t.clips)
                if (c.row >= row) rows.insert(c.row);
    return rows.size() + project::section_ranges(p.arrangement.sections, kSongSpaces).size();
}

void launch(const desktop::SlotLaunchInputs& in, std::string_view track, std::uint32_t row) {
    auto built = desktop::build_slot_launch(in, track, row);
    if (!built) {
        fuzz::check(!built.error().empty());
        return;
    }
    if (!*built) return;
    std::size_t length = 0;
    for (std::shared_ptr<const audio::SessionClip> c = **built; c; c = c->follow_up) {
        ++length;
        fuzz::check(c->length >= 1);
        fuzz::check(c->follow_up_id >= 0);
    }
    fuzz::check(length <= project::max_scene_rows);
    fuzz::check(length <= filled_rows(in.project, track, row));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto project = json::read_text<project::Project>(text);
    if (!project) {
        fuzz::check(!project.error().empty());
        return 0;
    }
    audio::TakeAudioCache cache;
    const std::filesystem::path media = "/nonexistent/tunvale-fuzz/media";
    const desktop::SlotLaunchInputs in{*project, kSongSpaces, song_timeline(), media, cache, 48000};
    std::size_t launches = 0;
    for (const project::TrackSlots& t : project->arrangement.session.tracks) {
        for (const project::SlotClip& c : t.clips) {
            if (++launches > 64) return 0;
            launch(in, t.track, c.row);
        }
    }
    // Every tab track's section rows, and a row of nothing.
    for (const std::string& id : project::track_setup_ids(*project)) {
        for (std::uint32_t row = 0; row < 4; ++row) launch(in, id, row);
        launch(in, id, project::max_scene_rows + 1);
    }
    launch(in, "no such track", 0);
    return 0;
}
