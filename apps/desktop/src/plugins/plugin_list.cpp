/*
 * Turns the scan's entries into the sorted list for the front end, testing each class against the
 * built-in plug-ins first and the shipped sets second. Both tests reduce the class's path to its
 * components below their own folder, so a class elsewhere is left unmarked. Until the final copy,
 * the work is done on small candidates that point into the state and the marks, so neither may
 * change meanwhile; for the state, the caller's lock sees to that.
 */
#include "plugins/plugin_list.hpp"

#include <algorithm>
#include <utility>

#include "answers/orders.hpp"
#include "ortle/base/text.hpp"
#include "ortle/plughost/scan/scan_folders.hpp"

namespace ortle::desktop {

namespace {

// The "/"-components of `path` below `folder`, when `folder`'s components begin them.
std::optional<std::vector<std::string_view>> components_below(const std::filesystem::path& folder,
                                                              std::string_view path) {
    // Kept in a variable because the components are views into it. The returned ones view `path`
    // instead and last only as long as its text.
    const std::string folder_text = folder.string();
    const auto outer = plughost::path_components(folder_text);
    auto inner = plughost::path_components(path);
    // Whole components are compared, so "/a/bc" is not below "/a/b". The size test has to come
    // first, as std::equal reads as many items from `inner` as `outer` holds. A path equal to the
    // folder gives an empty list, not none.
    if (inner.size() < outer.size() || !std::equal(outer.begin(), outer.end(), inner.begin())) return std::nullopt;
    inner.erase(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(outer.size()));
    return inner;
}

// For the listed file "Foo.vst3/", the path "Foo.vst3/x.so" matches by the first test on the last
// line, with the slash trimmed. The path "Foo.vst3" matches by the second, which needs `file` with
// its slash still on.
bool file_matches(std::string_view file, std::string_view relative) {
    if (file == relative) return true;
    std::string_view folder = file;
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    const auto starts_with_then_slash = [](std::string_view text, std::string_view head) {
        // The strict size test keeps text[head.size()] in range, and the slash test stops "ab/c"
        // from matching "a".
        return text.size() > head.size() && text.substr(0, head.size()) == head && text[head.size()] == '/';
    };
    return starts_with_then_slash(relative, folder) || starts_with_then_slash(file, relative);
}

}  // namespace

std::optional<BuiltinFound> builtin_entry_for(const BuiltinMarks& marks, std::string_view path, std::string_view name) {
    const auto below = components_below(marks.folder, path);
    // The folder itself has no component below it, and front() on an empty list is undefined.
    if (!below || below->empty()) return std::nullopt;
    const std::string_view first = below->front();
    for (std::size_t i = 0; i < marks.plugins.size(); ++i) {
        const BuiltinMark& p = marks.plugins[i];
        // Only the first component counts, so a class file deep inside a bundle folder still finds
        // its bundle. The result points into `marks` and is good only while that lives.
        if (p.name == name && !p.bundle.empty() && base::equal_ignoring_ascii_case(p.bundle, first))
            return BuiltinFound{i, &p};
    }
    return std::nullopt;
}

const BundledMark* bundled_entry_for(const BundledMarks& marks, std::string_view path, std::string_view name) {
    const auto below = components_below(marks.folder, path);
    if (!below) return nullptr;
    std::string relative;
    for (const std::string_view part : *below) {
        if (!relative.empty()) relative += '/';
        relative += part;
    }
    for (const BundledMark& set : marks.sets) {
        const bool provides = set.plugins.empty()
                                  ? set.name == name
                                  : std::find(set.plugins.begin(), set.plugins.end(), name) != set.plugins.end();
        if (!provides) continue;
        // A set that provides the name but holds no matching file does not end the search; a later
        // set may still match.
        for (const std::string& file : set.files)
            if (file_matches(file, relative)) return &set;
    }
    return nullptr;
}

PluginList build_plugin_list(const PluginsData& state, const std::vector<std::filesystem::path>& standard_folders,
                             const std::optional<BundledMarks>& bundled, const std::optional<BuiltinMarks>& builtin) {
    // The candidates are sorted as references and copied once, in their sorted order.
    struct Candidate {
        const PluginInfo* info;
        // Set only for built-in plug-ins, where it is the position in the marks.
        std::optional<std::size_t> rank;
        const std::string* builtin = nullptr;
        const std::string* included = nullptr;
    };
    std::size_t count = 0;
    for (const FileEntry& file : state.entries) count += file.plugins.size();
    std::vector<Candidate> candidates;
    candidates.reserve(count);
    for (const FileEntry& file : state.entries) {
        for (const PluginInfo& info : file.plugins) {
            Candidate c{&info, std::nullopt};
            // A built-in match rules out the shipped sets, so an entry carries at most one of the
            // two marks. The id's address stays good after `found` is gone, because it lies in the
            // marks.
            if (const auto found = builtin ? builtin_entry_for(*builtin, info.path, info.name) : std::nullopt) {
                c.builtin = &found->plugin->id;
                c.rank = found->position;
            } else if (const BundledMark* set = bundled ? bundled_entry_for(*bundled, info.path, info.name) : nullptr) {
                c.included = &set->id;
            }
            candidates.push_back(c);
        }
    }
    // Names and vendors are handed over by reference to avoid copies. With ranks 1 and 0 and two
    // unranked classes "beta" and "Alpha", the order becomes rank 0, rank 1, "Alpha", "beta".
    sort_plugin_list(
        candidates, [](const Candidate& c) { return c.rank; }, [](const Candidate& c) -> const std::string& { return c.info->name; },
        [](const Candidate& c) -> const std::string& { return c.info->vendor; });

    PluginList list;
    list.plugins.reserve(candidates.size());
    for (const Candidate& c : candidates) {
        const PluginInfo& i = *c.info;
        // The values fill PluginListEntry by position. The first seven are all strings, so a
        // changed field order there would still build and put texts under the wrong keys.
        list.plugins.push_back({i.format, i.path, i.cid, i.name, i.vendor, i.version, i.kind, i.categories,
                                c.included ? std::optional<std::string>(*c.included) : std::nullopt,
                                c.builtin ? std::optional<std::string>(*c.builtin) : std::nullopt});
    }
    // The skipped files keep their cache order; the sort above touches only the classes.
    for (const FileEntry& file : state.entries)
        if (file.error) list.skipped.push_back({file.path, *file.error});
    for (const auto& folder : standard_folders) list.folders.push_back({folder.string(), true});
    for (const std::string& folder : state.folders) list.folders.push_back({folder, false});
    list.scanning = state.scanning;
    return list;
}

std::vector<std::filesystem::path> standard_plugin_folders(const Environment& env) {
    // The folder search reads variables only through this function, so a different Environment
    // changes what it sees without touching the process's own variables.
    return plughost::plugin_folders([&env](std::string_view name) { return env.get(name); });
}

std::string serialize_plugin_list(const PluginList& list) { return json::write_compact(list); }

}  // namespace ortle::desktop
