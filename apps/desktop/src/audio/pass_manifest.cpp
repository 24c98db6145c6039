/*
 * Finds, describes and deletes the recorded passes still lying in a folder, reading the directory
 * anew each time and keeping no state between calls. Listing goes in two rounds: manifests first,
 * whose named files are claimed, then the remaining files whose names parse as a pass, grouped by
 * id. Names from a manifest are checked before use, since they are joined to the folder and may
 * later be deleted. An unreadable or refused manifest claims nothing, so its files can still turn
 * up in the second round.
 */
#include "audio/pass_manifest.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "app/document_names.hpp"
#include "ortle/audio/record/spool.hpp"
#include "ortle/audio/record/take_peaks.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/document/files.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// Manifests are a few hundred bytes a pass; anything larger is not one of ours.
constexpr std::uint64_t kLargestManifest = 1 << 20;

bool is_wav_name(std::string_view name) {
    return project::is_bare_file_name(name) && name.size() > 4 && name.substr(name.size() - 4) == ".wav";
}

// Takes plain digits only, and the whole text must be consumed: "12a" and "-3" give none. Nineteen
// digits reach at most 9999999999999999999, which still fits 64 bits, so the value cannot
// overflow.
std::optional<std::uint64_t> number_of(std::string_view digits) {
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// A pass file's name "{id} pass {n} input {c}.wav" (n, c ≥ 1): its id, pass and 0-based channel.
struct PassName {
    std::string id;
    std::uint64_t pass = 0;
    std::uint16_t channel = 0;
};

// Searches from the right, so an id may itself contain " pass " or " input ". For "take-5 pass 2
// input 1.wav" the id is "take-5", the pass 2 and the channel 0. Input 65536 is the highest taken,
// since one less is the largest 16-bit channel.
std::optional<PassName> parse_pass_name(std::string_view name) {
    if (!is_wav_name(name)) return std::nullopt;
    name.remove_suffix(4);
    const auto input = name.rfind(" input ");
    if (input == std::string_view::npos) return std::nullopt;
    const auto channel = number_of(name.substr(input + 7));
    const auto pass_at = name.substr(0, input).rfind(" pass ");
    if (!channel || *channel == 0 || *channel > 65536 || pass_at == std::string_view::npos || pass_at == 0)
        return std::nullopt;
    const auto pass = number_of(name.substr(pass_at + 6, input - pass_at - 6));
    if (!pass || *pass == 0) return std::nullopt;
    return PassName{std::string(name.substr(0, pass_at)), *pass, static_cast<std::uint16_t>(*channel - 1)};
}

// The error code overload makes a path that cannot be examined count as no file instead of
// throwing.
bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

void add_channel(LeftPasses& set, std::uint16_t channel) {
    if (std::find(set.channels.begin(), set.channels.end(), channel) == set.channels.end())
        set.channels.push_back(channel);
}

}  // namespace

// With the prefix cut off, 2500000000 nanoseconds become 2 seconds; the fraction is dropped.
std::uint64_t spool_started_seconds(std::string_view id) {
    const std::string_view prefix = audio::kSpoolStemPrefix;
    if (id.rfind(prefix, 0) != 0) return 0;
    const auto ns = number_of(id.substr(prefix.size()));
    return ns ? *ns / 1000000000u : 0;
}

fs::path pass_manifest_path(const fs::path& folder, std::string_view id) {
    return folder / (std::string(id) + std::string(kPassManifestExtension));
}

std::optional<PassManifest> read_pass_manifest(std::string_view bytes) {
    auto manifest = json::read_text<PassManifest>(bytes);
    if (!manifest) return std::nullopt;
    if (!project::is_bare_file_name(manifest->id)) return std::nullopt;
    for (const ManifestPass& pass : manifest->passes) {
        // list_left_passes reads the channels by the index of the file, so unequal lists could
        // make it read past the end.
        if (pass.files.size() != pass.channels.size()) return std::nullopt;
        for (const std::string& file : pass.files)
            if (!is_wav_name(file)) return std::nullopt;
    }
    return std::move(*manifest);
}

base::Result<void> write_pass_manifest(const fs::path& folder, const PassManifest& manifest) {
    const std::string text = json::write_compact(manifest);
    return base::write_file_safely(pass_manifest_path(folder, manifest.id),
                                   std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<LeftPasses> list_left_passes(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // An error while reading ends the loop without throwing; the entries gathered so far are still
    // used.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end());

    std::vector<LeftPasses> sets;
    std::set<std::string> claimed;  // file names a manifest names
    for (const fs::path& entry : entries) {
        if (entry.extension().native() != kPassManifestExtension) continue;
        auto bytes = read_whole_file(entry.string(), kLargestManifest);
        if (!bytes) continue;
        auto manifest = read_pass_manifest(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        // The stem must match the id, so a copy of a manifest under another name does not list the
        // same passes twice.
        if (!manifest || entry.stem().native() != manifest->id) continue;
        LeftPasses set;
        set.id = manifest->id;
        set.started = manifest->started;
        set.manifest = entry;
        for (const ManifestPass& pass : manifest->passes) {
            bool any = false;
            for (std::size_t i = 0; i < pass.files.size(); ++i) {
                claimed.insert(pass.files[i]);
                const fs::path path = folder / pass.files[i];
                if (!is_file(path)) continue;
                any = true;
                set.files.push_back({path, pass.channels[i], pass.start});
                add_channel(set, pass.channels[i]);
            }
            const double rate = pass.sample_rate == 0 ? 1.0 : static_cast<double>(pass.sample_rate);
            // The length counts once per pass, however many channels remain: two files of 96000
            // frames at 48000 Hz add 2 seconds, not 4.
            if (any) set.seconds += static_cast<double>(pass.frames) / rate;
        }
        if (!set.files.empty()) sets.push_back(std::move(set));
    }

    // Pass files no manifest names, grouped by id and ordered by pass and input.
    std::map<std::string, std::vector<std::pair<PassName, fs::path>>> loose;
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().string();
        if (claimed.contains(name)) continue;
        auto parsed = parse_pass_name(name);
        if (!parsed || !is_file(entry)) continue;
        // The map copies the id as its key before emplace_back moves the parsed name away.
        loose[parsed->id].emplace_back(std::move(*parsed), entry);
    }
    for (auto& [id, files] : loose) {
        // Numeric order is needed here because the entries were sorted as text, where "pass 10"
        // comes before "pass 2".
        std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
            return std::pair(a.first.pass, a.first.channel) < std::pair(b.first.pass, b.first.channel);
        });
        LeftPasses set;
        set.id = id;
        set.started = spool_started_seconds(id);
        // Sorting put a pass's files side by side, so remembering the last counted pass is enough.
        // It is set only after a file has opened, so when input 1 is unreadable, input 2 gives the
        // length.
        std::optional<std::uint64_t> counted_pass;
        for (const auto& [name, path] : files) {
            set.files.push_back({path, name.channel, std::nullopt});
            add_channel(set, name.channel);
            if (counted_pass == name.pass) continue;
            // The first readable file of a pass gives its length.
            if (auto reader = audio::WavFileReader::open(path.string())) {
                const auto& layout = reader->layout();
                set.seconds += static_cast<double>(layout.frames) /
                               (layout.sample_rate == 0 ? 1.0 : static_cast<double>(layout.sample_rate));
                counted_pass = name.pass;
            }
        }
        sets.push_back(std::move(set));
    }
    std::stable_sort(sets.begin(), sets.end(), [](const LeftPasses& a, const LeftPasses& b) {
        return std::pair(a.started, std::string_view(a.id)) < std::pair(b.started, std::string_view(b.id));
    });
    return sets;
}

std::optional<LeftPasses> find_left_passes(const fs::path& folder, std::string_view id) {
    for (auto& set : list_left_passes(folder))
        if (set.id == id) return std::move(set);
    return std::nullopt;
}

void remove_left_passes(const LeftPasses& set) {
    std::error_code ignored;
    for (const LeftPassFile& file : set.files) fs::remove(file.path, ignored);
    // The manifest goes last: until then the remaining files keep their known starts if the
    // removal is cut short.
    if (set.manifest) fs::remove(*set.manifest, ignored);
}

}  // namespace ortle::desktop
