/*
 * Offers a fixed list of built-in instruments and creates one by its id. The electric piano is
 * made from settings alone, while the tape instruments are loaded from a subfolder of the asset
 * folder. That folder is the recorded one if there is one, otherwise one found from the program's
 * own location. Failures to load come back as error results that name the instrument.
 */
#include "ortle/sampler/builtin/builtin_instruments.hpp"

#include <array>
#include <cerrno>
#include <string>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/sampler/epiano/epiano.hpp"
#include "ortle/sampler/instrument/assets.hpp"
#include "ortle/sampler/tape/tape_instrument.hpp"

namespace ortle::sampler {

namespace {

namespace fs = std::filesystem;

// Built on first use and kept until the program ends, so the span handed out by
// builtin_instrument_list stays valid. An empty last field marks an instrument without tapes.
const std::array<BuiltinInstrument, 5>& list() {
    static const std::array<BuiltinInstrument, 5> kList = {{
        {"epiano", "Electric Piano", epiano_param_specs(), ""},
        {"tape-strings", "Tape Strings", tape_param_specs(), "strings"},
        {"tape-cello", "Tape Cello", tape_param_specs(), "cello"},
        {"tape-flute", "Tape Flute", tape_param_specs(), "flute"},
        {"tape-brass", "Tape Brass", tape_param_specs(), "brass"},
    }};
    return kList;
}

// The shipped resources of a program run from the build tree ("resources" beside it) or
// installed ("../share/tunvale"); the source tree is never read.
std::optional<fs::path> program_resources() {
    std::error_code ec;
    // On Linux this link points to the running executable, so the result does not depend on the
    // working folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    // For /opt/x/bin/app it tries /opt/x/bin/resources first, then the folder under /opt/x/share;
    // the first that exists wins.
    for (const fs::path& folder : {exe.parent_path() / "resources", exe.parent_path().parent_path() / "share" / "tunvale"})
        if (fs::is_directory(folder, ec)) return folder;
    return std::nullopt;
}

}  // namespace

std::span<const BuiltinInstrument> builtin_instrument_list() { return list(); }

std::optional<fs::path> builtin_asset_folder() {
    // A recorded folder wins without a check that it exists; a wrong one shows up later as a load
    // error.
    if (auto recorded = sampler_assets_folder()) return recorded;
    return program_resources();
}

base::Result<std::unique_ptr<audio::Instrument>> make_builtin_instrument(std::string_view id,
                                                                        const project::SettingsMap& settings,
                                                                        std::uint32_t sample_rate) {
    // Answered before the asset folder is looked up, so the piano works without any shipped files.
    if (id == "epiano") return std::unique_ptr<audio::Instrument>(new_epiano(settings, sample_rate));
    return make_builtin_instrument_in(builtin_asset_folder(), id, settings, sample_rate);
}

base::Result<std::unique_ptr<audio::Instrument>> make_builtin_instrument_in(const std::optional<fs::path>& assets,
                                                                           std::string_view id,
                                                                           const project::SettingsMap& settings,
                                                                           std::uint32_t sample_rate) {
    if (id == "epiano") return std::unique_ptr<audio::Instrument>(new_epiano(settings, sample_rate));
    for (const BuiltinInstrument& entry : list()) {
        // Entries without a folder are handled above and must not reach the tape loader.
        if (entry.folder.empty() || entry.id != id) continue;
        // The path is built even without assets, since the error message below shows it.
        const fs::path folder = assets.value_or(fs::path()) / "tape" / entry.folder;
        // Without an asset folder nothing is read (a relative path would follow the working folder).
        if (!assets)
            return base::fail(base::fill("{}: the tapes in {} are missing ({})", entry.name, folder.string(),
                                         base::os_error_text(ENOENT)));
        auto tape = load_tape_instrument(folder, settings, sample_rate);
        // The loader's error gets the display name in front, so the user can tell which instrument
        // failed.
        if (!tape) return base::fail(base::fill("{}: {}", entry.name, tape.error()));
        return std::unique_ptr<audio::Instrument>(std::move(*tape));
    }
    return base::fail(base::fill("no built-in instrument \"{}\"", std::string(id)));
}

}  // namespace ortle::sampler
