// Running a CLAP file's preset-discovery providers: the host's indexer and metadata receiver,
// the walk of folder locations and the narrowing to one plug-in id.
#include "clap_host/clap_presets.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>

#include "ortle/base/utf8.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::plughost {

namespace {

namespace fs = std::filesystem;

// Null becomes an empty string and malformed UTF-8 is decoded lossily, so text from a provider can
// be stored and later written as JSON without checks at each use.
std::string plugin_text(const char* text) { return text == nullptr ? std::string() : base::decode_utf8_lossy(text); }

void refuse(const char* line) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
}

// A place the provider declared. No path means the presets live inside the plug-in itself,
// otherwise the path names a file or a folder; discover_clap_presets finds out which.
struct Location {
    std::string name;
    std::optional<std::string> path;
};

// What one provider declares through the indexer callbacks. The extensions belong to the provider,
// not to a location, so they filter each folder it declared.
struct IndexerState {
    std::vector<std::string> file_extensions;
    std::vector<Location> locations;
};

bool declare_filetype(const clap_preset_discovery_indexer_t* indexer, const clap_preset_discovery_filetype_t* filetype) {
    if (filetype == nullptr || filetype->name == nullptr || *filetype->name == '\0') {
        refuse("Invalid FileType");
        return false;
    }
    // The extension may be null, which gives an empty string; has_extension reads an empty entry
    // as a match for every file.
    std::string extension = plugin_text(filetype->file_extension);
    // Leading dots go, since has_extension compares what follows the dot: ".preset" becomes
    // "preset". Text made of dots alone finds no other character and is erased whole, ending as
    // the empty extension.
    extension.erase(0, extension.find_first_not_of('.') == std::string::npos ? extension.size()
                                                                              : extension.find_first_not_of('.'));
    static_cast<IndexerState*>(indexer->indexer_data)->file_extensions.push_back(std::move(extension));
    return true;
}

// The null test comes first because the later ones read through the pointer. A file location must
// bring a path; for a location inside the plug-in the pointer is never read, and the path stays
// unset. A null name is accepted and leaves the bank text empty.
bool declare_location(const clap_preset_discovery_indexer_t* indexer, const clap_preset_discovery_location_t* location) {
    if (location == nullptr ||
        (location->kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE && location->kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) ||
        (location->kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && location->location == nullptr)) {
        refuse("Invalid Location");
        return false;
    }
    Location recorded{plugin_text(location->name), std::nullopt};
    if (location->kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE) recorded.path = plugin_text(location->location);
    static_cast<IndexerState*>(indexer->indexer_data)->locations.push_back(std::move(recorded));
    return true;
}

// Soundpacks are checked but not kept: the answer tells the provider whether the declaration was
// well formed, and no preset record refers to one.
bool declare_soundpack(const clap_preset_discovery_indexer_t*, const clap_preset_discovery_soundpack_t* soundpack) {
    if (soundpack == nullptr || soundpack->id == nullptr || *soundpack->id == '\0' || soundpack->name == nullptr ||
        *soundpack->name == '\0') {
        refuse("Invalid Soundpack");
        return false;
    }
    return true;
}

const void* indexer_extension(const clap_preset_discovery_indexer_t*, const char*) { return nullptr; }

// The record that may go into the result, with the plug-in ids it was declared for. The ids serve
// only the narrowing at the end of discover_clap_presets and are dropped there.
struct FoundPreset {
    ClapPresetRecord record;
    std::vector<std::string> plugin_ids;
};

// Gathers the callbacks of a single get_metadata call. It is made anew for each target, so the
// location fields describe every preset found in it, and one file may add several presets.
struct ReceiverState {
    std::string location_name;
    std::optional<std::string> location_path;
    std::vector<FoundPreset> found;
    std::vector<std::string> errors;
};

ReceiverState& receiver_of(const clap_preset_discovery_metadata_receiver_t* receiver) {
    return *static_cast<ReceiverState*>(receiver->receiver_data);
}

// Errors are only collected, as "2: no file" for code 2; they neither stop the call nor remove
// presets already begun.
void on_error(const clap_preset_discovery_metadata_receiver_t* receiver, int32_t os_error, const char* message) {
    receiver_of(receiver).errors.push_back(std::to_string(os_error) + ": " + plugin_text(message));
}

// Starts a new preset, which later add_plugin_id calls refer to until the next begin. A null name
// falls back to the file's stem, so "/p/Warm Pad.preset" gives "Warm Pad", and to "Preset" when
// there is no file. An empty but non-null name is kept as it is.
bool begin_preset(const clap_preset_discovery_metadata_receiver_t* receiver, const char* name, const char* load_key) {
    ReceiverState& state = receiver_of(receiver);
    FoundPreset preset;
    if (name != nullptr) {
        preset.record.name = plugin_text(name);
    } else {
        const std::string stem = state.location_path ? fs::path(*state.location_path).stem().string() : std::string();
        preset.record.name = stem.empty() ? "Preset" : base::decode_utf8_lossy(stem);
    }
    preset.record.bank = state.location_name;
    preset.record.location = state.location_path;
    if (load_key != nullptr) preset.record.load_key = plugin_text(load_key);
    state.found.push_back(std::move(preset));
    return true;
}

void add_plugin_id(const clap_preset_discovery_metadata_receiver_t* receiver, const clap_universal_plugin_id_t* id) {
    ReceiverState& state = receiver_of(receiver);
    // An id belongs to the preset begun last, so one that arrives before any begin_preset has no
    // owner and is dropped, as is an id of another ABI.
    if (id == nullptr || id->abi == nullptr || std::string_view(id->abi) != "clap" || state.found.empty()) return;
    state.found.back().plugin_ids.push_back(plugin_text(id->id));
}

void ignore_text(const clap_preset_discovery_metadata_receiver_t*, const char*) {}
void ignore_flags(const clap_preset_discovery_metadata_receiver_t*, uint32_t) {}
void ignore_times(const clap_preset_discovery_metadata_receiver_t*, clap_timestamp_t, clap_timestamp_t) {}
void ignore_pair(const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {}

// Compares only the text after the last dot and folds ASCII letters alone, independent of the
// locale: "Pad.v2.PRESET" matches "preset". With no declared extensions each file passes; a name
// without a dot passes only through an empty entry.
bool has_extension(const fs::path& file, const std::vector<std::string>& extensions) {
    if (extensions.empty()) return true;
    const std::string name = file.filename().string();
    const std::size_t dot = name.rfind('.');
    for (const std::string& wanted : extensions) {
        if (wanted.empty()) return true;
        if (dot == std::string::npos) continue;
        const std::string_view have = std::string_view(name).substr(dot + 1);
        if (have.size() == wanted.size() &&
            std::equal(have.begin(), have.end(), wanted.begin(), [](char a, char b) {
                const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
                return lower(a) == lower(b);
            }))
            return true;
    }
    return false;
}

// The files a folder location offers, sorted; every folder is entered once, whichever link leads there.
std::vector<fs::path> walk_folder(const fs::path& root, const std::vector<std::string>& extensions,
                                  std::vector<std::string>& dirs) {
    std::vector<fs::path> taken;
    std::vector<fs::path> stack{root};
    std::set<std::pair<dev_t, ino_t>> visited;
    while (!stack.empty()) {
        const fs::path folder = std::move(stack.back());
        stack.pop_back();
        struct stat info{};
        // stat follows links, so a folder reached by two routes has the same device and inode and
        // is skipped the second time. This is what ends the walk when a link points back to a
        // parent. A folder that can't be read by stat is skipped too.
        if (::stat(folder.c_str(), &info) != 0 || !visited.insert({info.st_dev, info.st_ino}).second) continue;
        // The limit bounds only the list of folders, which the caller shares across all providers
        // and locations; the walk itself goes on past it.
        if (dirs.size() < clap_walk_dir_limit) dirs.push_back(folder.string());
        std::error_code error;
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
        if (error) continue;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error) break;
            std::error_code kind_error;
            const bool is_folder = it->is_directory(kind_error);  // links followed
            // An entry whose kind can't be determined is passed over, and the rest of the folder
            // is still read.
            if (kind_error) continue;
            if (is_folder) {
                stack.push_back(it->path());
            } else if (has_extension(it->path(), extensions)) {
                taken.push_back(it->path());
                // The file limit counts per call, so each folder location has its own. The cut
                // falls in the order the directories were read, and the sort then orders only what
                // was taken.
                if (taken.size() >= clap_walk_file_limit) {
                    std::sort(taken.begin(), taken.end());
                    return taken;
                }
            }
        }
    }
    std::sort(taken.begin(), taken.end());
    return taken;
}

// Adds the subfolders between root and file to the location's name: with root "/p" and name
// "Factory", "/p/Bass/Deep/a.x" gives "Factory / Bass / Deep". A file directly in root yields "."
// and keeps the plain name. The comparison is textual, so folders behind links keep the names they
// were walked by.
std::string bank_text(const Location& location, const fs::path& root, const fs::path& file) {
    const fs::path relative = file.parent_path().lexically_relative(root);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return location.name;
    std::string bank = location.name;
    for (const fs::path& part : relative) bank += " / " + part.string();
    return bank;
}

// Does nothing unless the environment variable is set, whatever its value. The line reads like:
// preset index: Some("/p/a.preset"): ["2: no file"], with None for presets inside the plug-in.
void trace(const std::optional<std::string>& target, const std::vector<std::string>& errors) {
    if (std::getenv("TUNVALE_PRESET_TRACE") == nullptr) return;
    std::string line = "preset index: ";
    line += target ? "Some(\"" + clap_trace_quote(*target) + "\")" : std::string("None");
    line += ": [";
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (i > 0) line += ", ";
        line += "\"" + clap_trace_quote(errors[i]) + "\"";
    }
    line += "]\n";
    std::fputs(line.c_str(), stderr);
}

// One get_metadata call to make: the file, or none for the plug-in itself, and the bank its
// presets will carry.
struct Target {
    std::optional<std::string> path;
    std::string bank;
};

}  // namespace

// Puts a backslash before each backslash and double quote, so a quoted text ends where it seems
// to; other characters, line breaks included, pass unchanged.
std::string clap_trace_quote(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// The id is a two-element JSON array, location then load key, with null holding the place of an
// absent one: ["Pad.preset",null]. parse_clap_preset_id reads it back by position, so the two must
// change together.
std::string clap_preset_id_text(const ClapPresetRecord& preset) {
    json::Array id;
    id.emplace_back(preset.location ? json::Value(*preset.location) : json::Value(nullptr));
    id.emplace_back(preset.load_key ? json::Value(*preset.load_key) : json::Value(nullptr));
    return json::write_compact(json::Value(std::move(id)));
}

// Accepts exactly two members, each a string or null. Null leaves its slot unset, which stays
// distinct from an empty string; anything else, such as a number or a third member, makes the
// whole id invalid.
std::optional<ClapPresetId> parse_clap_preset_id(std::string_view text) {
    auto value = json::parse_text(text);
    if (!value) return std::nullopt;
    const json::Array* members = value->as_array();
    if (members == nullptr || members->size() != 2) return std::nullopt;
    ClapPresetId id;
    for (std::size_t i = 0; i < 2; ++i) {
        const json::Value& member = (*members)[i];
        std::optional<std::string>& slot = i == 0 ? id.location : id.load_key;
        if (const std::string* string = member.as_string()) slot = *string;
        else if (!member.is_null()) return std::nullopt;
    }
    return id;
}

// Runs each provider through create, init, one get_metadata per target and destroy. A missing
// entry or factory gives an empty result rather than an error, and a provider that fails is
// skipped without affecting the others. Presets come out in provider order, then location order,
// then sorted file order.
ClapDiscovery discover_clap_presets(const std::shared_ptr<ClapEntry>& entry, std::string_view plugin_id) {
    ClapDiscovery result;
    if (!entry) return result;
    const auto* factory = static_cast<const clap_preset_discovery_factory_t*>(entry->factory(clap_preset_discovery_factory_id));
    if (factory == nullptr) return result;
    // The indexers below point into these strings, so this object has to outlive every provider.
    const ClapHostInfo info = clap_host_info();
    const std::uint32_t count = factory->count != nullptr ? factory->count(factory) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_preset_discovery_provider_descriptor_t* descriptor =
            factory->get_descriptor != nullptr ? factory->get_descriptor(factory, i) : nullptr;
        if (descriptor == nullptr || descriptor->id == nullptr || factory->create == nullptr) continue;
        IndexerState state;
        // Filled by position, so the order must follow the ABI's structure. The provider gets the
        // address of this local and of state, both of which live until the end of the iteration,
        // after tear_down.
        clap_preset_discovery_indexer_t indexer{tunvale_clap_version, info.name.c_str(), info.vendor.c_str(),
                                                info.url.c_str(), info.version.c_str(), &state,
                                                declare_filetype, declare_location, declare_soundpack,
                                                indexer_extension};
        const clap_preset_discovery_provider_t* provider = factory->create(factory, &indexer, descriptor->id);
        if (provider == nullptr) continue;
        const auto tear_down = [provider] {
            if (provider->destroy != nullptr) provider->destroy(provider);
        };
        // init is where the provider calls back to declare file types and locations, so state is
        // read only afterwards. A provider that was created must be destroyed even when init
        // fails.
        if (provider->init == nullptr || !provider->init(provider)) {
            tear_down();
            continue;
        }
        for (const Location& location : state.locations) {
            std::vector<Target> targets;
            std::error_code error;
            if (!location.path) {
                targets.push_back({std::nullopt, location.name});
            } else if (fs::is_directory(*location.path, error)) {
                const fs::path root(*location.path);
                for (const fs::path& file : walk_folder(root, state.file_extensions, result.dirs))
                    targets.push_back({file.string(), bank_text(location, root, file)});
            } else {
                targets.push_back({location.path, location.name});
            }
            for (const Target& target : targets) {
                // The path is passed as a C string, which would end at an embedded zero and name a
                // different file.
                if (target.path && target.path->find('\0') != std::string::npos) continue;
                ReceiverState receiving;
                receiving.location_name = target.bank;
                receiving.location_path = target.path;
                clap_preset_discovery_metadata_receiver_t receiver{
                    &receiving,    on_error,     begin_preset, add_plugin_id, ignore_text, ignore_flags,
                    ignore_text,   ignore_text,  ignore_times, ignore_text,   ignore_pair};
                // The answer is ignored on purpose: presets begun before a failure stay in
                // receiving.found and are still considered.
                if (provider->get_metadata != nullptr)
                    (void)provider->get_metadata(
                        provider, target.path ? CLAP_PRESET_DISCOVERY_LOCATION_FILE : CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
                        target.path ? target.path->c_str() : nullptr, &receiver);
                if (!receiving.errors.empty()) trace(target.path, receiving.errors);
                for (FoundPreset& found : receiving.found) {
                    // A preset with no recorded ids is kept whatever plug-in was asked for; one
                    // with ids must list plugin_id exactly.
                    if (!found.plugin_ids.empty() &&
                        std::find(found.plugin_ids.begin(), found.plugin_ids.end(), plugin_id) == found.plugin_ids.end())
                        continue;
                    result.presets.push_back(std::move(found.record));
                }
            }
        }
        tear_down();
    }
    return result;
}

}  // namespace ortle::plughost
