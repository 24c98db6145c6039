#pragma once
// An add-in: a folder holding "manifest.json" and one WebAssembly module beside it. The manifest
// record with its options, how it is read (object or array form, from text or bytes) and
// written (every key, in order), the closed lists of kinds and permissions, and the checks that
// turn a folder into a validated add-in or refuse it with one sentence.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "addins/wasm/wasm_engine.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::desktop {

// One option the user sets before a run. Nothing checks min against max, the step's sign, or a
// choice's options against its default.
struct AddinParam {
    std::string id;
    std::string label;
    std::string type;  // "number", "bool" or "choice" (anything else is refused by validation)
    std::optional<double> min;  // none, or not finite, is written as null
    std::optional<double> max;
    std::optional<double> step;
    std::vector<std::string> options;
    json::Value default_value;  // kept exactly as written: a whole number stays whole
    friend bool operator==(const AddinParam&, const AddinParam&) = default;
};

struct AddinManifest {
    std::string format;
    std::string id;
    std::string name;
    std::string version;
    std::string author;
    std::string description;
    std::string kind;
    std::string entry;
    std::vector<std::string> permissions;
    std::vector<AddinParam> params;
    friend bool operator==(const AddinManifest&, const AddinManifest&) = default;
};

inline auto describe_json(json::Tag<AddinParam>) {
    return json::record<AddinParam>(
        "Param", json::field("id", &AddinParam::id), json::field("label", &AddinParam::label),
        json::field("type", &AddinParam::type), json::field("min", &AddinParam::min),
        json::field("max", &AddinParam::max),
        json::field("step", &AddinParam::step),
        json::field("options", &AddinParam::options).defaulted(), json::field("default", &AddinParam::default_value));
}

inline auto describe_json(json::Tag<AddinManifest>) {
    return json::record<AddinManifest>(
        "Manifest", json::field("format", &AddinManifest::format), json::field("id", &AddinManifest::id),
        json::field("name", &AddinManifest::name), json::field("version", &AddinManifest::version),
        json::field("author", &AddinManifest::author).defaulted(),
        json::field("description", &AddinManifest::description).defaulted(),
        json::field("kind", &AddinManifest::kind), json::field("entry", &AddinManifest::entry),
        json::field("permissions", &AddinManifest::permissions).defaulted(),
        json::field("params", &AddinManifest::params).defaulted());
}

// A validated add-in: its manifest and module bytes (at most kMaxAddinModuleBytes).
struct Addin {
    AddinManifest manifest;
    std::vector<std::uint8_t> module;
    bool built_in = false;  // only the sample that comes with the program
};

// A module that passed the check, compiled by the engine kept beside it (fuel metering on).
struct CheckedModule {
    std::shared_ptr<wasm::Engine> engine;
    std::shared_ptr<const wasm::Module> module;
};

inline constexpr std::string_view kAddinFormat = "ortle-addin/1";
inline constexpr std::string_view kAddinFormatFamily = "ortle-addin/";
inline constexpr std::string_view kEditNotesPermission = "editNotes";
inline constexpr std::uint64_t kMaxAddinModuleBytes = 33'554'432;  // 32 MiB
// manifest.json is read whole, so it has a cap of its own.
inline constexpr std::uint64_t kMaxAddinManifestBytes = 1'048'576;

// Reads a manifest; the refusal is the reader's sentence with its line and column. Text and
// bytes give the same result; a byte-order mark is not skipped.
base::Result<AddinManifest> read_addin_manifest(std::string_view text);
base::Result<AddinManifest> read_addin_manifest(std::span<const std::uint8_t> bytes);

// The written forms: pretty for the installed manifest.json (no final line break), compact for
// replies.
std::string addin_manifest_pretty(const AddinManifest& manifest);
std::string addin_manifest_compact(const AddinManifest& manifest);

// A value from a file shown inside a sentence: quoted, with quotes, backslashes and control
// characters escaped.
std::string addin_quoted(std::string_view value);

// Whether an id is 1 to 64 ASCII letters, digits, "-" and "_".
bool is_addin_id(std::string_view id);

// Compiles the module (fuel metering on) and checks that it imports nothing and exports
// "memory", ortle_alloc and ortle_run.
base::Result<CheckedModule> check_addin_module(std::span<const std::uint8_t> bytes);

// Reads and checks the add-in in `folder` (only reads); the one sentence of the first check it
// fails.
base::Result<Addin> validate_addin(const std::filesystem::path& folder);

}  // namespace ortle::desktop
