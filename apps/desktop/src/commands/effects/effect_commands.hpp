#pragma once
// The effect catalogue and curve commands: the built-in and MIDI effect catalogues, the factory
// rigs' names and the curves the equaliser, amp and compressor editors draw. All synchronous;
// none takes a managed state, and none fails once its arguments read.

#include "dispatch/answer.hpp"
#include "dispatch/commands.hpp"
#include "ortle/project/payloads/curve_params.hpp"

namespace ortle::desktop {

// The bodies: each answer's JSON text.
AnswerText effect_catalog_answer();
AnswerText midi_effect_catalog_answer();
AnswerText rig_names_answer();
AnswerText eq_response_answer(const project::CurveParams& params);
AnswerText amp_tone_answer(const project::CurveParams& params);
AnswerText compressor_curve_answer(const project::CurveParams& params);

// effect_catalog, midi_effect_catalog, rig_names, amp_tone, compressor_curve, eq_response.
void register_effect_commands(CommandSet& commands);

}  // namespace ortle::desktop
