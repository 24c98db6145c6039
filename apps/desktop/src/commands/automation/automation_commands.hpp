#pragma once
// The automation commands: the twelve that set or remove one point on a tab-track, MIDI,
// audio, bus, send or master lane, the replacement of stretches of lanes by live-written
// points, and the holds of mixer controls in the engine while automation is written live.
//
// The point commands hand their lane to the document's one pair (ortle/document/lane_points.hpp).
// The point and range commands are mixer edits (document/mixer_edit.hpp) answering the
// document view: tab lanes change the set-ups in place (no unique ids, no routing checks), the
// MIDI, audio, bus and master lanes change a working copy of the arrangement (unique ids, no
// routing checks), the send lanes and the ranges take the full frame. Each changing command
// makes its own undo step; the engine push follows every success. The holds never touch the
// document: they are resolved under Docs, which is released before Audio is taken.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "audio/param_pushes.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/effect_info.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/automation/lane_writes.hpp"
#include "ortle/project/payloads/automation_payloads.hpp"

namespace ortle::desktop {

class Audio;

inline constexpr std::string_view kTooManyHolds = "Too many automation lanes are being written at once.";

using OptText = std::optional<std::string>;

base::Result<DocumentView> set_automation_point(Docs& docs, std::uint64_t track, std::uint32_t space,
                                                const std::string& effect, const std::string& param, float value,
                                                bool ramp, std::optional<std::uint32_t> from);
base::Result<DocumentView> remove_automation_point(Docs& docs, std::uint64_t track, std::uint32_t space,
                                                   const std::string& effect, const std::string& param);
base::Result<DocumentView> set_midi_automation_point(Docs& docs, const std::string& track, std::uint32_t space,
                                                     const std::string& effect, const std::string& param, float value,
                                                     bool ramp, std::optional<std::uint32_t> from);
base::Result<DocumentView> remove_midi_automation_point(Docs& docs, const std::string& track, std::uint32_t space,
                                                        const std::string& effect, const std::string& param);
// Without `effect` the track's gain and pan lanes; with it (even "mix") an effect's lane.
base::Result<DocumentView> set_audio_automation_point(Docs& docs, const std::string& track, double at,
                                                      const std::string& param, float value, bool ramp,
                                                      std::optional<double> from, const OptText& effect);
base::Result<DocumentView> remove_audio_automation_point(Docs& docs, const std::string& track, double at,
                                                         const std::string& param, const OptText& effect);
base::Result<DocumentView> set_bus_automation_point(Docs& docs, const std::string& bus, double at,
                                                    const std::string& effect, const std::string& param, float value,
                                                    bool ramp, std::optional<double> from);
base::Result<DocumentView> remove_bus_automation_point(Docs& docs, const std::string& bus, double at,
                                                       const std::string& effect, const std::string& param);
base::Result<DocumentView> set_master_automation_point(Docs& docs, double at, const std::string& effect,
                                                       const std::string& param, float value, bool ramp,
                                                       std::optional<double> from);
base::Result<DocumentView> remove_master_automation_point(Docs& docs, double at, const std::string& effect,
                                                          const std::string& param);
base::Result<DocumentView> set_send_automation_point(Docs& docs, const std::string& track, const std::string& bus,
                                                     double at, float value, bool ramp, std::optional<double> from);
base::Result<DocumentView> remove_send_automation_point(Docs& docs, const std::string& track, const std::string& bus,
                                                        double at);

// All edits in one mixer edit with the full frame, or none.
base::Result<DocumentView> replace_automation_ranges(Docs& docs, const std::vector<project::RangeEdit>& edits);

// The engine's slot, mode and value of one hold: the target first (its refusals), then the mode.
base::Result<ResolvedHold> resolve_hold(const project::Arrangement& arrangement,
                                        const std::vector<project::TrackSetup>& setups, const project::HoldSpec& spec);
// Resolves every hold under Docs, then hands them to the engine's table (all released first
// when `clear`); kTooManyHolds when the table refused one, the others staying stored.
base::Result<void> set_automation_holds(Docs& docs, Audio& audio, const std::vector<project::HoldSpec>& holds,
                                        bool clear);

// The fourteen commands above.
void register_automation_commands(CommandSet& commands);

}  // namespace ortle::desktop
