// The tab-track effect commands name the track by position: the adapter reads the set-up there and
// hands the document's operation the chain reference of its id.

#include <cmath>

#include "app/document_names.hpp"
#include "commands/mixer/effect_chain_commands.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/effect_changes.hpp"
#include "ortle/project/effects/chain_edits.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kNoSuchEffect = "No such effect.";

// The chain of the tab track at `track`; "No such effect." past the tab tracks. Only read: no
// stamp is taken, as the edit that follows takes the stamp guard of its own.
base::Result<ChainRef> tab_chain_or_no_effect(Docs& docs, std::uint64_t track) {
    return read_open_document(docs, [&](const OpenDocument& d) -> base::Result<ChainRef> {
        if (track >= d.project.tracks.size()) return base::fail(std::string(kNoSuchEffect));
        return ChainRef(TabChain{d.project.tracks[static_cast<std::size_t>(track)].id});
    });
}

}  // namespace

base::Result<void> set_effect_param(Docs& docs, std::uint64_t track, std::uint64_t slot, const std::string& param,
                                    float value) {
    if (!std::isfinite(value)) return base::fail(std::string(project::kEffectSettingsNotNumbers));
    ORTLE_TAKE(chain, tab_chain_or_no_effect(docs, track));
    return document::set_effect_param(docs, chain, slot, param, value);
}

base::Result<void> set_effect_bypass(Docs& docs, std::uint64_t track, std::uint64_t slot, bool bypass) {
    ORTLE_TAKE(chain, tab_chain_or_no_effect(docs, track));
    return document::set_effect_bypass(docs, chain, slot, bypass);
}

}  // namespace ortle::desktop
