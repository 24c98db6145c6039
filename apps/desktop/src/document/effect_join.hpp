#pragma once
// Whether a change of an effect parameter joins the undo step of the last one instead of
// starting a new step. The callers check the rest first: the effect's bypass state is
// unchanged, the document is not at its saved revision, an undo step exists, a record exists
// and its change is the document's.

#include <chrono>
#include <cstddef>
#include <string_view>

#include "document/record.hpp"

namespace ortle::desktop {

// The longest pause after which a change joins: 500 ms for a parameter the step has already
// changed, 100 ms for any other parameter of the same effect.
inline constexpr std::chrono::nanoseconds kJoinSameParam{500'000'000};
inline constexpr std::chrono::nanoseconds kJoinOtherParam{100'000'000};

// True when the new change of `param` on the effect at `slot` of `chain`, made at `now` (a
// reading of the monotonic clock), joins `last`: same slot, same chain (tab tracks by
// position, audio and MIDI tracks by id, the master), and at most the limit since `last.at`
// (none when `last.at` is later than `now`). A change exactly at the limit joins.
bool joins_last_effect_change(std::chrono::steady_clock::time_point now, std::size_t slot, const EffectOwner& chain,
                              std::string_view param, const LastParamEdit& last);

}  // namespace ortle::desktop
