#include "commands/effects/effect_commands.hpp"

#include "dispatch/handler.hpp"
#include "effects/effect_catalog.hpp"
#include "effects/effect_curves.hpp"
#include "effects/factory_rigs.hpp"

namespace ortle::desktop {

AnswerText effect_catalog_answer() { return {effect_catalog_json(builtin_effect_catalog())}; }

AnswerText midi_effect_catalog_answer() { return {effect_catalog_json(builtin_midi_effect_catalog())}; }

AnswerText rig_names_answer() {
    std::vector<std::string> names;
    for (FactoryRig& rig : factory_rigs()) names.push_back(std::move(rig.name));
    return {json::write_compact(names)};
}

AnswerText eq_response_answer(const project::CurveParams& params) { return {curve_points_json(eq_response(params))}; }

AnswerText amp_tone_answer(const project::CurveParams& params) { return {curve_points_json(amp_tone(params))}; }

AnswerText compressor_curve_answer(const project::CurveParams& params) {
    return {curve_points_json(compressor_curve(params))};
}

void register_effect_commands(CommandSet& commands) {
    declare(commands, {"effect_catalog", Sync, Family::Effects, Plain},
            make_handler([] { return effect_catalog_answer(); }));
    declare(commands, {"midi_effect_catalog", Sync, Family::Effects, Plain},
            make_handler([] { return midi_effect_catalog_answer(); }));
    declare(commands, {"rig_names", Sync, Family::Effects, Plain},
            make_handler([] { return rig_names_answer(); }));
    declare(commands, {"amp_tone", Sync, Family::Effects, Plain},
            make_handler([](project::CurveParams params) { return amp_tone_answer(params); },
                         arg<project::CurveParams>("params")));
    declare(commands, {"compressor_curve", Sync, Family::Effects, Plain},
            make_handler([](project::CurveParams params) { return compressor_curve_answer(params); },
                         arg<project::CurveParams>("params")));
    declare(commands, {"eq_response", Sync, Family::Effects, Plain},
            make_handler([](project::CurveParams params) { return eq_response_answer(params); },
                         arg<project::CurveParams>("params")));
}

}  // namespace ortle::desktop
