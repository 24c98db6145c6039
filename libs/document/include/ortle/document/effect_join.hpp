#pragma once
// Whether a change of an effect parameter joins the undo step of the last one instead of
// starting a new step. The callers check the rest first: the effect's bypass state is
// unchanged, the document is not at its saved revision, an undo step exists, a record exists
// and its change is the document's.

#include <chrono>
#include <string_view>

#include "ortle/document/record.hpp"

namespace ortle::document {

// The longest pause after which a change joins: 500 ms for a name the step already holds,
// 100 ms for another change of the same chain.
inline constexpr std::chrono::nanoseconds kJoinSameName{500'000'000};
inline constexpr std::chrono::nanoseconds kJoinOtherName{100'000'000};

// True when the new change named `name` on `chain`, made at `now` (a reading of the monotonic
// clock), joins `last`: the same chain (tab tracks by set-up id, audio and MIDI tracks and buses
// by id, the master), and at most the limit since `last.at` (none when `last.at` is later than `now`). A
// change exactly at the limit joins. The name is the edited effect's id, or on a MIDI track's
// chain the parameter's name; `last.params` holds the names of the step's changes so far, and
// `last.slot` (the slot of its first change) plays no part.
bool joins_last_effect_change(std::chrono::steady_clock::time_point now, const ChainRef& chain,
                              std::string_view name, const LastParamEdit& last);

}  // namespace ortle::document
