/*
 * Binds synchronous commands to the effect catalogue, the factory rigs and the curve functions.
 * The handlers are thin lambdas that take no managed state, so a curve handler works from nothing
 * but the parameters sent with the call.
 */
#include "commands/effects/effect_commands.hpp"

#include "dispatch/handler.hpp"
#include "effects/effect_catalog.hpp"
#include "effects/effect_curves.hpp"
#include "effects/factory_rigs.hpp"

namespace ortle::desktop {

std::vector<std::string> rig_names() {
    std::vector<std::string> names;
    // Each name is moved out of its rig, so the loop relies on factory_rigs() handing over a list
    // of its own at each call; a shared table would lose its names here.
    for (FactoryRig& rig : factory_rigs()) names.push_back(std::move(rig.name));
    return names;
}

void register_effect_commands(CommandSet& commands) {
    declare(commands, {"effect_catalog", Sync, Family::Effects, Plain},
            make_handler([] { return builtin_effect_catalog(); }));
    declare(commands, {"midi_effect_catalog", Sync, Family::Effects, Plain},
            make_handler([] { return builtin_midi_effect_catalog(); }));
    declare(commands, {"rig_names", Sync, Family::Effects, Plain},
            make_handler([] { return rig_names(); }));
    // The three curve commands read one argument under the key "params", with the same type for
    // each.
    declare(commands, {"amp_tone", Sync, Family::Effects, Plain},
            make_handler([](project::CurveParams params) { return amp_tone(params); },
                         arg<project::CurveParams>("params")));
    declare(commands, {"compressor_curve", Sync, Family::Effects, Plain},
            make_handler([](project::CurveParams params) { return compressor_curve(params); },
                         arg<project::CurveParams>("params")));
    declare(commands, {"eq_response", Sync, Family::Effects, Plain},
            make_handler([](project::CurveParams params) { return eq_response(params); },
                         arg<project::CurveParams>("params")));
}

}  // namespace ortle::desktop
