// Any song the song-file reader accepts gives a tempo map in position order with one point a
// position; the tempo and signature edit lists apply to it or refuse with a sentence; and the
// drummer writes a bounded part over its bars whose every note lies in the stretch, in order.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "ortle/core/edit/apply.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/polyrhythm/tempo_map.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/project/midi/drummer.hpp"

namespace {

using namespace ortle;

// A refusal passes as long as its error text is not empty. An accepted list is applied edit by
// edit, and the first edit the song turns down ends the list without failing the run.
void apply_all(const core::Song& song, const base::Result<std::vector<core::Edit>>& edits) {
    if (!edits) {
        if (edits.error().empty()) std::abort();
        return;
    }
    // The caller hands the same song to every edit list, so the edits go to a copy and each list
    // starts from the song as it was read.
    core::Song copy = song;
    for (const core::Edit& e : *edits)
        if (!core::apply_edit_to_song(copy, e)) break;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto read = core::read_kve_song(std::span<const std::uint8_t>(data, size));
    if (!read) return 0;
    const core::Song& song = read->song;
    const core::SongTempoMap map = core::build_song_tempo_map(song);
    // A point at space 0 is required, so that every position has a tempo point at or before it.
    if (map.tempos.empty() || map.tempos.front().space != 0) std::abort();
    // Spaces must rise strictly, while the bar may stay the same, since several tempo points can
    // lie in one bar.
    for (std::size_t i = 1; i < map.tempos.size(); ++i)
        if (map.tempos[i].space <= map.tempos[i - 1].space || map.tempos[i].bar < map.tempos[i - 1].bar) std::abort();
    for (std::size_t i = 1; i < map.signatures.size(); ++i)
        if (map.signatures[i].bar <= map.signatures[i - 1].bar) std::abort();

    const std::uint32_t end = core::song_space_count(song);
    // Probes the start, the middle, the last space and one place past it: an end of 10 gives 0, 5,
    // 9 and 10. The condition keeps the subtraction from wrapping round when the song has no
    // spaces.
    for (const std::uint32_t p : {0u, end / 2, end - (end > 0 ? 1u : 0u), end}) {
        apply_all(song, core::tempo_edits_at(song, p, 90));
        apply_all(song, core::remove_tempo_edits(song, p));
        apply_all(song, core::move_tempo_edits(song, p, end / 3));
    }
    for (std::uint32_t bar : {1u, 2u, static_cast<std::uint32_t>(map.signatures.size())}) {
        apply_all(song, core::bar_signature_edits(song, bar, 3, 4, true));
        apply_all(song, core::bar_signature_edits(song, bar, 9, 8, false));
    }

    std::vector<std::uint32_t> lines;
    for (const core::BarLine& l : core::bar_line_map(song)) lines.push_back(l.space);
    // The section below keeps a pointer into this value, so it has to outlive the call that writes
    // the drums.
    std::optional<std::vector<project::FollowHit>> follow;
    if (!song.tracks.empty())
        if (auto hits = project::follow_hits(song, 0)) follow = std::move(*hits);
    project::MidiClip clip;
    // The clip starts after the section's start and runs past its end. With an end of 100 it
    // covers 3.5 to 143.5 against a section of 0 to 130, so notes must fall from 3.5 up to, but
    // not at, 130.
    clip.start = 3.5;
    clip.length = static_cast<double>(end) + 40;
    const project::DrumSection section{0, static_cast<double>(end) + 30, size % 2 ? "blues" : "funk",
                                       static_cast<std::uint8_t>(size % 3), true, follow ? &*follow : nullptr};
    if (project::write_drum_section(clip, lines, section)) {
        for (std::size_t i = 0; i < clip.notes.size(); ++i) {
            // Note times count from the clip's start, so the start is added before comparing with
            // the section's end. Notes at equal times are allowed.
            const double at = clip.start + clip.notes[i].at;
            if (at < clip.start || at >= section.to) std::abort();
            if (i > 0 && clip.notes[i].at < clip.notes[i - 1].at) std::abort();
        }
    }
    return 0;
}
