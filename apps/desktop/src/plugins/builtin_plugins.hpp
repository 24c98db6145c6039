#pragma once
// The plug-ins that ship with the program itself, in the "builtin-plugins" folder of the
// resource folder, described by its builtin.json: {"plugins":[BuiltinPlugin…]} (or the list as
// a one-element array). Every key of a record may be absent (its empty default); a key given
// twice, null or a value of the wrong type refuses the whole file. The file is read again on
// every use; any problem reads as no built-in plug-ins.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/plugin_slots.hpp"
#include "ortle/json/record/record.hpp"
#include "plugins/plain_path.hpp"
#include "plugins/plugin_list.hpp"

namespace ortle::desktop {

// A file of a built-in plug-in with its expected SHA-256 (hexadecimal).
struct StagedFile {
    std::string path;
    std::string sha256;
    friend bool operator==(const StagedFile&, const StagedFile&) = default;
};

inline auto describe_json(json::Tag<StagedFile>) {
    return json::record<StagedFile>("StagedFile", json::field("path", &StagedFile::path),
                                    json::field("sha256", &StagedFile::sha256))
        .all_defaulted();
}

// A credited component of a built-in plug-in.
struct BuiltinComponent {
    std::string name;
    std::string version;
    std::string licence;
    std::string licence_name;
    std::string url;
    std::string note;
    std::string licence_file;
    friend bool operator==(const BuiltinComponent&, const BuiltinComponent&) = default;
};

inline auto describe_json(json::Tag<BuiltinComponent>) {
    using C = BuiltinComponent;
    return json::record<C>("Component", json::field("name", &C::name), json::field("version", &C::version),
                           json::field("licence", &C::licence), json::field("licenceName", &C::licence_name),
                           json::field("url", &C::url), json::field("note", &C::note),
                           json::field("licenceFile", &C::licence_file))
        .all_defaulted();
}

struct BuiltinPlugin {
    std::string id;
    std::vector<std::string> former_ids;
    std::string name;  // the name the plug-in reports for itself
    std::vector<std::string> former_names;
    std::vector<std::string> class_ids;
    std::string kind;
    std::string vendor;
    std::vector<std::string> authors;
    std::string copyright;
    std::string licence;
    std::string licence_name;
    std::string licence_file;
    std::string source;
    std::string bundle;  // its file or bundle folder, relative to the built-in folder
    std::vector<std::string> former_bundles;
    std::string guide;
    std::string blurb;
    std::string description;
    std::string version;
    std::vector<BuiltinComponent> components;
    std::vector<StagedFile> files;
    friend bool operator==(const BuiltinPlugin&, const BuiltinPlugin&) = default;
};

inline auto describe_json(json::Tag<BuiltinPlugin>) {
    using B = BuiltinPlugin;
    return json::record<B>(
               "BuiltinPlugin", json::field("id", &B::id), json::field("formerIds", &B::former_ids),
               json::field("name", &B::name), json::field("formerNames", &B::former_names),
               json::field("classIds", &B::class_ids), json::field("kind", &B::kind),
               json::field("vendor", &B::vendor), json::field("authors", &B::authors),
               json::field("copyright", &B::copyright), json::field("licence", &B::licence),
               json::field("licenceName", &B::licence_name), json::field("licenceFile", &B::licence_file),
               json::field("source", &B::source), json::field("bundle", &B::bundle),
               json::field("formerBundles", &B::former_bundles), json::field("guide", &B::guide),
               json::field("blurb", &B::blurb), json::field("description", &B::description),
               json::field("version", &B::version), json::field("components", &B::components),
               json::field("files", &B::files))
        .all_defaulted();
}

// The built-in folder and its plug-ins in file order (the order is their rank in the list).
struct BuiltinList {
    std::filesystem::path folder;
    std::vector<BuiltinPlugin> plugins;
};

inline constexpr std::string_view kBuiltinFolder = "builtin-plugins";
inline constexpr std::string_view kBuiltinCatalogueFile = "builtin.json";

// builtin.json's text: the list, or the reader's sentence.
base::Result<std::vector<BuiltinPlugin>> read_builtin_json_text(std::string_view text);

// The builtin.json of `folder`, or "builtin.json: {}" with the system's or the reader's sentence.
base::Result<std::vector<BuiltinPlugin>> read_builtin_json(const std::filesystem::path& folder);

// "builtin-plugins" in the resource folder, when builtin.json in it is a regular file.
std::optional<std::filesystem::path> builtin_plugins_dir(const std::optional<std::filesystem::path>& resource_folder);

// The built-in folder and its list; none for any problem (no folder, no file, a bad file).
std::optional<BuiltinList> known_plugins(const std::optional<std::filesystem::path>& resource_folder);

// What the plug-in list needs of the built-in plug-ins.
BuiltinMarks builtin_marks(const BuiltinList& list);

// The slot table's record of a built-in plug-in whose bundle is a plain relative path, not
// empty, that names something in `folder` (links followed); none otherwise.
std::optional<ShippedPluginEntry> builtin_slot_record(const std::filesystem::path& folder, const BuiltinPlugin& plugin);

// The comparison form of a plug-in path: repeated "/" made one, "." components and trailing
// "/" dropped (the root stays "/"). Paths keep their case and ".." is kept as written, since
// Linux paths are case-sensitive and a link may stand before it.
std::string normalize_path(std::string_view path);

// The last component of a path, trailing "/" dropped first; its case is kept (Linux file names
// are case-sensitive).
std::string file_name_lower(std::string_view path);

}  // namespace ortle::desktop
