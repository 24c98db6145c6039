#pragma once
// The fuzz input as the entries of a zip archive, for the targets that fuzz what a zip-borne
// reader finds inside its archive rather than the archive's own bytes: almost every mutant of a
// whole zip fails its checksums, so the reader behind them would see little but its seeds.
//
// The input is cut at every kEntrySeparator into at most kMaxEntries parts. The first parts are
// the entries of the names the target fixes (its list or settings file, its song); every later
// part is "name LF bytes". The entries are then written, each with its real size and CRC, by the
// program's own zip writer, so every input reaches the reader past the archive layer. A name the
// writer refuses (empty, a folder, one given twice) drops its entry.
//
// Inside a list or settings text, "$0" … "$9" stand for the SHA-256 of the named entry of that
// index (0 the first named one), so that a pack's digests match its files whatever the fuzzer
// makes of them; a "$" before any other byte stays as it is.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ortle/base/sha256.hpp"
#include "ortle/core/archive/zip_writer.hpp"

namespace ortle::fuzz {

inline constexpr std::string_view kEntrySeparator = "\n--entry--\n";
inline constexpr std::size_t kMaxEntries = 16;

// A folder of its own for the run's archives, made at the first call: in /dev/shm when there is
// one, since the zip writer flushes every archive it finishes to storage. Removed with what it
// holds when the run ends (libFuzzer ends a run with exit()).
inline const std::filesystem::path& archive_folder(const char* prefix) {
    // Never destroyed, so that the clean-up at exit still finds it.
    static const std::filesystem::path* const folder = [prefix] {
        std::error_code ec;
        const std::filesystem::path shm("/dev/shm");
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
        std::string pattern = (base / prefix).string() + "_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(archive_folder(""), ignored);
        });
        return made;
    }();
    return *folder;
}

struct ZipEntry {
    std::string name;
    std::string bytes;
};

struct ZipEntries {
    std::vector<ZipEntry> fixed;  // one per fixed name, in order; empty bytes when the input ran out
    std::vector<ZipEntry> named;  // the later parts
};

// The input cut into parts (see above).
inline std::vector<std::string_view> split_parts(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < kMaxEntries) {
        const std::size_t at = rest.find(kEntrySeparator);
        if (at == std::string_view::npos) break;
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + kEntrySeparator.size());
    }
    parts.push_back(rest);
    return parts;
}

// The parts as entries: the first ones under `fixed_names`, the later ones named by their first
// line (a part with no LF is a name with no bytes).
inline ZipEntries entries_of(const std::uint8_t* data, std::size_t size,
                             std::initializer_list<std::string_view> fixed_names) {
    const std::vector<std::string_view> parts = split_parts(data, size);
    ZipEntries out;
    std::size_t at = 0;
    for (std::string_view name : fixed_names) {
        ZipEntry entry{std::string(name), {}};
        if (at < parts.size()) entry.bytes = std::string(parts[at]);
        ++at;
        out.fixed.push_back(std::move(entry));
    }
    for (; at < parts.size(); ++at) {
        const std::string_view part = parts[at];
        const std::size_t line = part.find('\n');
        if (line == std::string_view::npos) {
            out.named.push_back({std::string(part), {}});
        } else {
            out.named.push_back({std::string(part.substr(0, line)), std::string(part.substr(line + 1))});
        }
    }
    return out;
}

// `text` with every "$N" replaced by the SHA-256 (64 lower-case hex digits) of named entry N, when
// there is one.
inline void fill_digests(std::string& text, const std::vector<ZipEntry>& named) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(text[i + 1] - '0');
            if (index < named.size()) {
                out += base::sha256_hex(std::string_view(named[index].bytes));
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    text = std::move(out);
}

// Writes the fixed entries, then the named ones, into a zip archive at `target` (replacing it);
// false when the archive could not be written at all.
inline bool write_zip(const std::filesystem::path& target, const ZipEntries& entries) {
    auto writer = core::ZipWriter::create(target);
    if (!writer) return false;
    const auto add = [&](const ZipEntry& entry) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(entry.bytes.data());
        // A refused name only drops its entry: the writer stays usable.
        (void)writer->add(entry.name, std::span<const std::uint8_t>(bytes, entry.bytes.size()));
    };
    for (const ZipEntry& entry : entries.fixed) add(entry);
    for (const ZipEntry& entry : entries.named) add(entry);
    return writer->finish().has_value();
}

}  // namespace ortle::fuzz
