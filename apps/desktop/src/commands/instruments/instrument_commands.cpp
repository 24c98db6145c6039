#include "commands/instruments/instrument_commands.hpp"

#include "dispatch/handler.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/sampler/builtin/builtin_instruments.hpp"

namespace ortle::desktop {

AnswerText builtin_instruments_answer() {
    std::string out;
    json::CompactWriter w(out);
    w.begin_array();
    for (const sampler::BuiltinInstrument& entry : sampler::builtin_instrument_list()) {
        w.begin_object();
        w.key("kind");
        w.string(entry.id);
        w.key("name");
        w.string(entry.name);
        w.key("params");
        w.begin_array();
        for (const sampler::InstrumentParamSpec& p : entry.params) {
            w.begin_object();
            w.key("id");
            w.string(p.id);
            w.key("label");
            w.string(p.label);
            w.key("min");
            w.f64(static_cast<double>(p.min));
            w.key("max");
            w.f64(static_cast<double>(p.max));
            w.key("default");
            w.f64(static_cast<double>(p.default_value));
            w.key("unit");
            w.string(p.unit);
            w.end_object();
        }
        w.end_array();
        w.end_object();
    }
    w.end_array();
    return {std::move(out)};
}

void register_instrument_commands(CommandSet& commands) {
    must_add(commands, "builtin_instruments", make_handler([] { return builtin_instruments_answer(); }));
}

}  // namespace ortle::desktop
