/*
 * Drops plugin state names that fail is_valid_state_name, leaving the rest of each plugin
 * reference as it was.
 */
#include "ortle/project/effects/received_keys.hpp"

#include "ortle/project/container/project_error.hpp"

namespace ortle::project {

namespace {

void clear_if_unusable(PluginRef& ref) {
    if (ref.state && !is_valid_state_name(*ref.state)) ref.state.reset();
}

}  // namespace

void clear_unusable_state_keys(std::span<EffectSpec> effects) {
    for (EffectSpec& e : effects)
        if (e.plugin) clear_if_unusable(*e.plugin);
}

void clear_unusable_state_key(SoundSource& source) {
    // A source that holds another alternative is left untouched.
    if (Plugin* p = std::get_if<Plugin>(&source)) clear_if_unusable(p->plugin);
}

}  // namespace ortle::project
