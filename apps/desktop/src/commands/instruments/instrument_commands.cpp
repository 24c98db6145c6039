/*
 * Turns the built-in instrument table into reply records and binds the instrument commands to
 * their handlers. Building and listing first get the instruments folder from instruments_folder
 * and pass it on, so an unknown data folder ends them before any take or profile is read.
 * Analysing a take needs just its path, and importing a sample works through the shared Docs
 * state.
 */
#include "commands/instruments/instrument_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/instruments/sample_import.hpp"
#include "commands/instruments/user_instruments.hpp"
#include "dispatch/handler.hpp"
#include "ortle/base/try.hpp"
#include "ortle/sampler/builtin/builtin_instruments.hpp"

namespace ortle::desktop {

InstrumentParamAnswer instrument_param_answer(const sampler::InstrumentParamSpec& p) {
    // The values are matched by position. min, max and default are all doubles, so a swapped pair
    // would compile and give wrong limits. The texts are copied into strings the answer owns.
    return InstrumentParamAnswer{std::string(p.id),
                                 std::string(p.label),
                                 static_cast<double>(p.min),
                                 static_cast<double>(p.max),
                                 static_cast<double>(p.default_value),
                                 std::string(p.unit)};
}

std::vector<BuiltinInstrumentAnswer> builtin_instruments_answer() {
    std::vector<BuiltinInstrumentAnswer> list;
    for (const sampler::BuiltinInstrument& entry : sampler::builtin_instrument_list()) {
        // The entry's id becomes the reply's kind; params starts empty and is filled below.
        BuiltinInstrumentAnswer out{std::string(entry.id), std::string(entry.name), {}};
        out.params.reserve(entry.params.size());
        for (const sampler::InstrumentParamSpec& spec : entry.params) {
            // Going through instrument_param_answer keeps the widening to double in one place for
            // both kinds of reply.
            InstrumentParamAnswer p = instrument_param_answer(spec);
            // The order differs from InstrumentParamAnswer: default comes first and max stands
            // before min. The texts are moved out of p, which is not used again.
            out.params.push_back(BuiltinParamAnswer{p.default_value, std::move(p.id), std::move(p.label), p.max, p.min,
                                                    std::move(p.unit)});
        }
        list.push_back(std::move(out));
    }
    return list;
}

void register_instrument_commands(CommandSet& commands) {
    using Text = std::string;
    using Layers = std::optional<std::uint64_t>;
    declare(commands, {"builtin_instruments", Sync, Family::Analysis, Plain},
            make_handler([] { return builtin_instruments_answer(); }));
    // Takes no app handle, as the analysis reads the take and writes nothing. An absent layers is
    // passed on as absent and gets its default in layer_count.
    declare(commands, {"analyze_take", Sync, Family::Analysis, Plain},
            make_handler([](Text path, Layers layers) { return analyze_take(path, layers); },
                         arg<Text>("path"), opt<std::uint64_t, json::Usize>("layers")));
    declare(commands, {"build_instrument", Sync, Family::Analysis, Plain},
            make_handler(
                [](App& app, Text name, std::vector<TakeSpec> takes,
                   Layers layers) -> base::Result<InstrumentInfo> {
                    // Resolved before build_instrument runs; its error leaves the lambda directly,
                    // which the spelled-out return type allows.
                    ORTLE_TAKE(folder, instruments_folder(app));
                    return build_instrument(folder, name, takes, layers);
                },
                app_handle(), arg<Text>("name"), arg<std::vector<TakeSpec>>("takes"),
                opt<std::uint64_t, json::Usize>("layers")));
    declare(commands, {"list_instruments", Sync, Family::Analysis, Plain},
            make_handler(
                [](App& app) -> base::Result<std::vector<InstrumentInfo>> {
                    // This makes the folder when it is missing, so a first listing gives an empty
                    // list and not an error.
                    ORTLE_TAKE(folder, instruments_folder(app));
                    return list_instruments(folder);
                },
                app_handle()));
    // The one Async row of this set, and the one that asks for the Docs state.
    declare(commands, {"import_sample", Async, Family::Analysis, Plain},
            make_handler([](Docs& docs, Text path) { return import_sample(docs, path); }, state<Docs>("docs"),
                         arg<Text>("path")));
    declare(commands, {"sample_instrument_params", Sync, Family::Analysis, Plain},
            make_handler([] { return sample_instrument_params_answer(); }));
}

}  // namespace ortle::desktop
