#pragma once
// Writing one automation point and removing points, on every kind of lane: tab-track set-ups
// and MIDI tracks (positions in spaces), audio tracks' fader and effect lanes, buses, the master
// and sends (positions in seconds). Values are clamped into their lane's range and only a value
// that is not finite is refused; a lane keeps one point per position (equal spaces, or times
// less than 1e-6 s apart), and a point written with `from` (its old position) also takes the
// lane's point there away. Every list stays in ascending order of position, a new point after
// the points of other lanes at its position. A refusal is one sentence and changes nothing:
// every check comes before the first change.
//
// The value of an effect lane is checked by the caller's `EffectValueCheck` (the effect
// catalogue lives with the program); the mixer lanes ("mix") use the range tables of
// automation.hpp. Nothing here locks or reaches the engine.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/automation/automation.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::project {

inline constexpr std::string_view kAutomationNotNumbers = "Automation values must be numbers.";
inline constexpr std::string_view kBeforeSongStart = "That position is before the start of the song.";
inline constexpr std::string_view kPastTrackEnd = "That position is past the end of the track.";
inline constexpr std::string_view kPastSongEnd = "That position is past the end of the song.";
inline constexpr std::string_view kEffectNotOnTrack = "That effect isn't on this track.";

// Two times are one position when they differ by less than this (seconds).
inline constexpr double kSamePositionTolerance = 1e-6;

// The value an effect lane stores for the effect's parameter, or the refusal.
using EffectValueCheck = std::function<base::Result<float>(const EffectSpec&, std::string_view param, float value)>;

// ---- point lists (never refuse; the points left keep their order)

// Stable sorts by position: spaces as unsigned numbers, times in the total order of doubles.
void sort_by_position(std::vector<AutomationPoint>& points);
void sort_by_position(std::vector<BusAutomationPoint>& points);
void sort_by_position(std::vector<AudioAutomationPoint>& points);

// The points of that effect and param (of that param) less than 1e-6 s from `at`, removed.
void remove_timed_point(std::vector<BusAutomationPoint>& points, double at, std::string_view effect,
                        std::string_view param);
void remove_audio_point(std::vector<AudioAutomationPoint>& points, double at, std::string_view param);
// Every point of a send less than 1e-6 s from `at`, and from `from` when given.
void clear_send_point_at(std::vector<AudioAutomationPoint>& points, double at, std::optional<double> from);

// The lane's points whose position p has from − 1e-6 ≤ p ≤ to + 1e-6, removed.
void clear_space_points_in_range(std::vector<AutomationPoint>& points, std::string_view effect,
                                 std::string_view param, double from, double to);
void clear_timed_points_in_range(std::vector<BusAutomationPoint>& points, std::string_view effect,
                                 std::string_view param, double from, double to);
void clear_audio_points_in_range(std::vector<AudioAutomationPoint>& points, std::string_view param, double from,
                                 double to);
void clear_send_points_in_range(std::vector<AudioAutomationPoint>& points, double from, double to);

// The points of the new point's effect and param less than 1e-6 s from its time, or from
// `from`, removed; the point appended; the list stably sorted by time.
void upsert_automation_point(std::vector<BusAutomationPoint>& points, BusAutomationPoint point,
                             std::optional<double> from);
// The points of the lane at `space` and at `from` (exactly), removed; the point appended; the
// list stably sorted by space.
void upsert_space_point(std::vector<AutomationPoint>& points, AutomationPoint point,
                        std::optional<std::uint32_t> from);

// ---- value and position checks

// The value a tab or MIDI lane stores: clamped to 0–127 for "mix" ("volume", "pan"), else
// the effect's check. Refuses, in order, a value that is not finite, another "mix" param
// (`The mixer has no "{}" to automate (volume or pan).`) and an effect not in the chain.
base::Result<float> write_song_automation(std::span<const EffectSpec> effects, std::string_view effect,
                                          std::string_view param, float value, const EffectValueCheck& check);

// The mixer lanes of a bus or the master: the range table, the owner's phrase ("A bus") and
// its parameter list ("gain or pan").
struct LaneOwner {
    std::optional<ParamRange> (*range)(std::string_view);
    std::string_view phrase;
    std::string_view params;
};
inline constexpr LaneOwner kBusLanes{audio_param_range, "A bus", "gain or pan"};
inline constexpr LaneOwner kMasterLanes{master_param_range, "The master", "gain"};

// The value a bus or master lane stores; refuses a value that is not finite, another "mix"
// param (`{owner} has no "{}" to automate ({params}).`) and an effect not in the chain
// ("That effect isn't on a bus.", "… on the master.").
base::Result<float> check_lane_value(std::span<const EffectSpec> effects, std::string_view effect,
                                     std::string_view param, float value, const LaneOwner& owner,
                                     const EffectValueCheck& check);

// kBeforeSongStart for a time that is not finite or is below 0.
base::Result<void> check_time_position(double at);

// The limit of a tab lane's spaces: the song track's space count at the set-up's index, 1
// when the song has no track there or its count is 0.
std::uint32_t tab_space_limit(std::span<const std::uint32_t> track_space_counts, std::size_t index);

// "No track {}." for a tab track by its position (the sentence counts from 1).
std::string no_tab_track(std::uint64_t index);

// ---- the writers of one point

// A tab lane's point, checked: the value (write_song_automation), then the space below the
// track's limit (kPastTrackEnd).
base::Result<AutomationPoint> tab_lane_point(const TrackSetup& setup, std::uint32_t space_limit, std::uint32_t space,
                                             std::string_view effect, std::string_view param, float value, bool ramp,
                                             const EffectValueCheck& check);

// "No MIDI track {}.", the value, then the space below the song's count (0 counting as 1).
base::Result<void> write_midi_automation(Arrangement& arrangement, std::string_view track, std::uint32_t space,
                                         std::string_view effect, std::string_view param, float value, bool ramp,
                                         std::optional<std::uint32_t> from, std::uint32_t song_space_count,
                                         const EffectValueCheck& check);
// Every point of the MIDI track's lane at exactly that space removed; refuses only a missing track.
base::Result<void> remove_midi_automation(Arrangement& arrangement, std::string_view track, std::uint32_t space,
                                          std::string_view effect, std::string_view param);

// The position, "No bus {}.", then the value (check_lane_value with kBusLanes).
base::Result<void> write_bus_automation(Arrangement& arrangement, std::string_view bus, double at,
                                        std::string_view effect, std::string_view param, float value, bool ramp,
                                        std::optional<double> from, const EffectValueCheck& check);
base::Result<void> remove_bus_automation(Arrangement& arrangement, std::string_view bus, double at,
                                         std::string_view effect, std::string_view param);
// The position, then the value (check_lane_value with kMasterLanes).
base::Result<void> write_master_automation(Arrangement& arrangement, double at, std::string_view effect,
                                           std::string_view param, float value, bool ramp,
                                           std::optional<double> from, const EffectValueCheck& check);

// The send of the track (a tab-track set-up, then an audio track, then a MIDI track, by id) to
// the bus: "No track {}." or "{} has no send to {}.". No send is made.
base::Result<BusSend*> find_send(std::vector<TrackSetup>& setups, Arrangement& arrangement, std::string_view track,
                                 std::string_view bus);
// The position, a value that is not finite, then the send; the level is clamped to −60–12 dB.
base::Result<void> write_send_automation(std::vector<TrackSetup>& setups, Arrangement& arrangement,
                                         std::string_view track, std::string_view bus, double at, float value,
                                         bool ramp, std::optional<double> from);
base::Result<void> remove_send_automation(std::vector<TrackSetup>& setups, Arrangement& arrangement,
                                          std::string_view track, std::string_view bus, double at);

// An audio track's fader point: refuses, in order, a param without a range (`An audio track
// has no "{}" to automate (gain or pan).`), a value that is not finite, the position and
// "No audio track {}.".
base::Result<void> insert_audio_automation_point(Arrangement& arrangement, std::string_view track,
                                                 std::string_view param, double at, float value, bool ramp,
                                                 std::optional<double> from);
// An audio track's effect point: the position, the value, "No audio track {}.", an effect
// not in the chain, then the effect's check; written with upsert_automation_point.
base::Result<void> write_audio_automation(Arrangement& arrangement, std::string_view track, double at,
                                          std::string_view effect, std::string_view param, float value, bool ramp,
                                          std::optional<double> from, const EffectValueCheck& check);
// The track's fader points of `param` at `at` (no effect) or its effect points (effect given).
base::Result<void> remove_audio_automation(Arrangement& arrangement, std::string_view track, double at,
                                           std::string_view param, const std::optional<std::string>& effect);

// ---- the point checks the single writers and the range writer share (no list changes)

base::Result<AutomationPoint> midi_lane_point(const MidiTrack& track, std::uint32_t space, std::string_view effect,
                                              std::string_view param, float value, bool ramp,
                                              std::uint32_t song_space_count, const EffectValueCheck& check);
base::Result<BusAutomationPoint> bus_lane_point(const EffectChain& effects, const LaneOwner& owner, double at,
                                                std::string_view effect, std::string_view param, float value,
                                                bool ramp, const EffectValueCheck& check);
// The position, the value, an effect not in the audio track's chain, then the effect's check.
base::Result<BusAutomationPoint> audio_effect_point(const AudioTrack& track, double at, std::string_view effect,
                                                    std::string_view param, float value, bool ramp,
                                                    const EffectValueCheck& check);
base::Result<AudioAutomationPoint> audio_mixer_point(std::string_view param, double at, float value, bool ramp);
base::Result<AudioAutomationPoint> send_point(double at, float value, bool ramp);

AudioTrack* find_audio_track(Arrangement& arrangement, std::string_view id);
MidiTrack* find_midi_track(Arrangement& arrangement, std::string_view id);
Bus* find_bus(Arrangement& arrangement, std::string_view id);
std::string no_audio_track(std::string_view id);
std::string no_midi_track(std::string_view id);
std::string no_bus(std::string_view id);

}  // namespace ortle::project
