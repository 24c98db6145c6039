#include "plugins/shipped_manifest.hpp"

#include <system_error>

#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "app/identity.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/files.hpp"
#include "ortle/json/read/nesting.hpp"

namespace ortle::desktop {

namespace {

// A manifest larger than this is not read: one for every set there is stays far below it.
constexpr std::uint64_t kMaxManifest = 16u << 20;

bool holds_regular_file(const std::filesystem::path& folder, std::string_view name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / std::string(name), ec);
}

}  // namespace

base::Result<bundled::Manifest> read_bundled_json_text(std::string_view text) {
    // A manifest nests no deeper than the reader's limit, in the keys it does not know as well
    // (which the reader alone would skip at any depth).
    ORTLE_TRY(json::check_nesting(text));
    return json::read_text<bundled::Manifest>(text);
}

base::Result<bundled::Manifest> read_bundled_json(const std::filesystem::path& folder) {
    const auto bytes = read_whole_file((folder / std::string(kBundledManifestFile)).string(), kMaxManifest);
    if (!bytes) return base::fail(fmt::format("bundled.json: {}", bytes.error()));
    auto manifest =
        read_bundled_json_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!manifest) return base::fail(fmt::format("bundled.json: {}", manifest.error()));
    return manifest;
}

std::optional<std::filesystem::path> plugins_data_folder(const Environment& env) {
    const auto local = local_base(env);
    if (!local) return std::nullopt;
    return *local / std::string(kAppIdentifier) / "Plugins";
}

std::optional<std::filesystem::path> bundled_plugins_dir(const Environment& env,
                                                         const std::optional<std::filesystem::path>& resource_folder) {
    if (const auto data = plugins_data_folder(env); data && holds_regular_file(*data, kBundledManifestFile))
        return data;
    if (resource_folder) {
        const auto shipped = *resource_folder / "plugins";
        if (holds_regular_file(shipped, kBundledManifestFile)) return shipped;
    }
    return std::nullopt;
}

}  // namespace ortle::desktop
