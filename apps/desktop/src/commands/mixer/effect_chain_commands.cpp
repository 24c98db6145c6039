/*
 * Replaces whole effect chains and registers the effect commands. A handler gets its state and
 * decoded arguments, names a chain by position, id or as the master, and hands the change to the
 * document's operation for that chain. Commands declared View pass their result through
 * view_answer; the Plain ones return the operation's result as it is and carry WritesProject,
 * since they change the project without answering a view.
 */
#include "commands/mixer/effect_chain_commands.hpp"

#include <utility>

#include "app/document_names.hpp"
#include "audio/effect_build.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/effect_changes.hpp"
#include "ortle/document/effect_transfer.hpp"
#include "ortle/document/replace_chain.hpp"
#include "ortle/json/record/codec.hpp"

namespace ortle::desktop {

// The position is resolved to a chain reference first, and a failed look-up returns from
// ORTLE_TAKE with nothing replaced. The test build is passed in as a function, so replace_chain
// decides when it runs.
base::Result<DocumentView> set_track_effects(Docs& docs, std::uint64_t track, project::EffectChain effects) {
    ORTLE_TAKE(chain, tab_chain_at(docs, track));
    return replace_chain(docs, chain, std::move(effects), test_build_effects);
}

base::Result<DocumentView> set_master_effects(Docs& docs, project::EffectChain effects) {
    // The master chain needs no look-up, so there is no position that could be refused here.
    return replace_chain(docs, MasterChain{}, std::move(effects), test_build_effects);
}

void register_effect_chain_commands(CommandSet& commands) {
    using Text = std::string;
    using Index = json::Usize;
    // The descriptors after the lambda stand in the order of its parameters: the managed Docs
    // first, then the named arguments. The position is read through json::Usize and arrives as a
    // 64-bit integer.
    declare(commands, {"set_track_effects", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, std::uint64_t track, project::EffectChain effects) {
                    return view_answer(set_track_effects(docs, track, std::move(effects)));
                },
                state<Docs>("docs"), arg<std::uint64_t, Index>("track"),
                arg<project::EffectChain>("effects")));
    declare(commands, {"set_master_effects", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, project::EffectChain effects) {
                    return view_answer(set_master_effects(docs, std::move(effects)));
                },
                state<Docs>("docs"), arg<project::EffectChain>("effects")));
    // The unqualified call is this namespace's own set_effect_param, which turns the track
    // position into a chain. The audio-track and master versions below call the one in document
    // instead, with the chain already named.
    declare(commands, {"set_effect_param", Async, Family::Tracks, Plain, WritesProject},
            make_handler([](Docs& docs, std::uint64_t track, std::uint64_t slot, Text param,
                            float value) { return set_effect_param(docs, track, slot, param, value); },
                         state<Docs>("docs"), arg<std::uint64_t, Index>("track"),
                         arg<std::uint64_t, Index>("slot"), arg<Text>("param"), arg<float>("value")));
    declare(commands, {"set_effect_bypass", Async, Family::Tracks, Plain, WritesProject},
            make_handler([](Docs& docs, std::uint64_t track, std::uint64_t slot,
                            bool bypass) { return set_effect_bypass(docs, track, slot, bypass); },
                         state<Docs>("docs"), arg<std::uint64_t, Index>("track"),
                         arg<std::uint64_t, Index>("slot"), arg<bool>("bypass")));
    // Here track is the text id of an audio track, not a position, and goes into AudioChain as
    // given.
    declare(commands, {"set_audio_effect_param", Async, Family::Tracks, Plain, WritesProject},
            make_handler([](Docs& docs, Text track, std::uint64_t slot, Text param,
                            float value) { return document::set_effect_param(docs, AudioChain{track}, slot, param, value); },
                         state<Docs>("docs"), arg<Text>("track"), arg<std::uint64_t, Index>("slot"),
                         arg<Text>("param"), arg<float>("value")));
    declare(commands, {"set_audio_effect_bypass", Async, Family::Tracks, Plain, WritesProject},
            make_handler([](Docs& docs, Text track, std::uint64_t slot,
                            bool bypass) { return document::set_effect_bypass(docs, AudioChain{track}, slot, bypass); },
                         state<Docs>("docs"), arg<Text>("track"), arg<std::uint64_t, Index>("slot"),
                         arg<bool>("bypass")));
    // With a single master chain, the slot alone says which effect is meant.
    declare(commands, {"set_master_effect_param", Async, Family::Tracks, Plain, WritesProject},
            make_handler([](Docs& docs, std::uint64_t slot, Text param,
                            float value) { return document::set_effect_param(docs, MasterChain{}, slot, param, value); },
                         state<Docs>("docs"), arg<std::uint64_t, Index>("slot"), arg<Text>("param"),
                         arg<float>("value")));
    declare(commands, {"transfer_effect", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, ChainRef from, std::uint64_t slot, std::optional<ChainRef> to,
                   std::optional<std::uint64_t> at, std::optional<bool> copy) {
                    // A missing copy counts as false, so leaving it out and sending false ask for
                    // the same thing. The destination and the position are passed on still
                    // optional, which leaves their absence for transfer_effect to interpret.
                    return view_answer(document::transfer_effect(docs, from, slot, to, at, copy.value_or(false)));
                },
                state<Docs>("docs"), arg<ChainRef>("from"), arg<std::uint64_t, Index>("slot"),
                opt<ChainRef>("to"), opt<std::uint64_t, Index>("at"), opt<bool>("copy")));
}

}  // namespace ortle::desktop
