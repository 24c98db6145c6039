// Clip checks, the bus routing loop search and the reference queries.

#include "ortle/project/checks/checks.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "ortle/base/format.hpp"

namespace ortle::project {

namespace {

// Slack for rounding in sums of positions and lengths, so that clips which just touch are not
// reported.
constexpr double kTolerance = 0.000001;

// Indices of `items` ordered by start (stable, on the doubles' total order).
template <class T>
std::vector<std::size_t> by_start(const std::vector<T>& items) {
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto key = [&](std::size_t i) {
        // The total order of IEEE doubles: negative values reversed, NaNs at the ends.
        std::int64_t bits;
        const double d = items[i].start;
        std::memcpy(&bits, &d, sizeof bits);
        // For a negative value the shift gives a mask of every bit but the sign, and flipping
        // those puts -2.0 before -1.0; -0.0 becomes -1, just before 0.0. Positive values are
        // unchanged. A plain < on doubles would break the ordering rules of the sort once a NaN
        // appears.
        return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return order;
}

// Adds one message per problem, clips in order of start. A missing take skips the range test,
// while length and fades are tested regardless, so one clip can give two messages.
void check_audio_track(const AudioTrack& track, std::vector<std::string>& out) {
    const auto order = by_start(track.clips);
    for (const std::size_t i : order) {
        const AudioClip& c = track.clips[i];
        const auto take = std::find_if(track.takes.begin(), track.takes.end(), [&](const Take& t) { return t.id == c.take; });
        if (take == track.takes.end()) {
            out.push_back(base::fill("{}: clip {} plays missing take {}", track.id, c.id, c.take));
        } else if (c.offset < 0 || c.offset + c.length > take->length + kTolerance) {
            out.push_back(base::fill("{}: clip {} reads outside take {}", track.id, c.id, take->id));
        }
        if (c.length <= 0 || c.fade_in < 0 || c.fade_out < 0 || c.fade_in + c.fade_out > c.length + kTolerance)
            out.push_back(base::fill("{}: clip {} has a bad length or fades", track.id, c.id));
    }
    for (std::size_t k = 1; k < order.size(); ++k) {
        const AudioClip& a = track.clips[order[k - 1]];
        const AudioClip& b = track.clips[order[k]];
        const double d = a.start + a.length - b.start;
        // An overlap is accepted as a crossfade when it fits in both a's fade-out and b's fade-in.
        // If a runs from 0 to 4 with a fade-out of 1 and b starts at 3.5, d is 0.5, so b needs a
        // fade-in of at least 0.5. A clip that ends after its successor does is reported whatever
        // the fades.
        if (d > kTolerance && (d > a.fade_out + kTolerance || d > b.fade_in + kTolerance ||
                               a.start + a.length - kTolerance > b.start + b.length))
            out.push_back(base::fill("{}: clips {} and {} overlap", track.id, a.id, b.id));
    }
}

void check_midi_track(const MidiTrack& track, std::vector<std::string>& out) {
    const auto order = by_start(track.clips);
    for (const std::size_t i : order) {
        const MidiClip& c = track.clips[i];
        if (c.length <= 0 || !std::isfinite(c.length) || !std::isfinite(c.start) || c.start < 0)
            out.push_back(base::fill("{}: clip {} has a bad start or length", track.id, c.id));
        for (const MidiNote& n : c.notes) {
            // A note has to start inside the clip, before its end; where the note itself ends is
            // not tested.
            if (n.key > 127 || n.velocity == 0 || n.velocity > 127 || n.length <= 0 || n.at < 0 || n.at >= c.length) {
                out.push_back(base::fill("{}: clip {} has a note outside it or out of range", track.id, c.id));
                // One message per clip is enough, however many notes are bad.
                break;
            }
        }
    }
    for (std::size_t k = 1; k < order.size(); ++k) {
        const MidiClip& a = track.clips[order[k - 1]];
        const MidiClip& b = track.clips[order[k]];
        // MIDI clips have no crossfade allowance: after a clip from 0 to 4, one starting at 4
        // passes and one at 3.5 is reported.
        if (a.start + a.length - kTolerance > b.start)
            out.push_back(base::fill("{}: clips {} and {} overlap", track.id, a.id, b.id));
    }
}

// Collects pointers into the chain itself, so they hold only while the chain is neither changed
// nor destroyed.
void effect_plugins(const EffectChain& chain, std::vector<const PluginRef*>& out) {
    for (const EffectSpec& e : chain)
        if (e.plugin) out.push_back(&*e.plugin);
}

void source_plugin(const SoundSource& source, std::vector<const PluginRef*>& out) {
    if (const auto* p = std::get_if<Plugin>(&source)) out.push_back(&p->plugin);
}

void source_files(const SoundSource& source, std::vector<std::string>& out) {
    if (const auto* s = std::get_if<Sample>(&source)) out.push_back(s->file);
    if (const auto* k = std::get_if<Kit>(&source))
        for (const KitPad& pad : k->pads) out.push_back(pad.file);
}

}  // namespace

std::vector<std::string> check_clips(const Arrangement& arrangement) {
    std::vector<std::string> out;
    for (const AudioTrack& t : arrangement.audio_tracks) check_audio_track(t, out);
    for (const MidiTrack& t : arrangement.midi_tracks) check_midi_track(t, out);
    return out;
}

// Removes buses that nothing feeds, again and again; what cannot be removed lies on a loop. With A
// to B, B to C and C to B, A goes first, B still has C feeding it, and B and C remain.
base::Result<void> find_routing_loop(const Arrangement& arrangement) {
    const auto& buses = arrangement.buses;
    // One past the last index, standing for a bus with no edge.
    const std::size_t none = buses.size();
    // Each bus has at most one edge: to the first bus whose id its output names.
    std::vector<std::size_t> edge(buses.size(), none);
    std::vector<std::size_t> in_count(buses.size(), 0);
    std::unordered_map<std::string_view, std::size_t> first_with_id;
    // emplace keeps the existing entry, so with duplicate ids the first bus gets the edges. The
    // keys are views of the ids in buses, which stay unchanged here.
    for (std::size_t i = 0; i < buses.size(); ++i) first_with_id.emplace(buses[i].id, i);
    for (std::size_t i = 0; i < buses.size(); ++i) {
        const auto& output = buses[i].routing.output;
        if (!output) continue;
        const auto found = first_with_id.find(*output);
        // An output that matches no bus id cannot be part of a loop and gets no edge.
        if (found == first_with_id.end()) continue;
        edge[i] = found->second;
        ++in_count[found->second];
    }
    std::vector<std::size_t> ready;
    for (std::size_t i = 0; i < buses.size(); ++i)
        if (in_count[i] == 0) ready.push_back(i);
    std::vector<bool> placed(buses.size(), false);
    while (!ready.empty()) {
        const std::size_t b = ready.back();
        ready.pop_back();
        placed[b] = true;
        if (edge[b] != none && --in_count[edge[b]] == 0) ready.push_back(edge[b]);
    }
    // A bus that merely feeds a loop has been placed by now, and with one output per bus a loop
    // has no way out. The bus named is therefore on the loop itself, the first in arrangement
    // order.
    for (std::size_t i = 0; i < buses.size(); ++i)
        if (!placed[i]) return base::fail(base::fill("{} feeds itself through its output", buses[i].name));
    return {};
}

// The pointers refer into the project and last only as long as its lists are unchanged. A plugin
// used several times appears once per use.
std::vector<const PluginRef*> plugin_refs(const Project& project) {
    std::vector<const PluginRef*> out;
    for (const TrackSetup& s : project.tracks) {
        effect_plugins(s.effects, out);
        source_plugin(s.source, out);
    }
    for (const AudioTrack& t : project.arrangement.audio_tracks) effect_plugins(t.effects, out);
    for (const Bus& b : project.arrangement.buses) effect_plugins(b.effects, out);
    effect_plugins(project.arrangement.master.effects, out);
    for (const MidiTrack& t : project.arrangement.midi_tracks) {
        effect_plugins(t.effects, out);
        source_plugin(t.source, out);
    }
    return out;
}

std::vector<std::string> referenced_files(const Project& project) {
    std::vector<std::string> out;
    for (const TrackSetup& s : project.tracks) source_files(s.source, out);
    for (const MidiTrack& t : project.arrangement.midi_tracks) source_files(t.source, out);
    std::sort(out.begin(), out.end());
    // unique removes only neighbouring repeats, so the sort has to come first.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace ortle::project
