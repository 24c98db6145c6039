#pragma once
// What the parts of the known-argument table share: the headers of every argument type it names,
// and the two ways an argument is taken. The table is split over several files only so that its
// codec instantiations compile side by side.

#include "args/known_arguments.hpp"

#include <cstdint>
#include <vector>

#include "args/argument_records.hpp"
#include "args/chain_ref.hpp"
#include "args/key_maps.hpp"
#include "ortle/hub/op/hub_op.hpp"
#include "args/theme.hpp"
#include "export/export_job.hpp"
#include "ortle/project/midi/midi_events.hpp"
#include "ortle/project/midi/midi_track.hpp"
#include "ortle/project/midi/notes_as_tab.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/payloads/automation_payloads.hpp"
#include "ortle/project/payloads/curve_params.hpp"
#include "ortle/project/payloads/lane_ref.hpp"
#include "ortle/project/payloads/note_tool.hpp"
#include "ortle/project/payloads/play_along_chart.hpp"
#include "ortle/project/payloads/practice_payloads.hpp"
#include "ortle/project/payloads/track_patches.hpp"
#include "ortle/project/session/session_payloads.hpp"
#include "ortle/project/sharing/share_info.hpp"
#include "ortle/project/sources/sound_source.hpp"

namespace ortle::desktop::known_args {

template <class T, class C = json::Codec<T>>
std::optional<std::string> required(const args::ArgItem& item) {
    auto r = args::take_required<T, C>(item);
    if (r) return std::nullopt;
    return std::move(r).error();
}

template <class T, class C = json::Codec<T>>
std::optional<std::string> optional(const args::ArgItem& item) {
    auto r = args::take_optional<T, C>(item);
    if (r) return std::nullopt;
    return std::move(r).error();
}

// The parts of the table, in its order.
std::span<const KnownArgument> part_1();
std::span<const KnownArgument> part_2();
std::span<const KnownArgument> part_3();
std::span<const KnownArgument> part_4();

}  // namespace ortle::desktop::known_args
