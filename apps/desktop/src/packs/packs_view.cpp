/*
 * Puts the pack list together by matching the built-in definitions against whatever else is known
 * about each pack. packs_view gathers the inputs: the built-in sources document, the installed
 * records and the stored state of the folder, and the caller's index if there is one. pack_items
 * then makes one entry per definition, preferring the index over the sources for descriptions and
 * falling back to the shipped set ids where there is no build to ask. The JSON readers treat a
 * missing key or a wrong type as absent, so an odd document yields fewer entries instead of an
 * error.
 */
#include "packs/packs_view.hpp"

#include <algorithm>
#include <utility>

#include "packs/builtin_documents.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::desktop {

namespace {

// Null unless the document is an object whose "plugins" is an array. The result points into the
// document and is valid only as long as that lives unchanged.
const json::Array* entries_of(const json::Value& document) {
    const auto* object = document.as_object();
    if (object == nullptr) return nullptr;
    const json::Value* plugins = object->find("plugins");
    return plugins == nullptr ? nullptr : plugins->as_array();
}

const std::string* text_of(const json::Object& entry, std::string_view key) {
    const json::Value* v = entry.find(key);
    return v == nullptr ? nullptr : v->as_string();
}

// Items that are not text are dropped and the rest keep their order: ["a", 3, "b"] gives "a" and
// "b". A missing key gives an empty list.
std::vector<std::string> texts_of(const json::Object& entry, std::string_view key) {
    std::vector<std::string> texts;
    const json::Value* v = entry.find(key);
    if (const auto* array = v == nullptr ? nullptr : v->as_array())
        for (const json::Value& item : *array)
            if (const auto* text = item.as_string()) texts.push_back(*text);
    return texts;
}

// The destination text of a copy rule: the element at `at` of a list of at least `count`.
const std::string* destination_of(const json::Value& rule, std::size_t count, std::size_t at) {
    const auto* list = rule.as_array();
    // The size check guards the index below, so `at` must be less than `count`. A longer list
    // passes; its extra elements are ignored.
    if (list == nullptr || list->size() < count) return nullptr;
    return (*list)[at].as_string();
}

std::string join(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += between;
        out += parts[i];
    }
    return out;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Without a "/" find gives npos, and substr then takes everything. "Keys/Piano/a.bin" gives
// "Keys"; a leading "/" gives an empty text. The view points into the caller's text.
std::string_view first_path_component(std::string_view text) { return text.substr(0, text.find('/')); }

SourceTable plugin_sources(const json::Value& document) {
    SourceTable table;
    const json::Array* entries = entries_of(document);
    if (entries == nullptr) return table;
    for (const json::Value& item : *entries) {
        const auto* entry = item.as_object();
        const std::string* id = entry == nullptr ? nullptr : text_of(*entry, "id");
        if (id == nullptr) continue;
        SourceRecord record;
        const std::string* name = text_of(*entry, "name");
        record.name = name != nullptr ? *name : *id;
        std::vector<std::string> folders;
        if (const json::Value* copy = entry->find("copy"); copy != nullptr && copy->as_array() != nullptr)
            for (const json::Value& pair : *copy->as_array())
                if (const std::string* to = destination_of(pair, 2, 1)) folders.emplace_back(first_path_component(*to));
        // "copy" is a list of pairs with the destination second, while "copyGlob" is itself one
        // rule of three elements with the destination last.
        if (const json::Value* glob = entry->find("copyGlob"))
            if (const std::string* to = destination_of(*glob, 3, 2)) folders.emplace_back(first_path_component(*to));
        // unique removes only neighbouring duplicates, so the sort has to come first: "b", "a",
        // "b" ends as "a", "b".
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        record.folders = std::move(folders);
        record.authors = join(texts_of(*entry, "authors"), ", ");
        const std::string* licence = text_of(*entry, "licence");
        record.licence = licence != nullptr ? *licence : std::string();
        record.plugins = texts_of(*entry, "plugins");
        // A set that names none of its plug-ins lists itself by its id.
        if (record.plugins.empty()) record.plugins.push_back(*id);
        // insert_or_assign lets the later entry win; emplace would keep the first. `id` points
        // into the document, so moving the record does not disturb the key.
        table.insert_or_assign(*id, std::move(record));
    }
    return table;
}

std::vector<std::string> shipped_set_ids(const json::Value& document) {
    std::vector<std::string> ids;
    const json::Array* entries = entries_of(document);
    if (entries == nullptr) return ids;
    for (const json::Value& item : *entries) {
        const auto* entry = item.as_object();
        const std::string* id = entry == nullptr ? nullptr : text_of(*entry, "id");
        // The mere presence of "hold" leaves the entry out, whatever its value, so "hold": false
        // does so too. A non-null id implies a non-null entry.
        if (id != nullptr && !entry->contains("hold")) ids.push_back(*id);
    }
    return ids;
}

const json::Value& builtin_plugin_sources() {
    // Parsed on the first call and kept for the life of the program, so the reference stays valid.
    // A text that does not parse leaves a default value instead of failing.
    static const json::Value document = [] {
        auto parsed = json::read_text<json::Value>(builtin_plugin_sources_text());
        return parsed ? std::move(*parsed) : json::Value();
    }();
    return document;
}

std::vector<PackEntry> pack_items(const std::vector<PackDef>& definitions, const std::vector<PackManifest>& installed,
                                  const Index* index, const SourceTable& sources,
                                  const std::vector<std::string>& shipped_ids, const PacksState& state) {
    std::vector<PackEntry> items;
    items.reserve(definitions.size());
    for (const PackDef& def : definitions) {
        PackEntry item{def.id, def.name, def.purpose};
        // Both pointers stay null without an index; `build` is also null when the index does not
        // list the pack or has no build for this platform.
        const IndexPack* listed = index != nullptr ? find_index_pack(*index, def.id) : nullptr;
        const IndexBuild* build = listed != nullptr ? find_platform_build(*listed) : nullptr;
        for (const std::string& set_id : def.sets) {
            // The id stands in for the name first, so a set that neither the index nor the sources
            // know still shows up under its id.
            PackSetEntry set{set_id, set_id, {}, {}, {}, false};
            const SourceRecord* source = nullptr;
            if (const auto it = sources.find(set_id); it != sources.end()) source = &it->second;
            const IndexSet* described = listed != nullptr ? find_index_set(*listed, set_id) : nullptr;
            // The three texts come from one origin as a group: a maker left empty in the index is
            // not filled in from the sources.
            if (described != nullptr) {
                set.name = described->name;
                set.maker = described->maker;
                set.licence = described->licence;
            } else if (source != nullptr) {
                set.name = source->name;
                set.maker = source->authors;
                set.licence = source->licence;
            }
            // The plug-in names are chosen separately from the texts above. An index description
            // without plug-ins keeps its own name and licence but takes the names from the
            // sources.
            if (described != nullptr && !described->plugins.empty())
                set.plugins = described->plugins;
            else if (source != nullptr)
                set.plugins = source->plugins;
            // The build's own set list decides when there is one. Otherwise, with no index or no
            // build for this platform, the shipped ids do.
            set.here = build != nullptr ? contains(build->sets, set_id) : contains(shipped_ids, set_id);
            item.sets.push_back(std::move(set));
        }
        // With an index only a build makes the pack available, even if some of its sets are marked
        // `here`. Without one a single such set is enough, and a pack with no sets is not
        // available.
        if (index != nullptr)
            item.available = build != nullptr;
        else
            item.available = std::any_of(item.sets.begin(), item.sets.end(), [](const PackSetEntry& s) { return s.here; });
        if (build != nullptr) {
            item.size = build->size;
            item.unpacked = build->unpacked;
            item.version = build->version;
        }
        const auto record = std::find_if(installed.begin(), installed.end(),
                                         [&](const PackManifest& m) { return m.pack == def.id; });
        if (record != installed.end()) {
            item.installed = true;
            item.installed_version = record->version;
        }
        // Versions are compared for difference, not order, so an installed "1.2" against a listed
        // "1.1" also counts as an update. `installed` must be tested first, because `record` may
        // be the end iterator.
        item.update = item.installed && build != nullptr && record->version != build->version;
        // Stays true after the pack is installed again, unlike the reply's own `reinstall` list,
        // which packs_view filters.
        item.had_before = contains(state.reinstall, def.id);
        items.push_back(std::move(item));
    }
    return items;
}

// The records and the state are read from the folder on every call, so the reply reflects what is
// on disk at that moment. `error` and `busy` are passed through untouched.
PacksStatus packs_view(const std::filesystem::path& folder, const Index* index, bool online,
                       std::optional<std::string> error, std::optional<std::string> busy) {
    const json::Value& sources_document = builtin_plugin_sources();
    const SourceTable sources = plugin_sources(sources_document);
    const std::vector<std::string> shipped_ids = shipped_set_ids(sources_document);
    // If the definitions cannot be had, the list is empty and the reply still carries the folder,
    // the flags and the stored state.
    auto definitions = builtin_pack_definitions();
    const std::vector<PackDef> defs = definitions ? std::move(*definitions) : std::vector<PackDef>{};
    const std::vector<PackManifest> installed = installed_packs(folder, defs);
    const PacksState state = read_packs_state(folder);

    PacksStatus status;
    status.platform = std::string(kPackPlatform);
    status.folder = base::decode_utf8_lossy(folder.string());
    status.online = online;
    if (index != nullptr) status.listed = index->published;
    status.error = std::move(error);
    status.packs = pack_items(defs, installed, index, sources, shipped_ids, state);
    // Packs installed by now are left out of the offer, while the stored state is not changed:
    // with "a" and "b" stored and "a" installed, the reply names only "b".
    for (const std::string& id : state.reinstall) {
        const bool now_installed = std::any_of(installed.begin(), installed.end(),
                                               [&](const PackManifest& m) { return m.pack == id; });
        if (!now_installed) status.reinstall.push_back(id);
    }
    status.reinstall_dismissed = state.reinstall_dismissed;
    status.moved = state.moved;
    status.busy = std::move(busy);
    return status;
}

}  // namespace ortle::desktop
