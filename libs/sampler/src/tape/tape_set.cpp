/*
 * Turns a folder of note-numbered WAV and FLAC files into one tape set and keeps it for the life
 * of the process, so instruments on the same folder share its samples. load_tape_set tries the
 * cache first and reads the folder on a miss. Reading decodes the files, sorts them by note and
 * then fills the key map, which needs that order. A failed read is not kept, so the next load
 * tries the folder again.
 */
#include "ortle/sampler/tape/tape_set.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/sampler/tape/flac_samples.hpp"
#include "sampler_files.hpp"

namespace ortle::sampler {

namespace {

namespace fs = std::filesystem;

// Entries are appended and never removed; the lock is held only to look up or append, so two
// first loads of one folder may both append (lookups take the first).
struct TapeCache {
    std::mutex lock;
    std::vector<std::pair<fs::path, std::shared_ptr<const TapeSet>>> sets;
};

// Never deleted, so the cache stays valid for code that runs while static objects are being
// destroyed.
TapeCache& cache() {
    static auto* const kept = new TapeCache;
    return *kept;
}

std::shared_ptr<const TapeSet> cached(const fs::path& folder) {
    TapeCache& c = cache();
    std::lock_guard hold(c.lock);
    for (const auto& [path, set] : c.sets)
        if (path == folder) return set;  // path equality compares component by component
    return nullptr;
}

std::string lower_ascii(std::string text) {
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return text;
}

}  // namespace

// The whole stem must be a decimal note number, with one optional leading plus. "+60.FLAC" and
// "060.wav" both give 60; "128.wav", "60a.wav" and "+.wav" are not tapes.
std::optional<std::uint8_t> tape_note_of(const fs::path& file) {
    const std::string extension = lower_ascii(file.extension().string());
    if (extension != ".wav" && extension != ".flac") return std::nullopt;
    const std::string whole = file.stem().string();
    std::string_view stem = whole;
    if (!stem.empty() && stem.front() == '+') stem.remove_prefix(1);
    if (stem.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char ch : stem) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(ch - '0');
        // Tested after each digit, so a long run of digits is refused before the value can
        // overflow.
        if (value > 127) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// Gives each key the index of the nearest recorded note. With tapes at 48 and 60, key 54 takes 48
// and key 55 takes 60. An empty list would map every key to index 0, which does not exist;
// read_tape_set refuses that case beforehand.
std::array<std::uint16_t, 128> tape_key_map(const std::vector<TapeSample>& samples) {
    std::array<std::uint16_t, 128> map{};
    for (int key = 0; key < 128; ++key) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            // Sorted ascending: only a strictly nearer note replaces the one found, so the lower
            // note wins a tie and the first among equal notes stays.
            if (std::abs(key - samples[i].note) < std::abs(key - samples[best].note)) best = i;
        }
        map[static_cast<std::size_t>(key)] = static_cast<std::uint16_t>(best);
    }
    return map;
}

base::Result<std::shared_ptr<const TapeSet>> load_tape_set(const fs::path& folder) {
    if (auto set = cached(folder)) return set;
    ORTLE_TAKE(read, read_tape_set(folder));
    std::shared_ptr<const TapeSet> shared = std::move(read);
    TapeCache& c = cache();
    std::lock_guard hold(c.lock);
    c.sets.emplace_back(folder, shared);
    return shared;
}

base::Result<std::shared_ptr<TapeSet>> read_tape_set(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return base::fail(base::fill("the tapes in {} are missing ({})", folder.string(), base::os_error_text(ec.value())));
    auto set = std::make_shared<TapeSet>();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return base::fail(base::os_error_text(ec.value()));
        const fs::path& file = it->path();
        const auto note = tape_note_of(file);
        if (!note) continue;
        auto bytes = read_file_bytes(file, kTapeNoteMaxBytes);
        // Files that are not named like tapes are passed over, but a tape that cannot be read or
        // decoded fails the whole set.
        if (!bytes) return base::fail(base::fill("{}: {}", file.string(), bytes.error()));
        const bool flac = lower_ascii(file.extension().string()) == ".flac";
        auto decoded = flac ? load_flac_samples(*bytes) : audio::load_wav_samples(*bytes);
        if (!decoded) return base::fail(base::fill("{}: {}", file.string(), decoded.error()));
        if (decoded->samples.empty()) continue;
        set->samples.push_back({std::move(decoded->samples), static_cast<double>(decoded->sample_rate), *note});
    }
    // A failing increment turns the iterator into the end iterator, which ends the loop before the
    // check inside it, so the error must be looked at here as well.
    if (ec) return base::fail(base::os_error_text(ec.value()));
    if (set->samples.empty()) return base::fail(base::fill("no tapes in {}", folder.string()));
    // Stable, so files for the same note, such as "60.wav" and "60.flac", keep the order the
    // directory gave them; the key map uses the first.
    std::stable_sort(set->samples.begin(), set->samples.end(),
                     [](const TapeSample& a, const TapeSample& b) { return a.note < b.note; });
    set->key_map = tape_key_map(set->samples);
    return set;
}

}  // namespace ortle::sampler
