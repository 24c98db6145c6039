// The instrument commands' file work: the instruments folder, takes read, notes cut and
// written, profiles written and listed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "commands/instruments/user_instruments.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/song/general_midi.hpp"
#include "ortle/document/files.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/sampler/analysis/sample_analysis.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// Far above any recording of single notes; a larger file is refused before it is read.
constexpr std::uint64_t kMaxTakeBytes = std::uint64_t{1} << 31;
// Far above any profile.
constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{16} << 20;

using project::AnalyzedNote;

// The peak is held at 1e-6 or above, so silence gives -120 dB and not minus infinity. A full-scale
// peak of 1.0 gives 0 dB and 0.5 about -6.
float peak_db(float peak) { return 20.0f * std::log10(std::max(peak, 1e-6f)); }

// The profile's text at child_path(folder, id); none when there is no such file.
std::optional<base::Result<std::string>> profile_text(const fs::path& folder, const std::string& id) {
    const fs::path path = sampler::child_path(folder, id);
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // present. The read below then fails and the id is treated as taken.
    if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
    auto bytes = read_whole_file(path.string(), kMaxProfileBytes);
    // The two layers of the return type tell apart "no such file" (empty optional) and "there but
    // unreadable" (an error inside); free_instrument_id depends on the difference.
    if (!bytes) return base::Result<std::string>(base::fail(std::move(bytes).error()));
    return base::Result<std::string>(std::string(bytes->begin(), bytes->end()));
}

// The id the instrument `name` is stored under: the name's own id unless an instrument of
// another display name holds it, then the first of "{id}-2", "{id}-3", … that none does.
std::string free_instrument_id(const fs::path& folder, const std::string& name) {
    const std::string id = instrument_id(name);
    std::string candidate = id;
    // Building again under the same display name gets the same id back and so replaces that
    // instrument. If "My Bass" holds my-bass, the name "my bass!" has the same id but another
    // display name, so it goes on to my-bass-2.
    for (std::uint64_t k = 2;; ++k) {
        const auto text = profile_text(folder, candidate);
        if (!text) return candidate;
        // An unreadable profile counts as another instrument's: it is never written over.
        if (*text) {
            // A profile whose first line gives no display name goes by the id it is stored under.
            const std::string shown = profile_display_name(**text).value_or(candidate);
            if (shown == name) return candidate;
        }
        // The number is put on the plain id, not on the last candidate, so the third try is
        // my-bass-3 and not my-bass-2-3.
        candidate = base::fill("{}-{}", id, k);
    }
}

}  // namespace

std::string instruments_error_text(const std::error_code& error) { return base::os_error_text(error.value()); }

base::Result<fs::path> instruments_folder(const App& app) {
    const auto data = app_data_folder(app.environment());
    if (!data) return base::fail(kNoDataFolderText);
    const fs::path folder = *data / "instruments";
    std::error_code ec;
    // An existing folder is no error to create_directories, so every command that needs the folder
    // can call this first.
    fs::create_directories(folder, ec);
    if (ec) return base::fail(base::fill("{}: {}", folder.string(), instruments_error_text(ec)));
    return folder;
}

base::Result<audio::MonoSamples> load_instrument_take(const std::string& path) {
    auto bytes = read_whole_file(path, kMaxTakeBytes);
    // The path is put before the error text because a build reads several takes and the user has
    // to know which one failed.
    if (!bytes) return base::fail(base::fill("{}: {}", path, bytes.error()));
    auto mono = audio::load_wav_samples(*bytes);
    if (!mono) return base::fail(base::fill("{}: {}", path, mono.error()));
    return std::move(*mono);
}

base::Result<TakeAnalysis> analyze_take(const std::string& path, std::optional<std::uint64_t> layers) {
    ORTLE_TAKE(take, load_instrument_take(path));
    const float rate = static_cast<float>(take.sample_rate);
    const auto notes = sampler::analyze_take_notes(take.samples, rate, sampler::kInstrumentAnalysis);
    std::vector<float> peaks;
    for (const auto& n : notes) peaks.push_back(n.peak);
    // peaks follows the order of notes, so layer[i] belongs to notes[i]. The layers are worked out
    // within this one take and include notes without a pitch; build_zones works over the pitched
    // notes of all takes, so a note may land in another layer there.
    const auto layer = sampler::assign_layers(peaks, layer_count(layers));

    TakeAnalysis out;
    out.sample_rate = take.sample_rate;
    // 96000 samples at a rate of 48000 give 2.0 seconds. The division is done in double, as is
    // that of the note times below.
    out.seconds = static_cast<double>(take.samples.size()) / static_cast<double>(take.sample_rate);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const sampler::TakeNote& n = notes[i];
        AnalyzedNote a;
        a.start_seconds = static_cast<double>(n.start) / static_cast<double>(take.sample_rate);
        a.end_seconds = static_cast<double>(n.end) / static_cast<double>(take.sample_rate);
        // A note without a clear pitch is still listed, with its times, peak and layer; key, name
        // and cents keep their defaults.
        if (n.pitch) {
            // The name goes to the nearest key and cents tell the distance from it: pitch 40.3 is
            // key 40 with +30 cents, 39.8 is key 40 with -20. Halves round away from zero, so 40.5
            // is key 41 with -50.
            const float nearest = std::round(*n.pitch);
            a.key = *n.pitch;
            a.name = core::note_name(base::saturate_cast<std::int16_t>(nearest), false);
            // Whole cents, held as a float; a note a hair flat of its key is 0, not -0.
            const float cents = std::round((*n.pitch - nearest) * 100.0f);
            a.cents = cents == 0.0f ? 0.0f : cents;
        }
        a.peak_db = peak_db(n.peak);
        a.layer = layer[i];
        out.notes.push_back(std::move(a));
    }
    return out;
}

base::Result<InstrumentInfo> build_instrument(const fs::path& folder, const std::string& name,
                                              const std::vector<TakeSpec>& takes,
                                              std::optional<std::uint64_t> layers) {
    std::vector<audio::MonoSamples> loaded;
    loaded.reserve(takes.size());
    // All takes are loaded before a folder or file is made, so an unreadable take ends the build
    // with nothing written.
    for (const TakeSpec& spec : takes) {
        ORTLE_TAKE(take, load_instrument_take(spec.path));
        loaded.push_back(std::move(take));
    }
    const std::size_t layer_total = layer_count(layers);
    // The id has to be settled first: it names both the sample folder and the profile.
    const std::string id = free_instrument_id(folder, name);
    const fs::path home = folder / id;
    std::error_code ec;
    fs::create_directories(home, ec);
    if (ec) return base::fail(instruments_error_text(ec));

    std::vector<CutNote> cuts;
    for (std::size_t t = 0; t < loaded.size(); ++t) {
        const audio::MonoSamples& take = loaded[t];
        // The same settings as in analyze_take, so the notes cut here are those the analysis
        // showed for the same file.
        const auto notes =
            sampler::analyze_take_notes(take.samples, static_cast<float>(take.sample_rate), sampler::kInstrumentAnalysis);
        for (std::size_t n = 0; n < notes.size(); ++n) {
            const sampler::TakeNote& note = notes[n];
            if (!note.pitch) continue;  // counted all the same
            // t and n are the take's and the note's places in their lists, which keeps file names
            // distinct within a build. If note 1 of take 0 has no pitch, the files end in t0n0 and
            // t0n2.
            CutNote cut{sample_file_name(takes[t].string, *note.pitch, t, n), *note.pitch, note.start, note.end,
                        note.peak, takes[t].string};
            // end is exclusive: start 1000 and end 5000 give 4000 samples. subspan does not check
            // its bounds, so start <= end <= the take's length must hold.
            const std::span<const float> range =
                std::span(take.samples).subspan(static_cast<std::size_t>(note.start),
                                                static_cast<std::size_t>(note.end - note.start));
            const std::vector<std::uint8_t> bytes = audio::mono_wav_bytes(take.sample_rate, range);
            // A cut joins the list after its file is written, so the zones never name a sample
            // whose write failed.
            ORTLE_TRY(base::write_file_safely(home / cut.sample, bytes));
            cuts.push_back(std::move(cut));
        }
    }
    // Without a pitched note no profile is written, and so the listing shows no new instrument.
    if (cuts.empty()) return base::fail(std::string(kNoClearNotes));

    const sampler::SampledInstrument instrument = build_zones(name, cuts, layer_total);
    const std::string profile = sampler::write_sampler_profile(instrument);
    const auto* first = reinterpret_cast<const std::uint8_t*>(profile.data());
    // The profile is written last, after the samples it names. list_instruments finds instruments
    // by their profile, so a first build that stops midway does not appear in the list.
    ORTLE_TRY(base::write_file_safely(sampler::child_path(folder, id), std::span(first, profile.size())));
    return instrument_info(id, instrument);
}

base::Result<std::vector<InstrumentInfo>> list_instruments(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) return base::fail(instruments_error_text(ec));
    std::vector<std::string> names;
    // The increment that takes an error code is used so that a failing read does not throw; the
    // walk ends and the names gathered so far are still listed.
    for (; entries != fs::directory_iterator(); entries.increment(ec)) {
        if (ec) break;
        std::string e = entries->path().filename().string();
        // A name that is not valid UTF-8 is left out, since it would go into the reply as an id.
        if (base::is_valid_utf8(e)) names.push_back(std::move(e));
    }
    // One listing order for every run: the entries by name before the instruments by theirs.
    std::sort(names.begin(), names.end());
    std::vector<InstrumentInfo> out;
    for (const std::string& e : names) {
        const auto text = profile_text(folder, e);
        // Every entry name is tried as an id. One with no profile, or with a profile that cannot
        // be read or parsed, is passed over so that it does not cost the user the rest of the
        // list.
        if (!text || !*text) continue;
        auto instrument = sampler::parse_sampler_profile(e, **text);
        if (!instrument) continue;
        // The display name from the profile's first line replaces whatever name the parser set;
        // the id stands in when there is none.
        instrument->name = profile_display_name(**text).value_or(e);
        out.push_back(instrument_info(e, *instrument));
    }
    // Being stable, this sort leaves instruments of the same name in the id order made above.
    // Names compare byte by byte, so "Zeta" comes before "alpha".
    std::stable_sort(out.begin(), out.end(), [](const InstrumentInfo& a, const InstrumentInfo& b) { return a.name < b.name; });
    return out;
}

}  // namespace ortle::desktop
