#pragma once
// The written views of an open song's tracks, kept from one answer to the next. A track's view
// is built and written again only when what it is made from changed: the track's content (its
// revision, which every change of the track renews), its place in the song (track names and
// instrument titles count from it) or its set-up's share of the view (id, name, automation);
// every other track's text is the one written before, shared. The head of the view (texts,
// bars, tempo map, warnings) is built afresh each time. The JSON module writes every text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/view/song_view.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/json/record/written.hpp"

namespace ortle::desktop {

class TrackViews {
public:
    // The song view with each track's compact text; `revisions` holds one per track (0: not
    // known, always written), `setups` the set-up of each track by index.
    WrittenSongView song_view(std::optional<std::string_view> path, const core::Song& song,
                              std::span<const std::uint64_t> revisions, std::span<const TrackSetupInfo> setups,
                              std::span<const std::string> warnings);

    // The text of the song view's value form (members sorted by key), its tracks kept alike.
    std::string song_value_text(std::optional<std::string_view> path, const core::Song& song,
                                std::span<const std::uint64_t> revisions, std::span<const TrackSetupInfo> setups,
                                std::span<const std::string> warnings);

    // How many track views the last call built and wrote.
    std::size_t written_last() const { return written_last_; }

private:
    struct Kept {
        std::uint64_t revision = 0;  // 0: nothing kept
        std::optional<TrackSetupInfo> setup;
        json::Written compact;
        std::optional<json::Written> value_form;
    };

    // The kept entry of the track at `index`, written again when it is not the track's.
    const Kept& kept(const core::SongTrack& track, std::size_t index, std::uint64_t revision,
                     const TrackSetupInfo* setup, bool value_form);

    std::vector<Kept> kept_;  // by the tracks' places
    std::size_t written_last_ = 0;
};

}  // namespace ortle::desktop
