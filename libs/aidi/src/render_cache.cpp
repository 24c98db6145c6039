/*
 * Keeps rendered segments on disk, each as a WAV and a JSON record that share a hash of the
 * render's inputs as file name. A lookup needs both files, and whatever is absent, too long or
 * unparsable counts as a miss, not as an error. Storing writes the WAV first and the record last,
 * while reading starts with the record, so an interrupted store leaves no record that lacks its
 * audio. The bundle version list is read and written here as well.
 */
#include "ortle/aidi/render_cache.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/base/try.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::aidi {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The whole file, or none when it is missing, unreadable or longer than `limit`.
std::optional<std::string> read_bounded(const std::filesystem::path& path, std::uintmax_t limit) {
    std::error_code ec;
    // With the error code overload a missing path or a failed query gives false instead of
    // throwing, and a directory is turned away too.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // Fewer bytes than the size taken above mean that the file shrank or the read failed.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
    // A file that grew since its size was taken is not what was written whole.
    if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return bytes;
}

}  // namespace

base::Result<CacheMeta> read_cache_meta(std::string_view bytes) { return json::read_text<CacheMeta>(bytes); }

std::string cache_meta_text(const CacheMeta& meta) { return json::write_pretty(meta); }

std::string render_cache_key(std::string_view bundle, std::string_view bundle_version,
                             const std::optional<std::string>& profile, std::uint64_t seed,
                             const std::vector<AiDiNote>& notes, std::span<const std::uint8_t> wav) {
    return render_cache_key_of_digest(bundle, bundle_version, profile, seed, notes, base::sha256_hex(wav));
}

// Hashes six lines: bundle, bundle version, profile, seed, notes as JSON and the WAV's digest. An
// absent profile still leaves its empty line. Changing the order, the separators or the text of
// the notes changes every key, and files stored earlier are then no longer found.
std::string render_cache_key_of_digest(std::string_view bundle, std::string_view bundle_version,
                                       const std::optional<std::string>& profile, std::uint64_t seed,
                                       const std::vector<AiDiNote>& notes, std::string_view wav_digest) {
    std::string text;
    text.append(bundle);
    text += '\n';
    text.append(bundle_version);
    text += '\n';
    if (profile) text += *profile;
    text += '\n';
    text += std::to_string(seed);
    text += '\n';
    text += notes_json(notes);
    text += '\n';
    text.append(wav_digest);
    return base::sha256_hex(text);
}

// A key becomes a file name, so both the reader and the writer check it first. Exactly 64 hex
// digits, the length of a SHA-256 in hex, leave no room for a separator or a dot.
bool is_cache_key(std::string_view key) {
    if (key.size() != 64) return false;
    for (const char c : key) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

std::optional<CachedRender> read_cached_render(const std::filesystem::path& folder, std::string_view key) {
    if (!is_cache_key(key)) return std::nullopt;
    const std::string stem(key);
    auto record = read_bounded(folder / (stem + ".json"), kCachedMetaLimit);
    if (!record) return std::nullopt;
    auto meta = read_cache_meta(*record);
    if (!meta) return std::nullopt;
    auto wav = read_bounded(folder / (stem + ".wav"), kCachedWavLimit);
    if (!wav) return std::nullopt;
    return CachedRender{std::move(*wav), std::move(*meta)};
}

base::Result<void> store_cached_render(const std::filesystem::path& folder, std::string_view key,
                                       std::span<const std::uint8_t> wav, const CacheMeta& meta) {
    if (!is_cache_key(key)) return base::fail("bad cache key " + std::string(key));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return base::fail(base::fill("Could not create {}: {}", folder.string(), base::os_error_text(ec.value())));
    const std::string stem(key);
    ORTLE_TRY(write_via_saving(folder, stem + ".wav", wav));
    // The record goes last: it marks the pair as complete, and a WAV without one is a miss.
    return write_via_saving(folder, stem + ".json", bytes_of(cache_meta_text(meta)));
}

// Writes through a SafeFileWriter and ends with the commit; an error in opening or writing returns
// before that.
base::Result<void> write_via_saving(const std::filesystem::path& folder, std::string_view name,
                                    std::span<const std::uint8_t> bytes) {
    ORTLE_TAKE(writer, base::SafeFileWriter::open_unique(folder / std::string(name)));
    ORTLE_TRY(writer.write(bytes));
    return writer.commit();
}

BundleVersions read_bundle_versions(std::string_view bytes) {
    auto parsed = json::parse_text(bytes);
    if (!parsed) return {};
    const auto* object = parsed->as_object();
    if (object == nullptr) return {};
    BundleVersions versions;
    for (const auto& [name, value] : *object) {
        const std::string* version = value.as_string();
        // One value that is not a string discards the whole list: {"a":"1","b":2} gives an empty
        // map, not just the entry for a.
        if (version == nullptr) return {};
        versions[name] = *version;
    }
    return versions;
}

std::string bundle_versions_text(const BundleVersions& versions) { return json::write_pretty(versions); }

}  // namespace ortle::aidi
