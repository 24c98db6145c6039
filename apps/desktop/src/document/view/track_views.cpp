#include "document/view/track_views.hpp"

namespace ortle::desktop {

const TrackViews::Kept& TrackViews::kept(const core::SongTrack& track, std::size_t index, std::uint64_t revision,
                                         const TrackSetupInfo* setup, bool value_form) {
    Kept& k = kept_[index];
    const bool same = revision != 0 && k.revision == revision && k.setup.has_value() == (setup != nullptr) &&
                      (setup == nullptr || *k.setup == *setup);
    if (same && (!value_form || k.value_form)) return k;
    const TrackView view = track_view(track, index, setup);
    ++written_last_;
    if (!same) {
        k.revision = revision;
        k.setup = setup ? std::optional<TrackSetupInfo>(*setup) : std::nullopt;
        k.compact = json::Written::of(view);
        k.value_form.reset();
    }
    if (value_form) k.value_form = json::Written::value_form_of(view);
    return k;
}

WrittenSongView TrackViews::song_view(std::optional<std::string_view> path, const core::Song& song,
                                      std::span<const std::uint64_t> revisions, std::span<const TrackSetupInfo> setups,
                                      std::span<const std::string> warnings) {
    written_last_ = 0;
    WrittenSongView view = song_view_head<json::Written>(path, song, warnings);
    kept_.resize(song.tracks.size());
    view.tracks.reserve(song.tracks.size());
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        const std::uint64_t revision = i < revisions.size() ? revisions[i] : 0;
        view.tracks.push_back(kept(song.tracks[i], i, revision, i < setups.size() ? &setups[i] : nullptr, false).compact);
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
        const std::uint64_t revision = i < revisions.size() ? revisions[i] : 0;
        tracks.push_back(*kept(song.tracks[i], i, revision, i < setups.size() ? &setups[i] : nullptr, true).value_form);
    }
    return song_view_value_text(path, song, warnings, tracks);
}

}  // namespace ortle::desktop
