#pragma once
// The instrument commands: the built-in instruments, the user's sampled instruments
// (analyze_take, build_instrument, list_instruments), sample import and the zone parameters.

#include <string>
#include <vector>

#include "dispatch/answer.hpp"
#include "dispatch/commands.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/sampler/instrument/param_spec.hpp"

namespace ortle::desktop {

// One parameter of an instrument as the replies give it, the table's single-precision numbers
// widened to double (0.45 as 0.44999998807907104).
struct InstrumentParamAnswer {
    std::string id;
    std::string label;
    double min = 0;
    double max = 0;
    double default_value = 0;
    std::string unit;
};
InstrumentParamAnswer instrument_param_answer(const sampler::InstrumentParamSpec& spec);

// Written {"id", "label", "min", "max", "default", "unit"} (sample_instrument_params).
inline auto describe_json(json::Tag<InstrumentParamAnswer>) {
    using P = InstrumentParamAnswer;
    return json::record<P>("InstrumentParam", json::field("id", &P::id), json::field("label", &P::label),
                           json::field("min", &P::min), json::field("max", &P::max),
                           json::field("default", &P::default_value), json::field("unit", &P::unit));
}

// The same parameter with its keys in byte order, as builtin_instruments has always written its
// parameters.
struct BuiltinParamAnswer {
    double default_value = 0;
    std::string id;
    std::string label;
    double max = 0;
    double min = 0;
    std::string unit;
};

inline auto describe_json(json::Tag<BuiltinParamAnswer>) {
    using B = BuiltinParamAnswer;
    return json::record<B>("BuiltinInstrumentParam", json::field("default", &B::default_value),
                           json::field("id", &B::id), json::field("label", &B::label), json::field("max", &B::max),
                           json::field("min", &B::min), json::field("unit", &B::unit));
}

// One built-in instrument: {"kind", "name", "params"}.
struct BuiltinInstrumentAnswer {
    std::string kind;
    std::string name;
    std::vector<BuiltinParamAnswer> params;
};

inline auto describe_json(json::Tag<BuiltinInstrumentAnswer>) {
    using B = BuiltinInstrumentAnswer;
    return json::record<B>("BuiltinInstrument", json::field("kind", &B::kind), json::field("name", &B::name),
                           json::field("params", &B::params));
}

// The built-in instruments in list order.
std::vector<BuiltinInstrumentAnswer> builtin_instruments_answer();

// builtin_instruments, analyze_take, build_instrument, list_instruments (synchronous),
// import_sample (asynchronous), sample_instrument_params.
void register_instrument_commands(CommandSet& commands);

}  // namespace ortle::desktop
