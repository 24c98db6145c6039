/*
 * Turns a folder on disk into an Addin, or refuses it with the sentence of the first check that
 * fails. validate_addin reads the manifest under a size cap, checks its fields, and only then
 * reads the module and compiles it through check_addin_module. The order matters: the entry name
 * has to be checked before it is joined to a path, and the format before other fields are judged.
 * Compilation goes through one engine shared by the whole process.
 */
#include "addins/manifest.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "app/document_names.hpp"
#include "ortle/base/debug.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/files.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kManifestFile = "manifest.json";

// Compared by ASCII range, so the result doesn't depend on the locale and bytes of multi-byte
// UTF-8 characters are refused.
bool is_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::shared_ptr<wasm::Engine> addin_engine() {
    // Compiling keeps no state in the engine, so every check may share one.
    static const std::shared_ptr<wasm::Engine> engine = wasm::make_engine();
    return engine;
}

}  // namespace

base::Result<AddinManifest> read_addin_manifest(std::string_view text) { return json::read_text<AddinManifest>(text); }

base::Result<AddinManifest> read_addin_manifest(std::span<const std::uint8_t> bytes) {
    // Views the same memory without copying it; the view is needed only for the duration of the
    // call.
    return read_addin_manifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string addin_manifest_pretty(const AddinManifest& manifest) { return json::write_pretty(manifest); }

std::string addin_manifest_compact(const AddinManifest& manifest) { return json::write_compact(manifest); }

std::string addin_quoted(std::string_view value) { return base::debug_str(value); }

// Ids serve as folder names in the add-in store, so dots and separators have to stay out. The
// length is counted in bytes: 64 pass, 65 don't.
bool is_addin_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!is_id_char(c)) return false;
    return true;
}

base::Result<CheckedModule> check_addin_module(std::span<const std::uint8_t> bytes) {
    std::shared_ptr<wasm::Engine> engine = addin_engine();
    auto compiled = engine->compile(bytes);
    if (!compiled) return base::fail(base::fill("The add-in's code isn't valid WebAssembly: {}", compiled.error()));
    const auto imports = (*compiled)->imports();
    // Any import at all is a refusal; the sentence names just the first one.
    if (!imports.empty())
        return base::fail(base::fill("The add-in asks for {}::{}, which add-ins can't use.", imports.front().module,
                                     imports.front().name));
    for (std::string_view name : {"memory", "ortle_alloc", "ortle_run"})
        if (!(*compiled)->export_kind(name)) return base::fail(base::fill("The add-in doesn't export {}.", name));
    // The engine travels with the module, so a caller can go on to run it without compiling again.
    return CheckedModule{std::move(engine), std::move(*compiled)};
}

base::Result<Addin> validate_addin(const fs::path& folder) {
    const std::string shown = folder.string();
    const fs::path manifest_path = folder / std::string(kManifestFile);
    std::error_code ec;
    // Gives an oversized manifest its own sentence; without this, the capped read below would
    // report it as missing. `!ec` comes last because file_size answers the largest possible number
    // on failure, which would otherwise count as too large. A file of exactly 1,048,576 bytes
    // passes.
    if (fs::is_regular_file(manifest_path, ec) && fs::file_size(manifest_path, ec) > kMaxAddinManifestBytes && !ec)
        return base::fail(base::fill("manifest.json in {} is too large.", shown));
    auto manifest_bytes = read_whole_file(manifest_path.string(), kMaxAddinManifestBytes);
    if (!manifest_bytes) return base::fail(base::fill("No manifest.json in {}.", shown));
    auto read = read_addin_manifest(std::span<const std::uint8_t>(*manifest_bytes));
    // The text is parsed by now, so its memory is given back before the module, which may be far
    // larger, is read.
    manifest_bytes->clear();
    manifest_bytes->shrink_to_fit();
    if (!read) return base::fail(base::fill("Bad manifest.json: {}", read.error()));
    AddinManifest manifest = std::move(*read);

    // Two steps for two sentences: "other/1" is no add-in at all, while "ortle-addin/2" belongs to
    // the family and is reported as needing a newer program.
    if (!manifest.format.starts_with(kAddinFormatFamily)) return base::fail("Not a Tunvale add-in (manifest format).");
    if (manifest.format != kAddinFormat)
        return base::fail(base::fill("This add-in needs a newer Tunvale ({}).", manifest.format));
    if (!is_addin_id(manifest.id)) return base::fail(base::fill("Bad add-in id {}.", addin_quoted(manifest.id)));
    if (manifest.kind != "generate" && manifest.kind != "transform")
        return base::fail(base::fill("Unknown add-in kind {}.", addin_quoted(manifest.kind)));
    // With no slash or backslash in it, the entry can only name something directly inside the
    // folder when it is joined to the path below.
    if (!manifest.entry.ends_with(".wasm") || manifest.entry.find_first_of("/\\") != std::string::npos)
        return base::fail("The add-in's entry must be a .wasm file beside its manifest.");
    // An empty list passes; such an add-in simply holds no permission to edit notes.
    for (const std::string& p : manifest.permissions)
        if (p != kEditNotesPermission)
            return base::fail(base::fill("This version of Tunvale can't grant the permission {}.", addin_quoted(p)));
    for (const AddinParam& p : manifest.params)
        if (p.type != "number" && p.type != "bool" && p.type != "choice")
            return base::fail(base::fill("Parameter {} has an unknown type {}.", p.id, addin_quoted(p.type)));

    // The size as the file system tells it: a folder has one too, and fails only when read.
    const fs::path module_path = folder / manifest.entry;
    struct stat st {};
    if (::stat(module_path.c_str(), &st) != 0) return base::fail(base::fill("{} is missing.", manifest.entry));
    if (static_cast<std::uint64_t>(st.st_size) > kMaxAddinModuleBytes) return base::fail("The add-in is too large.");
    ORTLE_TAKE(module, read_whole_file(module_path.string(), kMaxAddinModuleBytes));
    // Compiled for the verdict alone: the result is dropped and the Addin keeps the raw bytes, so
    // a run has to compile them again.
    ORTLE_TRY(check_addin_module(module));
    return Addin{std::move(manifest), std::move(module), false};
}

}  // namespace ortle::desktop
