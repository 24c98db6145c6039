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
    must_add(commands, "effect_catalog", make_handler([] { return effect_catalog_answer(); }));
    must_add(commands, "midi_effect_catalog", make_handler([] { return midi_effect_catalog_answer(); }));
    must_add(commands, "rig_names", make_handler([] { return rig_names_answer(); }));
    must_add(commands, "amp_tone",
             make_handler([](project::CurveParams params) { return amp_tone_answer(params); },
                          arg<project::CurveParams>("params")));
    must_add(commands, "compressor_curve",
             make_handler([](project::CurveParams params) { return compressor_curve_answer(params); },
                          arg<project::CurveParams>("params")));
    must_add(commands, "eq_response",
             make_handler([](project::CurveParams params) { return eq_response_answer(params); },
                          arg<project::CurveParams>("params")));
}

}  // namespace ortle::desktop
