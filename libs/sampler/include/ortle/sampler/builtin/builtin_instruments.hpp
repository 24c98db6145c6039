#pragma once
// The five built-in instruments a track of source "instrument" plays: the electric piano and the
// four tape instruments, their list with parameter tables, and the factory that builds one by id.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "ortle/audio/player/instrument.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/sources/sound_source.hpp"
#include "ortle/sampler/instrument/param_spec.hpp"

namespace ortle::sampler {

struct BuiltinInstrument {
    std::string_view id;
    std::string_view name;
    std::span<const InstrumentParamSpec> params;
    std::string_view folder;  // under "tape" in the asset folder; empty for the electric piano
};

// "epiano", "tape-strings", "tape-cello", "tape-flute", "tape-brass": in this order.
std::span<const BuiltinInstrument> builtin_instrument_list();

// The folder the tape instruments read "tape/<folder>" from: the one sampler_assets_ready
// recorded, else the "resources" folder beside the running program (or "../share/tunvale" from
// it); none when neither exists. Read at every call.
std::optional<std::filesystem::path> builtin_asset_folder();

// The instrument of that exact id with the settings at the rate, its tapes read under
// builtin_asset_folder(): `no built-in instrument "{id}"` for any other id, "{display name}:
// {loader's sentence}" when a tape set cannot be loaded. "epiano" reads nothing.
base::Result<std::unique_ptr<audio::Instrument>> make_builtin_instrument(std::string_view id,
                                                                        const project::SettingsMap& settings,
                                                                        std::uint32_t sample_rate);

// The same with the asset folder given; with none, a tape instrument's folder "tape/<folder>" is
// missing and nothing is read.
base::Result<std::unique_ptr<audio::Instrument>> make_builtin_instrument_in(
    const std::optional<std::filesystem::path>& assets, std::string_view id, const project::SettingsMap& settings,
    std::uint32_t sample_rate);

}  // namespace ortle::sampler
