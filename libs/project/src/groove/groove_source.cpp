/*
 * Turns swing settings, a stored template, a MIDI clip or an audio clip into a checked groove.
 * Both clip kinds gather hits, settle a length and go through groove_from_clip. Each groove made
 * passes through checked, so a caller gets one that meets validate_groove or an error.
 */
#include "ortle/project/groove/groove_source.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"

namespace ortle::project {

namespace {

constexpr double kDefaultBar = 16.0;  // spaces
constexpr double kGridDefault = 1.0;

// The first match wins; the pointer leads into the arrangement and is good only while its tracks
// and clips stay in place.
const MidiClip* midi_clip_of(const Arrangement& arrangement, const std::string& id) {
    for (const MidiTrack& track : arrangement.midi_tracks)
        for (const MidiClip& clip : track.clips)
            if (clip.id == id) return &clip;
    return nullptr;
}

base::Result<Groove> checked(base::Result<Groove> groove) {
    if (!groove) return groove;
    ORTLE_TRY(validate_groove(*groove));
    return groove;
}

}  // namespace

double bar_length_at(std::span<const double> bar_starts, double x) {
    const double key = x + 0.000000001;
    const auto c = static_cast<std::size_t>(
        std::upper_bound(bar_starts.begin(), bar_starts.end(), key) - bar_starts.begin());
    // Before the first line and from the last line on there is no pair of lines to measure.
    if (c == 0 || c >= bar_starts.size()) return kDefaultBar;
    const double length = bar_starts[c] - bar_starts[c - 1];
    return length >= 1.0 ? length : kDefaultBar;
}

std::uint8_t level_velocity(double level, double loudest) {
    // The floor keeps log10 away from 0 and holds the quietest level at -120 dB.
    const double db = 20.0 * std::log10(std::max(level / loudest, 0.000001));
    // Spreads 40 dB over the velocities: the loudest hit gives 127, a tenth of its level (-20 dB)
    // gives 63.5, rounded to 64, and -40 dB or less ends at 1.
    const double v = base::round_half_away((db / 40.0 + 1.0) * 127.0);
    return static_cast<std::uint8_t>(std::clamp(base::saturate_cast<int>(v), 1, 127));
}

base::Result<Groove> groove_of_source(const Arrangement& arrangement, const GrooveSource& source,
                                      const GrooveContext& context) {
    return std::visit(
        [&](const auto& s) -> base::Result<Groove> {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, SwingGroove>) {
                return checked(swing_groove(s.grid, s.amount));
            } else if constexpr (std::is_same_v<S, TemplateGroove>) {
                return checked(Groove(s.groove));
            } else if constexpr (std::is_same_v<S, ClipGroove>) {
                const MidiClip* clip = midi_clip_of(arrangement, s.clip);
                if (!clip) return base::fail(base::fill("No MIDI clip {}.", s.clip));
                std::vector<GrooveHit> hits;
                hits.reserve(clip->notes.size());
                // Positions include the clip's start, as in apply_groove, so a groove laid back on
                // its own clip meets the same steps.
                for (const MidiNote& note : clip->notes) hits.push_back({clip->start + note.at, note.velocity});
                // The first note in list order decides the bar. An empty clip falls back to its
                // start here and is refused later by groove_from_clip.
                const double first = hits.empty() ? clip->start : hits.front().position;
                const double length = s.length ? *s.length : bar_length_at(context.bar_starts, first);
                return checked(groove_from_clip(hits, s.grid.value_or(kGridDefault), length));
            } else {
                // Only this kind of source needs the callback; the others work without it.
                if (!context.audio_hits) return base::fail("Open a song first.");
                const AudioTrack* track = nullptr;
                const AudioClip* clip = nullptr;
                for (const AudioTrack& t : arrangement.audio_tracks) {
                    const auto found =
                        std::find_if(t.clips.begin(), t.clips.end(), [&](const AudioClip& c) { return c.id == s.clip; });
                    if (found != t.clips.end()) {
                        // The track is kept along with the clip because the clip's take is looked
                        // up among that track's takes.
                        track = &t;
                        clip = &*found;
                        break;
                    }
                }
                if (!clip) return base::fail(base::fill("No audio clip {}.", s.clip));
                if (clip->reversed) return base::fail("A reversed clip has no groove to take.");
                const auto take = std::find_if(track->takes.begin(), track->takes.end(),
                                               [&](const Take& t) { return t.id == clip->take; });
                if (take == track->takes.end()) return base::fail("That clip's recording is missing.");
                ORTLE_TAKE(hits, context.audio_hits(*track, *clip, *take));
                // Has to come before hits.front() is read for the length.
                if (hits.empty()) return base::fail("No hits were found in that clip.");
                const double length =
                    s.length ? *s.length : bar_length_at(context.bar_starts, hits.front().position);
                return checked(groove_from_clip(hits, s.grid.value_or(kGridDefault), length));
            }
        },
        source);
}

}  // namespace ortle::project
