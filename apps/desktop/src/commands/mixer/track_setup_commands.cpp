/*
 * Changes a track's name, colour, sound source and capo, and sets a track's instrument input, both
 * as mixer edits. A setup change that brings a new source is tried on the audio engine with a copy
 * of the project, and the edit is refused when the engine reports failures. An instrument input is
 * applied first and the resulting routing is checked afterwards, within the same edit.
 */
#include <utility>

#include "app/capo.hpp"
#include "app/document_names.hpp"
#include "commands/mixer/mixer_commands.hpp"
#include "ortle/audio/graph/routing_builder.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/document/slot_keys.hpp"
#include "ortle/project/effects/received_keys.hpp"
#include "ortle/project/mixing/bus_edits.hpp"
#include "ortle/project/mixing/instrument_input.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kCapoRange = "A capo goes from fret 1 to 24 (0 = none).";

// Whether the engine can set up the track's new source: the sources of a candidate project sent
// to it; when some track fails, the document's own sources are sent again and the failure lines,
// joined by spaces, refuse the change.
base::Result<void> engine_takes_source(OpenDocument& d, DocumentEngine& engine, std::size_t track,
                                       const project::SoundSource& source) {
    // The trial works on a copy, so the open document keeps its present source while the engine is
    // asked.
    project::Project candidate = d.project;
    candidate.tracks[track].source = source;
    // This must follow the source assignment, so that the keys are assigned with the new source in
    // place.
    assign_slot_keys(candidate);
    std::vector<std::string> warnings;
    const std::vector<std::string> failed =
        engine.audio().push_sound_sources(resolve_track_sources(d, candidate, engine, warnings));
    if (failed.empty()) return {};
    (void)engine.audio().push_sound_sources(resolve_track_sources(d, engine, warnings));
    std::string joined;
    for (const std::string& line : failed) joined += (joined.empty() ? "" : " ") + line;
    return base::fail(std::move(joined));
}

}  // namespace

base::Result<DocumentView> set_track_setup(Docs& docs, std::uint64_t track, const project::TrackSetupPatch& given) {
    project::TrackSetupPatch patch = given;
    // Done on the local copy before either lambda uses it, so the source tried on the engine is
    // the same one the edit stores.
    if (patch.source) project::clear_unusable_state_key(*patch.source);
    // The order matters: the index is tested before engine_takes_source uses it, and the engine
    // comes last, so a bad track or capo is refused without a push.
    const auto check = [&](OpenDocument& d) -> base::Result<void> {
        if (track >= d.project.tracks.size()) return base::fail(core::no_track_sentence(track));
        if (patch.capo && *patch.capo > kMaxCapo) return base::fail(std::string(kCapoRange));
        if (patch.source) return engine_takes_source(d, docs.engine(), static_cast<std::size_t>(track), *patch.source);
        return {};
    };
    return mixer_edit(
        docs, kTrackSetupFrame,
        [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
            // Relies on check having accepted the index, and on the setups standing in the same
            // order as the project's tracks.
            project::TrackSetup& setup = parts.setups[static_cast<std::size_t>(track)];
            if (patch.name) {
                const std::string_view trimmed = base::trim_white_space(*patch.name);
                // A name of nothing but white space clears the stored name instead of saving an
                // empty one; " Lead " is stored as "Lead".
                if (trimmed.empty()) setup.name.reset();
                else setup.name = std::string(trimmed);
            }
            project::apply_color_patch(setup.color, patch.color);
            if (patch.source) setup.source = *patch.source;
            if (patch.capo) setup.capo = *patch.capo;
            return {};
        },
        check);
}

base::Result<DocumentView> set_instrument_input(Docs& docs, const std::string& track,
                                                const std::optional<std::string>& source) {
    return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
        ORTLE_TRY(project::apply_instrument_input(parts.arrangement, parts.setups, track, source));
        // Checked after the input is applied, because the check judges the parts as they stand
        // with the change.
        return audio::check_routing(parts.arrangement, parts.setups, std::string_view(track));
    });
}

}  // namespace ortle::desktop
