/*
 * Lists the third part of the table, again required arguments only, from lists and patches to the
 * Hub's operation.
 */
#include "args/known_arguments_parts.hpp"

namespace ortle::desktop::known_args {

using namespace project;

namespace {

// The key params has two types here: addin_run reads a map keeping any JSON value under a text
// key, while amp_tone, compressor_curve and eq_response read CurveParams. A command's handler
// reads with the same type, so a type changed here must change there too.
constexpr KnownArgument kPart[] = {
    {"collab_describe", "changes", required<std::vector<json::Value>>},
    {"insert_polyrhythm", "parts", required<std::vector<PolyrhythmPart>>},
    {"insert_polymeter", "meters", required<std::vector<PolymeterMeter>>},
    {"transport_track_mix", "mix", required<MixArgs>},
    {"update_bus", "patch", required<BusPatch>},
    {"transport_settings", "settings", required<SettingsPatch>},
    {"set_audio_setup", "setup", required<AudioSetupJson>},
    {"set_routing_cell", "patch", required<CellPatch>},
    {"set_routing", "routing", required<Routing>},
    {"update_track_group", "patch", required<GroupPatch>},
    {"set_track_mix", "change", required<MixChange>},
    {"addin_run", "params", required<AddinParams>},
    {"amp_tone", "params", required<CurveParams>},
    {"compressor_curve", "params", required<CurveParams>},
    {"eq_response", "params", required<CurveParams>},
    // The Hub's generic operation.
    {"hub_call", "op", required<hub::HubOp>},
    {"theme_save", "theme", required<Theme>},
    {"hub_songs", "query", required<SongQuery>},
};

}  // namespace

std::span<const KnownArgument> part_3() { return kPart; }

}  // namespace ortle::desktop::known_args
