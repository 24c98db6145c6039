#include "lv2host/lv2_bundle.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "lv2host/lv2_vocabulary.hpp"

#include "ortle/base/try.hpp"

namespace ortle::plughost {

namespace fs = std::filesystem;

namespace {

// The features the host gives a plug-in and a user interface.
constexpr std::array<std::string_view, 8> kPluginFeatures{
    "http://lv2plug.in/ns/ext/urid#map",
    "http://lv2plug.in/ns/ext/urid#unmap",
    "http://lv2plug.in/ns/ext/options#options",
    "http://lv2plug.in/ns/ext/worker#schedule",
    "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength",
    lv2::isLive,
    lv2::hardRTCapable,
    lv2::inPlaceBroken,
};
constexpr std::array<std::string_view, 9> kUiFeatures{
    "http://lv2plug.in/ns/ext/urid#map",
    "http://lv2plug.in/ns/ext/urid#unmap",
    "http://lv2plug.in/ns/ext/options#options",
    "http://lv2plug.in/ns/ext/instance-access",
    "http://lv2plug.in/ns/ext/data-access",
    lv2::ui_parent,
    lv2::ui_resize,
    lv2::ui_noUserResize,
    lv2::ui_idleInterface,
};

template <std::size_t N>
std::vector<std::string> missing_features(const TurtleGraph& graph, std::string_view node,
                                          const std::array<std::string_view, N>& provided) {
    std::vector<std::string> out;
    for (std::string& feature : objects_of(graph, node, lv2::requiredFeature))
        if (std::find(provided.begin(), provided.end(), feature) == provided.end()) out.push_back(std::move(feature));
    return out;
}

// Reads the rdfs:seeAlso files of `node` that are local files and exist as regular files.
base::Result<void> read_see_also(TurtleGraph& graph, std::string_view node) {
    for (const std::string& object : objects_of(graph, node, lv2::rdfs_seeAlso)) {
        const auto path = file_iri_to_path(object);
        if (!path) continue;
        std::error_code ec;
        if (!fs::is_regular_file(*path, ec)) continue;
        ORTLE_TRY(read_turtle_file(graph, *path));
    }
    return {};
}

std::optional<fs::path> first_file_object(const TurtleGraph& graph, std::string_view node, std::string_view predicate) {
    for (const std::string& object : objects_of(graph, node, predicate))
        if (auto path = file_iri_to_path(object)) return path;
    return std::nullopt;
}

std::optional<fs::path> ui_binary(const TurtleGraph& graph, std::string_view ui) {
    if (auto binary = first_file_object(graph, ui, lv2::ui_binary)) return binary;
    return first_file_object(graph, ui, lv2::binary);
}

// The first X11 interface with a shared-object binary; this system has no other kind of editor.
std::optional<Lv2UiDescription> select_ui(const TurtleGraph& graph, std::string_view plugin) {
    for (const std::string& ui : objects_of(graph, plugin, lv2::ui_ui)) {
        if (!has_type(graph, ui, lv2::ui_X11UI)) continue;
        const auto binary = ui_binary(graph, ui);
        if (!binary || binary->extension().native() != ".so") continue;
        return Lv2UiDescription{ui, *binary, missing_features(graph, ui, kUiFeatures)};
    }
    return std::nullopt;
}

// Shortest text that reads back as the same value, without exponent; whole numbers without ".0".
std::string version_number(double value) {
    std::array<char, 512> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

std::string version_of(const TurtleGraph& graph, std::string_view plugin) {
    const auto minor = number_of(graph, plugin, lv2::minorVersion);
    if (!minor) return {};
    const auto micro = number_of(graph, plugin, lv2::microVersion);
    return micro ? version_number(*minor) + "." + version_number(*micro) : version_number(*minor);
}

// The first maintainer or developer node of `node` with a foaf:name gives it, else a maintainer
// written as a plain literal.
std::optional<std::string> person_of(const TurtleGraph& graph, std::string_view node) {
    for (std::string_view predicate : {lv2::doap_maintainer, lv2::doap_developer})
        for (const std::string& person : objects_of(graph, node, predicate))
            if (auto name = first_literal(graph, person, lv2::foaf_name)) return name;
    return first_literal(graph, node, lv2::doap_maintainer);
}

// A plug-in that names no maintainer or developer of its own takes its project's (lv2:project),
// as many collections describe their author once for all their plug-ins.
std::string vendor_of(const TurtleGraph& graph, std::string_view plugin) {
    if (auto own = person_of(graph, plugin)) return *own;
    for (const std::string& project : objects_of(graph, plugin, lv2::project))
        if (auto name = person_of(graph, project)) return *name;
    return {};
}

// The bundle's presets, gathered once for all its plug-ins: every subject typed pset:Preset in
// reading order and the plug-ins it applies to. A bundle may declare its presets in the manifest
// and label them only in their own files: those files are read (each once, into one graph of
// their own) for the labels the manifest lacks, when a plug-in asks for that preset. The first
// label of a subject counts, as in the manifest; a file that fails to read gives no labels.
class BundlePresets {
public:
    explicit BundlePresets(const TurtleGraph& graph) : graph_(graph) {
        for (const TurtleTriple& t : graph.triples)
            if (!t.object.literal && t.predicate == lv2::rdf_type && t.object.text == lv2::pset_Preset)
                typed_.push_back(t.subject);
        described_.resize(typed_.size());
        for (std::size_t i = 0; i < typed_.size(); ++i)
            for (const std::string& plugin : objects_of(graph, typed_[i], lv2::appliesTo)) {
                std::vector<std::size_t>& list = applying_[plugin];
                if (list.empty() || list.back() != i) list.push_back(i);
            }
    }

    std::vector<Lv2PresetDescription> of(const std::string& plugin) {
        std::vector<Lv2PresetDescription> out;
        const auto found = applying_.find(plugin);
        if (found == applying_.end()) return out;
        for (const std::size_t i : found->second) {
            if (!out.empty() && out.back().uri == typed_[i]) continue;
            out.push_back(describe(i));
        }
        return out;
    }

private:
    const Lv2PresetDescription& describe(std::size_t i) {
        if (described_[i]) return *described_[i];
        const std::string& preset = typed_[i];
        Lv2PresetDescription described{preset, {}, {}};
        for (const std::string& file : objects_of(graph_, preset, lv2::rdfs_seeAlso))
            if (auto path = file_iri_to_path(file)) described.files.push_back(std::move(*path));
        std::optional<std::string> label = first_literal(graph_, preset, lv2::rdfs_label);
        if (!label) label = label_from_files(described);
        described.label = label.value_or(preset);
        described_[i] = std::move(described);
        return *described_[i];
    }

    std::optional<std::string> label_from_files(const Lv2PresetDescription& preset) {
        for (const fs::path& file : preset.files) {
            const std::size_t before = files_.triples.size();
            std::error_code ec;
            if (fs::is_regular_file(file, ec)) (void)read_turtle_file(files_, file);
            for (std::size_t i = before; i < files_.triples.size(); ++i) {
                const TurtleTriple& t = files_.triples[i];
                if (t.object.literal && t.predicate == lv2::rdfs_label) file_labels_.try_emplace(t.subject, t.object.text);
            }
            if (const auto found = file_labels_.find(preset.uri); found != file_labels_.end()) return found->second;
        }
        return std::nullopt;
    }

    const TurtleGraph& graph_;
    std::vector<std::string> typed_;
    std::unordered_map<std::string, std::vector<std::size_t>> applying_;
    std::vector<std::optional<Lv2PresetDescription>> described_;
    TurtleGraph files_;
    std::unordered_map<std::string, std::string> file_labels_;
};

// The description of one plug-in; none when it has no usable binary, a sentence when its port
// numbers are damaged.
base::Result<std::optional<Lv2PluginDescription>> describe_plugin(const TurtleGraph& graph, const std::string& plugin,
                                                                  const fs::path& bundle, BundlePresets& presets) {
    Lv2PluginDescription d;
    const auto binary = first_file_object(graph, plugin, lv2::binary);
    if (!binary) return std::optional<Lv2PluginDescription>{};
    d.uri = plugin;
    d.binary = *binary;
    d.bundle = bundle;
    d.name = first_literal(graph, plugin, lv2::doap_name)
                 .value_or(first_literal(graph, plugin, lv2::rdfs_label).value_or(plugin));
    d.vendor = vendor_of(graph, plugin);
    d.version = version_of(graph, plugin);
    d.instrument = has_type(graph, plugin, lv2::InstrumentPlugin);
    d.missing_features = missing_features(graph, plugin, kPluginFeatures);
    for (const std::string& port : objects_of(graph, plugin, lv2::port))
        if (auto described = describe_port(graph, port)) d.ports.push_back(std::move(*described));
    std::stable_sort(d.ports.begin(), d.ports.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    for (std::size_t i = 0; i < d.ports.size(); ++i)
        if (d.ports[i].index != i)
            return base::fail(fmt::format("{}'s description is damaged (its port numbers don't run 0 to {}).", d.name,
                                          d.ports.size() - 1));
    for (const std::string& property : objects_of(graph, plugin, lv2::patch_writable)) {
        const auto position = static_cast<std::uint32_t>(d.writable_parameters.size());
        if (auto described = describe_parameter(graph, property, position))
            d.writable_parameters.push_back(std::move(*described));
    }
    d.ui = select_ui(graph, plugin);
    d.presets = presets.of(plugin);
    return std::optional<Lv2PluginDescription>{std::move(d)};
}

}  // namespace

base::Result<std::vector<Lv2PluginDescription>> read_lv2_bundle(const fs::path& bundle) {
    TurtleGraph graph;
    ORTLE_TRY(read_turtle_file(graph, bundle / "manifest.ttl"));
    const std::vector<std::string> plugins = subjects_of_type(graph, lv2::Plugin);
    for (const std::string& plugin : plugins)
        ORTLE_TRY(read_see_also(graph, plugin));
    for (const std::string& ui : subjects_of_type(graph, lv2::ui_X11UI))
        ORTLE_TRY(read_see_also(graph, ui));
    BundlePresets presets(graph);
    std::vector<Lv2PluginDescription> out;
    for (const std::string& plugin : plugins) {
        ORTLE_TAKE(described, describe_plugin(graph, plugin, bundle, presets));
        if (described) out.push_back(std::move(*described));
    }
    return out;
}

}  // namespace ortle::plughost
