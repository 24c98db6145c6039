#include "commands/instruments/instrument_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/instruments/sample_import.hpp"
#include "commands/instruments/user_instruments.hpp"
#include "dispatch/handler.hpp"
#include "ortle/sampler/builtin/builtin_instruments.hpp"

namespace ortle::desktop {

void write_param_specs(json::CompactWriter& w, std::span<const sampler::InstrumentParamSpec> specs) {
    w.begin_array();
    for (const sampler::InstrumentParamSpec& p : specs) {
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
}

AnswerText builtin_instruments_answer() {
    // Built as a value tree: every object's keys come out in byte order (each parameter as
    // default, id, label, max, min, unit), and a number that is not finite as null.
    json::Array list;
    for (const sampler::BuiltinInstrument& entry : sampler::builtin_instrument_list()) {
        json::Array params;
        params.reserve(entry.params.size());
        for (const sampler::InstrumentParamSpec& p : entry.params)
            params.emplace_back(json::Object{{"id", json::Value(p.id)},
                                             {"label", json::Value(p.label)},
                                             {"min", json::Value(static_cast<double>(p.min))},
                                             {"max", json::Value(static_cast<double>(p.max))},
                                             {"default", json::Value(static_cast<double>(p.default_value))},
                                             {"unit", json::Value(p.unit)}});
        list.emplace_back(json::Object{{"kind", json::Value(entry.id)},
                                       {"name", json::Value(entry.name)},
                                       {"params", json::Value(std::move(params))}});
    }
    return {json::write_compact(json::Value(std::move(list)))};
}

void register_instrument_commands(CommandSet& commands) {
    using Text = std::string;
    using Layers = std::optional<std::uint64_t>;
    declare(commands, {"builtin_instruments", Sync, Family::Analysis, Plain},
            make_handler([] { return builtin_instruments_answer(); }));
    declare(commands, {"analyze_take", Sync, Family::Analysis, Plain},
            make_handler([](Text path, Layers layers) { return analyze_take(path, layers); },
                         arg<Text>("path"), opt<std::uint64_t, json::Usize>("layers")));
    declare(commands, {"build_instrument", Sync, Family::Analysis, Plain},
            make_handler(
                [](App& app, Text name, std::vector<TakeSpec> takes,
                   Layers layers) -> base::Result<InstrumentInfo> {
                    auto folder = instruments_folder(app);
                    if (!folder)
                        return base::fail(std::move(folder).error());
                    return build_instrument(*folder, name, takes, layers);
                },
                app_handle(), arg<Text>("name"), arg<std::vector<TakeSpec>>("takes"),
                opt<std::uint64_t, json::Usize>("layers")));
    declare(commands, {"list_instruments", Sync, Family::Analysis, Plain},
            make_handler(
                [](App& app) -> base::Result<std::vector<InstrumentInfo>> {
                    auto folder = instruments_folder(app);
                    if (!folder)
                        return base::fail(std::move(folder).error());
                    return list_instruments(*folder);
                },
                app_handle()));
    declare(commands, {"import_sample", Async, Family::Analysis, Plain},
            make_handler([](Docs& docs, Text path) { return import_sample(docs, path); }, state<Docs>("docs"),
                         arg<Text>("path")));
    declare(commands, {"sample_instrument_params", Sync, Family::Analysis, Plain},
            make_handler([] { return sample_instrument_params_answer(); }));
}

}  // namespace ortle::desktop
