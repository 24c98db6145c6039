/*
 * Keeps add-ins as folders on disk, with one sample built into the program always listed ahead of
 * them. Listing passes each folder through validate_addin and drops what it refuses, so a broken
 * folder never stops the others from showing. Installing validates the source first, builds the
 * new folder under a dot-prefixed work name, then swaps it in by renames. The sample's id is
 * reserved: installing over it and removing it are both refused. Every operation finds the folder
 * again from the environment and works on the disk directly.
 */
#include "addins/addin_store.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "addins/sample_module.hpp"
#include "app/copy_folder.hpp"
#include "app/folders.hpp"
#include "app/text_bytes.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// The sample's manifest, carried as text and read like any other.
constexpr std::string_view kSampleManifest = R"({
  "format": "ortle-addin/1",
  "id": "transpose-frets",
  "name": "Transpose frets",
  "version": "1.0.0",
  "author": "Ortle",
  "description": "Moves the selected notes up or down by a number of frets (same string). Notes that would go below 0 or above 24 stay where they are.",
  "kind": "transform",
  "entry": "addin.wasm",
  "permissions": [ "editNotes" ],
  "params": [
    { "id": "frets", "label": "Frets", "type": "number", "min": -24, "max": 24, "step": 1, "default": 12 },
    { "id": "keepTechniques", "label": "Keep techniques", "type": "bool", "default": true }
  ]
}
)";

// Must equal the "id" in kSampleManifest, since install_addin and remove_addin recognise the
// sample by this constant alone.
constexpr std::string_view kSampleId = "transpose-frets";

// The folders an installation works in beside the installed one: never an add-in of their own.
constexpr std::string_view kStagingSuffix = ".installing";
constexpr std::string_view kReplacedSuffix = ".replaced";

// An add-in id can't contain a dot, so ".my-addin.installing" never collides with the folder of an
// installed add-in.
bool is_work_folder(const std::string& name) {
    return name.starts_with('.') && (name.ends_with(kStagingSuffix) || name.ends_with(kReplacedSuffix));
}

base::Unexpected<std::string> system_failure(const std::error_code& ec) { return base::fail(base::os_error_text(ec.value())); }

// Writes a whole file in place, replacing what is there.
base::Result<void> write_whole(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return base::fail(base::os_error_text(errno));
    // Empty input skips fwrite, as an empty span may have a null pointer; the file is still
    // created, with length zero.
    const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Saved before fclose, which may overwrite errno.
    const int write_error = errno;
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close
    // after a successful fwrite.
    const bool closed = std::fclose(f) == 0;
    if (!wrote) return base::fail(base::os_error_text(write_error));
    if (!closed) return base::fail(base::os_error_text(errno));
    return {};
}

}  // namespace

}  // namespace ortle::desktop

namespace ortle::json {

// The manifest's record with "builtIn" after its fields.
SchemaNode Codec<desktop::AddinInfo>::schema(SchemaWriter& s) {
    return s.named("AddinInfo", typeid(desktop::AddinInfo), [&] {
        const SchemaNode manifest = schema_of<desktop::AddinManifest>(s);
        // schema_of has to run first: it yields the name under which the manifest's fields are
        // then looked up in the writer's types. The fields are copied, so adding "builtIn" leaves
        // the manifest's own schema as it was.
        SchemaNode fields = *s.types().at(manifest.get("name")->as_text()).get("fields");
        fields.push(SchemaNode::object()
                        .set("key", SchemaNode::text("builtIn"))
                        .set("type", SchemaNode::of_kind("bool"))
                        .set("required", SchemaNode::flag(true)));
        return SchemaNode::of_kind("record").set("name", SchemaNode::text("AddinInfo")).set("fields", std::move(fields));
    });
}

}  // namespace ortle::json

namespace ortle::desktop {

base::Result<fs::path> addins_folder(const Environment& env) {
    const auto data = app_data_folder(env);
    if (!data) return base::fail(kNoDataFolderText);
    return *data / "addins";
}

std::string_view builtin_addin_manifest_text() { return kSampleManifest; }

Addin builtin_addin() {
    auto manifest = read_addin_manifest(kSampleManifest);
    // The text is part of the program: failing to read it is a fault of the build.
    if (!manifest) std::abort();
    return Addin{std::move(*manifest), std::vector<std::uint8_t>(kSampleAddinModule, kSampleAddinModule + kSampleAddinModuleSize),
                 true};
}

std::vector<Addin> load_addins(const fs::path& folder) {
    std::vector<Addin> list;
    // Being first, the sample wins over any folder whose manifest claims the same id.
    list.push_back(builtin_addin());
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that can't be opened, for example because nothing was ever installed, gives a list
    // with just the sample.
    if (ec) return list;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path entry = it->path();
        if (is_work_folder(entry.filename().string())) continue;
        auto addin = validate_addin(entry);
        if (!addin) continue;
        if (find_addin(list, addin->manifest.id)) continue;
        list.push_back(std::move(*addin));
    }
    return list;
}

// The pointer goes into the caller's vector and holds only until that vector changes or ends; null
// when no id matches.
const Addin* find_addin(const std::vector<Addin>& addins, std::string_view id) {
    for (const Addin& a : addins)
        if (a.manifest.id == id) return &a;
    return nullptr;
}

base::Result<std::vector<AddinInfo>> list_addins(const Environment& env) {
    ORTLE_TAKE(folder, addins_folder(env));
    std::vector<AddinInfo> out;
    // The loaded list is a temporary, so manifests are moved out of it and the module bytes are
    // dropped with it.
    for (Addin& a : load_addins(folder)) out.push_back(AddinInfo{std::move(a.manifest), a.built_in});
    return out;
}

base::Result<AddinManifest> install_addin(const Environment& env, const fs::path& source) {
    ORTLE_TAKE(folder, addins_folder(env));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return system_failure(ec);
    ORTLE_TAKE(addin, validate_addin(source));
    if (addin.manifest.id == kSampleId) return base::fail("That add-in comes with Tunvale already.");

    const std::string& id = addin.manifest.id;
    const fs::path target = folder / id;
    const fs::path staging = folder / ("." + id + std::string(kStagingSuffix));
    const fs::path replaced = folder / ("." + id + std::string(kReplacedSuffix));
    // Leftovers of an interrupted installation would mix into the new copy or block the rename
    // below. Failures here are not reported; the later steps fail by themselves if something is
    // still in the way.
    fs::remove_all(staging, ec);
    fs::remove_all(replaced, ec);
    ec.clear();
    const bool had_target = fs::is_directory(target, ec);
    // What the installed folder holds besides the manifest and module stays with it.
    if (had_target) {
        if (auto copied = copy_folder(target, staging); !copied) {
            fs::remove_all(staging, ec);
            return base::fail(std::move(copied).error());
        }
    } else {
        fs::create_directories(staging, ec);
        if (ec) return system_failure(ec);
    }
    const auto abandon = [&](std::string why) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return base::fail(std::move(why));
    };
    // Written over the copied files from the parsed record, not copied from the source. Only the
    // manifest and the module come from the source; other files there are not taken along.
    if (auto wrote = write_whole(staging / "manifest.json", bytes_of(addin_manifest_pretty(addin.manifest))); !wrote)
        return abandon(std::move(wrote).error());
    // These are the bytes validate_addin checked, still in memory, so a change in the source
    // folder since then has no effect.
    if (auto wrote = write_whole(staging / addin.manifest.entry, addin.module); !wrote)
        return abandon(std::move(wrote).error());

    if (had_target) {
        // A rename can't replace a folder that has files in it, so the installed one is moved
        // aside first.
        fs::rename(target, replaced, ec);
        if (ec) return abandon(base::os_error_text(ec.value()));
    }
    fs::rename(staging, target, ec);
    if (ec) {
        const std::string why = base::os_error_text(ec.value());
        std::error_code ignored;
        // Puts the previous add-in back under its id before the staging folder is dropped.
        if (had_target) fs::rename(replaced, target, ignored);
        return abandon(why);
    }
    // The new add-in is already in place, so a failure here doesn't fail the installation;
    // load_addins skips what remains and the next installation of this id tries to clear it.
    if (had_target) fs::remove_all(replaced, ec);
    return std::move(addin.manifest);
}

base::Result<void> remove_addin(const Environment& env, std::string_view id) {
    // The id becomes part of a path that is deleted recursively. is_addin_id rules out separators,
    // dots and the empty string, so "..", "a/b" or "" can't point at another folder.
    if (!is_addin_id(id) || id == kSampleId) return base::fail("That add-in can't be removed.");
    ORTLE_TAKE(folder, addins_folder(env));
    const fs::path target = folder / std::string(id);
    std::error_code ec;
    if (!fs::is_directory(target, ec)) return base::fail(base::fill("No add-in {}.", id));
    fs::remove_all(target, ec);
    if (ec) return system_failure(ec);
    return {};
}

}  // namespace ortle::desktop
