#pragma once
// The instrument commands: the built-in instruments, the user's sampled instruments
// (analyze_take, build_instrument, list_instruments), sample import and the zone parameters.

#include <span>

#include "dispatch/answer.hpp"
#include "dispatch/commands.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/sampler/instrument/param_spec.hpp"

namespace ortle::desktop {

// [{"id", "label", "min", "max", "default", "unit"}…], the single-precision numbers widened to
// double.
void write_param_specs(json::CompactWriter& w, std::span<const sampler::InstrumentParamSpec> specs);

// [{"kind", "name", "params": [{"default", "id", "label", "max", "min", "unit"}…]}…] in list
// order, each object's keys in byte order (the list is a value tree); the tables'
// single-precision numbers widened to double (0.45 as 0.44999998807907104).
AnswerText builtin_instruments_answer();

// builtin_instruments, analyze_take, build_instrument, list_instruments (synchronous),
// import_sample (asynchronous), sample_instrument_params.
void register_instrument_commands(CommandSet& commands);

}  // namespace ortle::desktop
