/*
 * Sets up cue mixes: buses of kind Cue that play to their own hardware pair and are fed by a send
 * from each track. add_cue_bus builds the bus and its sends, and the level edits reach a send
 * through ensure_cue_send, which creates it if it is missing. Levels are held as 32-bit floats in
 * dB.
 */
#include "ortle/project/mixing/cue_edits.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "ortle/base/debug.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/project/mixing/bus_edits.hpp"
#include "ortle/project/mixing/routing_edits.hpp"

namespace ortle::project {

namespace {

// Matches hardware_output_pair, which accepts numbers below 8.
constexpr std::uint16_t kLastPair = 7;
constexpr float kMaxCueDb = 12.0f;
constexpr double kMaxMoreMeDb = 40.0;

// The level as a 32-bit float; a number beyond its range is an infinity of its sign.
float narrowed(double x) {
    // Converting a double outside float's range is undefined in C++, so such values are caught
    // before the cast. NaN fails both comparisons and stays NaN.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (x > kMax) return std::numeric_limits<float>::infinity();
    if (x < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

BusSend cue_send(std::string_view cue) {
    BusSend send;
    send.bus = std::string(cue);
    send.level_db = 0;
    // Taken before the fader, so moving the track's fader in the main mix does not change the cue
    // level.
    send.pre_fader = true;
    return send;
}

// The reference points into routing.sends and holds only until that vector next changes.
BusSend& first_send_to(Routing& routing, std::string_view cue) {
    for (BusSend& s : routing.sends)
        if (s.bus == cue) return s;
    routing.sends.push_back(cue_send(cue));
    return routing.sends.back();
}

// Every track's routing with its id: tab-track set-ups, then audio tracks, then MIDI tracks.
template <class F>
void each_track_routing(Arrangement& a, std::vector<TrackSetup>& setups, F&& f) {
    for (TrackSetup& s : setups) f(s.id, s.routing);
    for (AudioTrack& t : a.audio_tracks) f(t.id, t.routing);
    for (MidiTrack& t : a.midi_tracks) f(t.id, t.routing);
}

}  // namespace

base::Result<std::string> add_cue_bus(Arrangement& a, std::vector<TrackSetup>& setups, std::string_view name,
                                      std::uint16_t pair) {
    // Pair 0 is outputs 1–2, so a cue can use 1 to 7.
    if (pair == 0 || pair > kLastPair)
        return base::fail(std::string("Choose an output pair other than 1–2 (that's the main mix)."));
    std::string used(base::trim_white_space(name));
    if (used.empty()) {
        // Counted before the new bus is added: with two cues present the name is "Cue 3".
        const auto cues = std::count_if(a.buses.begin(), a.buses.end(), [](const Bus& b) { return b.kind == BusKind::Cue; });
        used = base::fill("Cue {}", cues + 1);
    }
    std::string id = new_bus(a, used, BusKind::Cue);
    // new_bus may have added a lane for the bus; a cue bus is not given one.
    std::erase_if(a.lanes, [&](const Lane& l) { return lane_kind(l) == LaneKind::Bus && lane_id(l) == id; });
    a.buses.back().routing.output = base::fill("hw:{}", pair);
    each_track_routing(a, setups, [&](const std::string&, Routing& routing) {
        if (std::none_of(routing.sends.begin(), routing.sends.end(), [&](const BusSend& s) { return s.bus == id; }))
            routing.sends.push_back(cue_send(id));
    });
    return id;
}

base::Result<BusSend*> ensure_cue_send(Arrangement& a, std::vector<TrackSetup>& setups, std::string_view cue,
                                       std::string_view source) {
    if (std::none_of(a.buses.begin(), a.buses.end(), [&](const Bus& b) { return b.id == cue && b.kind == BusKind::Cue; }))
        return base::fail(base::fill("No cue mix {}.", cue));
    Routing* routing = track_routing(a, setups, source);
    if (!routing) return base::fail(core::no_track_sentence(source));
    return &first_send_to(*routing, cue);
}

base::Result<void> set_cue_level(Arrangement& a, std::vector<TrackSetup>& setups, std::string_view cue,
                                 std::string_view source, std::optional<double> level_db, std::optional<bool> mute) {
    std::optional<float> level;
    if (level_db) {
        level = narrowed(*level_db);
        // Written as a negated comparison so that NaN is refused too; −∞ passes. The check comes
        // before ensure_cue_send, so a refused level does not leave a new send behind.
        if (!(*level <= kMaxCueDb))
            return base::fail(base::fill("Cue levels go up to +12 dB (not {}).", base::display_f32(*level)));
    }
    ORTLE_TAKE(send, ensure_cue_send(a, setups, cue, source));
    if (level) send->level_db = *level;
    if (mute) send->mute = *mute;
    return {};
}

// Brings one track forward by lowering the others: an amount of 6 puts the source at 0 dB and the
// other tracks at −6, replacing their earlier cue levels. An amount of 50 is held to 40.
base::Result<void> cue_more_me(Arrangement& a, std::vector<TrackSetup>& setups, std::string_view cue,
                               std::string_view source, double amount_db) {
    std::vector<std::string> ids;
    each_track_routing(a, setups, [&](const std::string& id, Routing&) { ids.push_back(id); });
    // An unknown source is refused before any send is created or changed.
    if (std::find(ids.begin(), ids.end(), source) == ids.end()) return base::fail(core::no_track_sentence(source));
    const float amount = static_cast<float>(std::clamp(amount_db, 0.0, kMaxMoreMeDb));
    for (const std::string& id : ids) {
        ORTLE_TAKE(send, ensure_cue_send(a, setups, cue, id));
        // With an amount of 0, plain negation would give −0, while the subtraction gives +0.
        send->level_db = id == source ? 0.0f : 0.0f - amount;  // never −0
    }
    return {};
}

}  // namespace ortle::project
