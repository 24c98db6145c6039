#include "ortle/document/effect_join.hpp"

#include <algorithm>

namespace ortle::document {

namespace {

// The chain keys are compared by kind and the member that kind uses only.
bool same_chain(const EffectOwner& a, const EffectOwner& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case EffectOwner::Kind::Tab: return a.position == b.position;
        case EffectOwner::Kind::Audio:
        case EffectOwner::Kind::Midi: return a.id == b.id;
        case EffectOwner::Kind::Master: return true;
    }
    return false;
}

}  // namespace

bool joins_last_effect_change(std::chrono::steady_clock::time_point now, const EffectOwner& chain,
                              std::string_view name, const LastParamEdit& last) {
    if (!same_chain(chain, last.chain)) return false;
    const auto elapsed = last.at > now ? std::chrono::steady_clock::duration::zero() : now - last.at;
    const bool named = std::find(last.params.begin(), last.params.end(), name) != last.params.end();
    return elapsed <= (named ? kJoinSameName : kJoinOtherName);
}

}  // namespace ortle::document
