/*
 * Assembles the song view from JSON texts kept by track index, writing again those whose inputs
 * changed. song_view and song_value_text size kept_ to the song before anything else, because text
 * and tempo_map index it unchecked. text goes by a track's revision and set-up, the bars by the
 * head revision, and the tempo map by the head and all track revisions. Revision 0 means unknown
 * and never matches.
 */
#include "document/view/track_views.hpp"

#include <algorithm>
#include <utility>

#include "ortle/core/song/render.hpp"

namespace ortle::desktop {

namespace {

std::uint64_t revision_at(std::span<const std::uint64_t> revisions, std::size_t i) {
    return i < revisions.size() ? revisions[i] : 0;
}

}  // namespace

bool TrackViews::Text::holds(std::uint64_t r, const TrackSetupInfo* s) const {
    // Presence is compared first, so *setup is read only when both sides have a set-up.
    return r != 0 && revision == r && setup.has_value() == (s != nullptr) && (s == nullptr || *setup == *s);
}

const TrackViews::Text& TrackViews::text(const core::SongTrack& track, std::size_t index, std::uint64_t revision,
                                         const TrackSetupInfo* setup, bool value_form) {
    Kept& k = kept_[index];
    // Two versions are kept per place, so returning to the previous one swaps instead of writing:
    // with the same set-up, revisions 7, 8 and 7 again cost two writes, not three.
    if (!k.now.holds(revision, setup) && k.before && k.before->holds(revision, setup)) std::swap(k.now, *k.before);
    if (k.now.holds(revision, setup)) {
        if (value_form && !k.now.value_form) {
            // A version written for song_view lacks this form; it is added on first need and
            // counts as a written view.
            k.now.value_form = json::Written::value_form_of(track_view(track, index, setup));
            ++written_last_;
        }
        return k.now;
    }
    const TrackView view = track_view(track, index, setup);
    ++written_last_;
    // A version of revision 0 could never match again, so it does not displace the one in before.
    if (k.now.revision != 0) k.before = std::move(k.now);
    k.now = Text{revision, setup ? std::optional<TrackSetupInfo>(*setup) : std::nullopt, written_track_view(view),
                 value_form ? std::optional<json::Written>(json::Written::value_form_of(view)) : std::nullopt};
    return k.now;
}

json::Written TrackViews::tempo_map(const core::Song& song, std::uint64_t head_revision,
                                    std::span<const std::uint64_t> revisions) {
    // The size test also guards tempo_tracks_[i] below, which is read only while same is true.
    bool same = head_revision != 0 && tempo_head_ == head_revision && tempo_tracks_.size() == song.tracks.size();
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        const std::uint64_t revision = revision_at(revisions, i);
        Kept& k = kept_[i];
        // Each track's share is brought up to date even when same is already false, because the
        // render takes all of them.
        if (revision == 0 || head_revision == 0 || k.tempo_revision != revision || k.tempo_head != head_revision) {
            k.tempo = core::track_tempo_changes(song, song.tracks[i]);
            k.tempo_revision = revision;
            k.tempo_head = head_revision;
        }
        same = same && revision != 0 && tempo_tracks_[i] == revision;
    }
    if (same) return tempo_;
    std::vector<std::vector<core::TrackChange>> shares;
    shares.reserve(song.tracks.size());
    for (std::size_t i = 0; i < song.tracks.size(); ++i) shares.push_back(kept_[i].tempo);
    core::RenderOptions straight;
    straight.ignore_repeats = true;
    tempo_ = json::Written::of(tempo_map_view(song, core::render_tempo_changes(song, straight, shares)));
    tempo_head_ = head_revision;
    tempo_tracks_.assign(revisions.begin(), revisions.end());
    // There may be fewer revisions than tracks; the gaps become 0, so the map is rendered again
    // next time.
    tempo_tracks_.resize(song.tracks.size(), 0);
    return tempo_;
}

WrittenSongView TrackViews::song_view(std::optional<std::string_view> path, const core::Song& song,
                                      std::uint64_t head_revision, std::span<const std::uint64_t> revisions,
                                      std::span<const TrackSetupInfo> setups, std::span<const std::string> warnings) {
    written_last_ = 0;
    bars_written_last_ = false;
    kept_.resize(song.tracks.size());
    WrittenSongView view;
    set_view_texts(view, path, song, warnings);
    if (head_revision == 0 || bars_head_ != head_revision) {
        bars_ = json::Written::of(bar_line_views(song));
        bars_head_ = head_revision;
        bars_written_last_ = true;
    }
    view.bars = bars_;
    view.tempo_map = tempo_map(song, head_revision, revisions);
    view.tracks.reserve(song.tracks.size());
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        // A track beyond the end of setups is written without a set-up.
        const TrackSetupInfo* setup = i < setups.size() ? &setups[i] : nullptr;
        view.tracks.push_back(text(song.tracks[i], i, revision_at(revisions, i), setup, false).compact);
    }
    return view;
}

std::string TrackViews::song_value_text(std::optional<std::string_view> path, const core::Song& song,
                                        std::span<const std::uint64_t> revisions,
                                        std::span<const TrackSetupInfo> setups, std::span<const std::string> warnings) {
    written_last_ = 0;
    kept_.resize(song.tracks.size());
    std::vector<json::Written> tracks;
    tracks.reserve(song.tracks.size());
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        const TrackSetupInfo* setup = i < setups.size() ? &setups[i] : nullptr;
        // text was asked for the value form, so the optional is filled on each of its return
        // paths.
        tracks.push_back(*text(song.tracks[i], i, revision_at(revisions, i), setup, true).value_form);
    }
    return song_view_value_text(path, song, warnings, tracks);
}

}  // namespace ortle::desktop
