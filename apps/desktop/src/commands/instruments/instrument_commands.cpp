#include "commands/instruments/instrument_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/instruments/sample_import.hpp"
#include "commands/instruments/user_instruments.hpp"
#include "dispatch/handler.hpp"
#include "ortle/sampler/builtin/builtin_instruments.hpp"

namespace ortle::desktop {

namespace {

// One descriptor member by its key.
void write_param_member(json::CompactWriter& w, const sampler::InstrumentParamSpec& p, std::string_view key) {
    w.key(key);
    if (key == "id") w.string(p.id);
    else if (key == "label") w.string(p.label);
    else if (key == "min") w.f64(static_cast<double>(p.min));
    else if (key == "max") w.f64(static_cast<double>(p.max));
    else if (key == "default") w.f64(static_cast<double>(p.default_value));
    else w.string(p.unit);
}

void write_param_specs_in(json::CompactWriter& w, std::span<const sampler::InstrumentParamSpec> specs,
                          std::span<const std::string_view> keys) {
    w.begin_array();
    for (const sampler::InstrumentParamSpec& p : specs) {
        w.begin_object();
        for (const std::string_view key : keys) write_param_member(w, p, key);
        w.end_object();
    }
    w.end_array();
}

constexpr std::string_view kTableOrder[] = {"id", "label", "min", "max", "default", "unit"};
// The built-in instruments' descriptors are made as JSON maps, which keep their keys sorted.
constexpr std::string_view kSortedOrder[] = {"default", "id", "label", "max", "min", "unit"};

}  // namespace

void write_param_specs(json::CompactWriter& w, std::span<const sampler::InstrumentParamSpec> specs) {
    write_param_specs_in(w, specs, kTableOrder);
}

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
        write_param_specs_in(w, entry.params, kSortedOrder);
        w.end_object();
    }
    w.end_array();
    return {std::move(out)};
}

void register_instrument_commands(CommandSet& commands) {
    using Text = std::string;
    using Layers = std::optional<std::uint64_t>;
    must_add(commands, "builtin_instruments", make_handler([] { return builtin_instruments_answer(); }));
    must_add(commands, "analyze_take",
             make_handler([](Text path, Layers layers) { return analyze_take(path, layers); }, arg<Text>("path"),
                          opt<std::uint64_t, json::Usize>("layers")));
    must_add(commands, "build_instrument",
             make_handler(
                 [](App& app, Text name, std::vector<TakeSpec> takes, Layers layers) -> base::Result<InstrumentInfo> {
                     auto folder = instruments_folder(app);
                     if (!folder) return base::fail(std::move(folder).error());
                     return build_instrument(*folder, name, takes, layers);
                 },
                 app_handle(), arg<Text>("name"), arg<std::vector<TakeSpec>>("takes"),
                 opt<std::uint64_t, json::Usize>("layers")));
    must_add(commands, "list_instruments",
             make_handler(
                 [](App& app) -> base::Result<std::vector<InstrumentInfo>> {
                     auto folder = instruments_folder(app);
                     if (!folder) return base::fail(std::move(folder).error());
                     return list_instruments(*folder);
                 },
                 app_handle()));
    must_add(commands, "import_sample",
             make_handler([](Docs& docs, Text path) { return import_sample(docs, path); }, state<Docs>("docs"),
                          arg<Text>("path")));
    must_add(commands, "sample_instrument_params", make_handler([] { return sample_instrument_params_answer(); }));
}

}  // namespace ortle::desktop
