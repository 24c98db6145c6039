// Any song the song-file reader accepts gives a song view, as read and as brought to the current
// format, whose compact text and value tree are valid JSON with the view's own invariants: one
// grid position more than the track has spaces, cells, changes and regions on the track's
// spaces, the first instrument at space 0 and the tempo map starting at 0 in ascending order.
#include <cstdint>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "fuzz_check.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/document/view/song_view.hpp"
#include "ortle/json/json.hpp"

namespace {

namespace core = ortle::core;
namespace desktop = ortle::desktop;
namespace json = ortle::json;
using ortle::fuzz::check;

// A set-up for the first track whose automation names the mixer and an effect it does not have.
std::vector<desktop::TrackSetupInfo> setups() {
    ortle::project::TrackSetup setup;
    setup.id = "t-1";
    setup.automation = {{0, "mix", "pan", 64.0f, false}, {3, "fx-1", "gain", -0.5f, true}};
    const std::vector<ortle::project::TrackSetup> list{setup};
    return desktop::track_setup_infos(list, {});
}

void check_view(const core::Song& song, const std::vector<std::string>& warnings) {
    const desktop::SongView view = desktop::song_view("fuzz.kve", song, setups(), warnings);
    check(view.tracks.size() == song.tracks.size());
    check(!view.tempo_map.empty() && view.tempo_map.front().first == 0.0);
    for (std::size_t i = 1; i < view.tempo_map.size(); ++i) check(view.tempo_map[i - 1].first < view.tempo_map[i].first);
    for (const desktop::TrackView& track : view.tracks) {
        check(track.x.size() == std::size_t{track.space_count} + 1);
        check(track.labels.size() == track.strings && track.open_keys.size() == track.strings);
        for (const desktop::NoteView& note : track.notes) check(note.s < track.space_count && note.g < track.strings);
        for (const desktop::EffectChangeView& e : track.effects) check(track.space_count == 0 ? e.s == 0 : e.s < track.space_count);
        for (const desktop::RegionView& r : track.regions) check(r.from < r.to && r.to <= track.space_count);
        check(!track.instruments.empty() && track.instruments.front().s == 0);
    }
    const std::string compact = desktop::song_view_compact(view);
    check(json::parse_text(compact).has_value());
    check(json::parse_text(json::write_compact(desktop::song_view_value(view))).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto read = core::read_kve_song(std::span<const std::uint8_t>(data, size));
    if (!read) return 0;
    std::vector<std::string> warnings;
    if (!read->facts.header_crc_ok) warnings.emplace_back("Header checksum does not match.");
    check_view(read->song, warnings);
    const core::EditSession session = core::edit_session_from_song(read->song);
    check_view(session.song, warnings);
    return 0;
}
