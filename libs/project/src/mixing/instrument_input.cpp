/*
 * Sets or clears the channel whose sound a plugin instrument takes as its input. The checks all
 * come before the single write, so a refused edit changes nothing.
 */
#include "ortle/project/mixing/instrument_input.hpp"

#include <algorithm>

#include "ortle/base/format.hpp"
#include "ortle/core/edit/apply.hpp"

namespace ortle::project {

namespace {

template <class List>
auto find_id(List& list, std::string_view id) {
    return std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.id == id; });
}

template <class List>
bool has_id(const List& list, std::string_view id) {
    return find_id(list, id) != list.end();
}

}  // namespace

base::Result<void> apply_instrument_input(Arrangement& a, std::vector<TrackSetup>& setups, std::string_view track,
                                          const std::optional<std::string>& source) {
    // The source may be a tab track, MIDI track, audio track or bus; no value skips this check and
    // clears the input.
    if (source && !has_id(setups, *source) && !has_id(a.midi_tracks, *source) && !has_id(a.audio_tracks, *source) &&
        !has_id(a.buses, *source))
        return base::fail(base::fill("No track or bus {}.", *source));
    SoundSource* target = nullptr;
    // Audio tracks are not searched as targets, so an audio track's id gets the no-track error.
    if (auto s = find_id(setups, track); s != setups.end()) target = &s->source;
    else if (auto m = find_id(a.midi_tracks, track); m != a.midi_tracks.end()) target = &m->source;
    if (!target) return base::fail(core::no_track_sentence(track));
    Plugin* plugin = std::get_if<Plugin>(target);
    if (!plugin) return base::fail("Only a plugin instrument can take another channel's sound as its input.");
    plugin->input_from = source;
    return {};
}

}  // namespace ortle::project
