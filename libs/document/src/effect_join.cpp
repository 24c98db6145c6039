/*
 * Decides whether a change continues the last run: same chain, and within a time limit that
 * depends on whether the run already holds the name.
 */
#include "ortle/document/effect_join.hpp"

#include <algorithm>

namespace ortle::document {

bool joins_last_effect_change(std::chrono::steady_clock::time_point now, const ChainRef& chain,
                              std::string_view name, const LastParamEdit& last) {
    if (chain != last.chain) return false;
    // A last edit stamped later than now counts as no time elapsed.
    const auto elapsed = last.at > now ? std::chrono::steady_clock::duration::zero() : now - last.at;
    const bool named = std::find(last.params.begin(), last.params.end(), name) != last.params.end();
    return elapsed <= (named ? kJoinSameName : kJoinOtherName);
}

}  // namespace ortle::document
