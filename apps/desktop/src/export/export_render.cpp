#include "export/export_render.hpp"

#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "export/offline_instruments.hpp"
#include "ortle/audio/engine/test_sweep.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/dsp/inter_sample_peak.hpp"
#include "ortle/audio/dsp/loudness.hpp"
#include "ortle/audio/render/flac_encoder.hpp"
#include "ortle/audio/render/loudness_normalize.hpp"
#include "ortle/audio/render/mp3_encoder.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/audio/render/resample.hpp"
#include "ortle/audio/render/written_loudness.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/memory_room.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/saturating.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/project/clips/recorded_takes.hpp"
#include "ortle/project/export/content_credentials.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

std::optional<double> ProgressThrottle::pass(double fraction) {
    const double x = std::clamp(fraction, 0.0, 1.0);
    if (x >= 1.0 || x - last_ >= 0.02) {
        last_ = x;
        return x;
    }
    return std::nullopt;
}

namespace {

bool kept_in_names(char32_t c) {
    switch (c) {
        case U' ': case U'-': case U'_': case U'.': case U',': case U'(': case U')': case U'&': case U'\'':
            return true;
        default:
            break;
    }
    // The C.UTF-8 locale's character classes cover every script; it is built into the C library.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8) return ::iswalnum_l(static_cast<wint_t>(c), utf8) != 0;
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// One decimal, half away from zero; none when not finite.
std::optional<double> one_decimal(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return std::round(value * 10.0) / 10.0;
}

const char* extension_of(const ExportFormat& format) {
    switch (format.kind) {
        case ExportFormat::Kind::Wav: return "wav";
        case ExportFormat::Kind::Flac: return "flac";
        case ExportFormat::Kind::Mp3: return "mp3";
    }
    return "wav";
}

// The name limit taken where the file system gives none: ext4's, and that of most others.
constexpr std::uint64_t kNameMaxWithoutAnswer = 255;

bool routed_elsewhere(const std::optional<std::uint16_t>& pair) { return pair && *pair != 0; }

bool has_other_hardware_output(const audio::BusGraph* graph) {
    if (!graph) return false;
    const auto route = [](const audio::TrackRoute& r) { return routed_elsewhere(r.hardware_output); };
    return std::any_of(graph->slot_routes.begin(), graph->slot_routes.end(), route) ||
           std::any_of(graph->audio_routes.begin(), graph->audio_routes.end(), route) ||
           std::any_of(graph->buses.begin(), graph->buses.end(),
                       [](const audio::BusEntry& b) { return routed_elsewhere(b.hardware_output); });
}

// The render parameters every part shares.
struct Window {
    std::optional<double> end_seconds;
    double start_ticks = 0.0;
};

Window render_window(const ExportJob& job) {
    Window window;
    window.start_ticks = job.from_space ? std::max(*job.from_space, 0.0) * 240.0 : 0.0;
    if (job.to_space && job.setup.timeline) {
        const audio::Timeline& main = job.setup.timeline->main;
        const auto played = core::first_played_time(main.render.play_order, *job.to_space * 240.0);
        const double ticks = played ? *played : static_cast<double>(main.render.length);
        window.end_seconds = audio::ticks_to_seconds(main, ticks);
    }
    return window;
}

std::vector<project::AiSource> part_sources(const OfflineRenderSetup& setup, const ExportPart& part) {
    std::vector<project::AiSource> sources;
    const auto add_tab = [&](std::size_t k) {
        if (k < setup.aidi_marks.size() && setup.aidi_marks[k]) sources.emplace_back(*setup.aidi_marks[k]);
    };
    const auto add_audio = [&](std::size_t k) {
        if (k < setup.ai_take_marks.size() && setup.ai_take_marks[k]) sources.emplace_back(*setup.ai_take_marks[k]);
    };
    switch (part.kind) {
        case ExportPart::Kind::Track: add_tab(part.index); break;
        case ExportPart::Kind::AudioTrack: add_audio(part.index); break;
        case ExportPart::Kind::Mix:
            for (std::size_t k = 0; k < setup.aidi_marks.size(); ++k) add_tab(k);
            for (std::size_t k = 0; k < setup.ai_take_marks.size(); ++k) add_audio(k);
            break;
    }
    return sources;
}

// The engine tracks a part plays: every one for the mix, its own for a track, none for an audio
// track (as its request lists them).
std::optional<std::vector<std::uint16_t>> part_tracks(const ExportPart& part) {
    switch (part.kind) {
        case ExportPart::Kind::Mix: return std::nullopt;
        case ExportPart::Kind::Track: return std::vector<std::uint16_t>{static_cast<std::uint16_t>(part.index)};
        case ExportPart::Kind::AudioTrack: break;
    }
    return std::vector<std::uint16_t>{};
}

// The engine request of one part: the mix plays everything; a tab or MIDI track plays alone with
// every audio lane muted; an audio track plays alone with no engine track.
audio::OfflineRenderRequest part_request(const ExportJob& job, const Window& window,
                                         const std::vector<MixEntry>& volumes, OfflineInstruments& instruments,
                                         const ExportPart& part) {
    audio::OfflineRenderRequest request;
    request.timeline = job.setup.timeline;
    for (const MixEntry& e : volumes)
        request.mix.push_back(audio::cmd::SetTrackMix{e.track, e.mute, e.solo, e.volume, e.pan});
    std::shared_ptr<const audio::AudioTrackSet> lanes = instruments.audio_lanes;
    if (part.kind != ExportPart::Kind::Mix) {
        auto alone = lanes ? std::make_shared<audio::AudioTrackSet>(*lanes) : std::make_shared<audio::AudioTrackSet>();
        for (std::size_t a = 0; a < alone->tracks.size(); ++a)
            alone->tracks[a].muted = alone->tracks[a].muted ||
                                     !(part.kind == ExportPart::Kind::AudioTrack && part.index == a);
        lanes = std::move(alone);
        request.tracks = part_tracks(part);
    }
    request.audio_tracks = std::move(lanes);
    request.audio_chains = std::move(instruments.audio_chains);
    request.buses = instruments.bus_graph;
    request.bus_chains = std::move(instruments.bus_chains);
    request.master_chain = std::move(instruments.master_chain);
    request.start = window.start_ticks;
    request.end_seconds = window.end_seconds;
    request.tail_seconds = kExportTailSeconds;
    request.memory_room = job.memory_room;
    return request;
}

fs::path candidate(const fs::path& folder, const std::string& stem, const char* extension, std::uint64_t n) {
    if (n < 2) return folder / base::fill("{}.{}", stem, extension);
    return folder / base::fill("{} ({}).{}", stem, n, extension);
}

// The first free name from n on; an entry that exists is never overwritten.
fs::path next_free(const fs::path& folder, const std::string& stem, const char* extension, std::uint64_t& n) {
    for (;; ++n) {
        fs::path path = candidate(folder, stem, extension, n);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(path, ec))) return path;
    }
}

// The FLAC or MP3 bytes of the samples.
base::Result<std::vector<std::uint8_t>> encode_part(const ExportJob& job, std::span<const float> samples,
                                                    std::uint32_t rate) {
    if (job.format.kind == ExportFormat::Kind::Flac) return audio::encode_flac_stereo(samples, rate, job.format.flac_bits);
    return audio::encode_mp3(samples, rate, job.format.mp3_kbps, job.title, {});
}

// What an encoded FLAC or MP3 part measures once decoded; the samples' own figures should the
// decoder not read it (which only a fault of the encoder would cause).
audio::LoudnessReadings measure_encoded(const ExportJob& job, std::span<const std::uint8_t> bytes,
                                        std::span<const float> samples, std::uint32_t rate) {
    auto measured = job.format.kind == ExportFormat::Kind::Flac ? audio::measure_flac_bytes(bytes)
                                                                : audio::measure_mp3_bytes(bytes);
    return measured ? *measured : audio::measure_loudness(samples, rate);
}

// Writes the part's file under the first free name: the bytes (the encoded FLAC or MP3 file, or
// the WAV file written from the samples piece by piece) go to a temporary file of its own,
// which is then moved to a name that is still free at that moment (a file that appeared since
// the check keeps its place, and the next number is taken).
base::Result<fs::path> write_part(const ExportJob& job, const std::string& stem, std::span<const float> samples,
                                  std::uint32_t rate, const std::vector<std::uint8_t>* encoded) {
    const char* extension = extension_of(job.format);
    std::uint64_t n = 1;
    fs::path path = next_free(job.folder, stem, extension, n);
    auto writer = base::SafeFileWriter::open_unique(path);
    if (!writer) return base::fail(base::fill("Could not write {}: {}", path.string(), writer.error()));
    if (!encoded) {
        auto written = audio::write_wav_pieces(*writer, rate, 2, samples, job.format.wav);
        if (!written) {
            if (written.error() == audio::kWavTooLarge) return base::fail(std::move(written).error());
            return base::fail(base::fill("Could not write {}: {}", path.string(), written.error()));
        }
    } else if (auto w = writer->write(*encoded); !w) {
        return base::fail(base::fill("Could not write {}: {}", path.string(), w.error()));
    }
    for (;;) {
        auto placed = writer->commit_new(path);
        if (!placed) return base::fail(base::fill("Could not write {}: {}", path.string(), placed.error()));
        if (*placed) return path;
        ++n;
        path = next_free(job.folder, stem, extension, n);
    }
}

// How much lower than what a peak passed the room under the ceiling by a whole mix is lowered, dB.
constexpr double kLowerMargin = 0.01;

// A normalised mix changed after its normalisation (converted to another rate, whose filter
// moves the peaks between the samples, or watermarked) is lowered as a whole by what its true
// peak now passes the room under the ceiling by; the normalisation's gain says so.
void keep_under_ceiling(std::vector<float>& samples, double ceiling_db, audio::NormalizeResult& normalized) {
    const double peak = 20.0 * std::log10(std::max(static_cast<double>(audio::inter_sample_peak(samples)), 1e-10));
    const double over = peak - (ceiling_db - audio::kCeilingRoom);
    if (!(over > 0.0)) return;
    const double lower = -(over + kLowerMargin);
    const auto factor = static_cast<float>(std::pow(10.0, lower / 20.0));
    for (float& x : samples) x *= factor;
    normalized.gain_db += lower;
}

// How close to the target a normalised MP3 is brought as it decodes, LU, and how many times its
// mix is normalised again at the most.
constexpr double kMp3Tolerance = 0.1;
constexpr int kMp3Passes = 4;
// How much lower than what the decoded peaks passed the ceiling by the next pass limits, dB.
constexpr double kMp3OverMargin = 0.02;

// A normalised mix encoded as MP3: the samples written, the encoded bytes, what they measure
// once decoded, the normalisation's result and the watermark's outcome.
struct Mp3OnTarget {
    std::vector<float>& samples;
    std::vector<std::uint8_t>& encoded;
    audio::LoudnessReadings& meters;
    audio::NormalizeResult& normalized;
    std::optional<project::WatermarkOutcome>& mark;
};

// An MP3 decodes a little louder or softer than the mix that went in, and its true peak comes out
// higher: while the decoded file misses the target by more than 0.1 LU or passes the ceiling, the
// mix is normalised again from `unnormalized` (the render as it came) aiming higher or lower by
// what the file missed the target by and limiting lower by what its peak passed the ceiling by,
// then marked, converted, encoded and measured again (at most four passes). A target that the
// ceiling does not allow ends with the last pass (and the export's note says so).
base::Result<void> bring_mp3_to_target(const ExportJob& job, const std::vector<float>& unnormalized,
                                       std::uint32_t render_rate, const std::vector<project::AiSource>& sources,
                                       project::Watermarker& watermarker, Mp3OnTarget out) {
    const double target = job.normalize->target_lufs;
    const double ceiling = job.normalize->ceiling_db;
    // The decoded peaks are kept the same room under the ceiling as the normalised mix.
    const double peak_limit = ceiling - audio::kCeilingRoom;
    double aim = target;
    double limit_at = ceiling;
    for (int pass = 0; pass < kMp3Passes && std::isfinite(out.meters.integrated); ++pass) {
        const double miss = target - out.meters.integrated;
        const double over = std::isfinite(out.meters.true_peak) ? out.meters.true_peak - peak_limit : 0.0;
        if (std::fabs(miss) <= kMp3Tolerance && over <= 0.0) break;
        aim += miss;
        if (over > 0.0) limit_at -= over + kMp3OverMargin;
        std::vector<float> again = unnormalized;
        out.normalized = audio::normalize_loudness(again, render_rate, aim, limit_at);
        out.mark = project::apply_watermark(again, render_rate, sources, watermarker);
        if (job.sample_rate != render_rate) again = audio::kaiser_resample(again, render_rate, job.sample_rate);
        ORTLE_TAKE(bytes, encode_part(job, again, job.sample_rate));
        out.samples = std::move(again);
        out.encoded = std::move(bytes);
        out.meters = measure_encoded(job, out.encoded, out.samples, job.sample_rate);
    }
    // A decoded peak still past the ceiling after the last pass: the whole mix is lowered by the
    // excess (a true peak follows a gain exactly) and encoded once more.
    const double over = out.meters.true_peak - peak_limit;
    if (std::isfinite(over) && over > 0.0) {
        const double lower = -(over + kMp3OverMargin);
        const auto factor = static_cast<float>(std::pow(10.0, lower / 20.0));
        for (float& x : out.samples) x *= factor;
        out.normalized.gain_db += lower;
        ORTLE_TAKE(bytes, encode_part(job, out.samples, job.sample_rate));
        out.encoded = std::move(bytes);
        out.meters = measure_encoded(job, out.encoded, out.samples, job.sample_rate);
    }
    return {};
}

// One piece of work run on a thread of its own beside the caller (or by the caller when no
// thread can be started), its value taken once it is done. Destroying it waits for the work.
template <class T>
class Beside {
public:
    Beside() = default;
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    ~Beside() { wait(); }

    void start(std::function<T()> work) {
        work_ = std::move(work);
        value_.reset();
        started_ = true;
        auto thread = base::start_thread("export-part", [this] { value_.emplace(work_()); });
        if (thread) thread_ = std::move(*thread);
        else value_.emplace(work_());
    }
    bool started() const { return started_; }
    // The work's value; none when it ended by an exception.
    std::optional<T> take() {
        wait();
        started_ = false;
        std::optional<T> value = std::move(value_);
        value_.reset();
        work_ = nullptr;
        return value;
    }

private:
    void wait() {
        if (thread_.joinable()) (void)thread_.join();
    }

    std::function<T()> work_;
    std::optional<T> value_;
    base::Thread thread_;
    bool started_ = false;
};

// Whether the part's file is measured while it renders: a WAV mix written as it renders, at the
// render's rate, with nothing done to the samples between (no normalisation, no watermark).
bool measured_while_rendering(const ExportJob& job, const ExportPart& part) {
    return part.kind == ExportPart::Kind::Mix && job.format.kind == ExportFormat::Kind::Wav && !job.normalize &&
           job.sample_rate == job.setup.sample_rate && part_sources(job.setup, part).empty();
}

// The WAV file's figures measured on a thread of its own from the frames the render publishes
// (OfflineRenderFeed): the same bytes encoded and metered as measure_wav_encoding does once the
// render is over, the rest of the frames pushed after it.
class MeterBesideRender {
public:
    // Starts the reader; none when no thread can be started (the file is then measured after).
    static std::unique_ptr<MeterBesideRender> start(const ExportJob& job) {
        std::unique_ptr<MeterBesideRender> m(new MeterBesideRender(job));
        auto thread = base::start_thread("export-meter", [self = m.get()] { self->read(); });
        if (!thread) return nullptr;
        m->thread_ = std::move(*thread);
        return m;
    }
    // A render that never began (memory ran out first) stopped nothing: the reader is stopped
    // here. One that began stopped it already and waited for it to let go.
    ~MeterBesideRender() {
        if (!thread_.joinable()) return;
        feed_.stopped.store(true, std::memory_order_release);
        feed_.signal.fetch_add(1, std::memory_order_release);
        feed_.signal.notify_one();
        (void)thread_.join();
    }
    MeterBesideRender(const MeterBesideRender&) = delete;
    MeterBesideRender& operator=(const MeterBesideRender&) = delete;

    audio::OfflineRenderFeed* feed() { return &feed_; }

    // Once the render returned: the meter with the frames it measured (the first frames of the
    // render's samples), or none when they are not the render's first (its latency changed) or
    // memory ran out.
    std::optional<audio::WavEncodingMeter> take() {
        (void)thread_.join();
        if (failed_ || feed_.final_latency != feed_.latency) return std::nullopt;
        return std::move(meter_);
    }

private:
    explicit MeterBesideRender(const ExportJob& job) : meter_(audio::WavEncodingMeter(job.sample_rate, 2, job.format.wav, 0)) {}

    void read() {
        try {
            (void)audio::read_offline_feed(feed_, 16384, [this](const float* samples, std::uint64_t from, std::uint64_t to) {
                meter_->push(std::span(samples + 2 * from, static_cast<std::size_t>(2 * (to - from))));
            });
        } catch (const std::bad_alloc&) {
            failed_ = true;
        }
    }

    audio::OfflineRenderFeed feed_;
    std::optional<audio::WavEncodingMeter> meter_;
    bool failed_ = false;
    base::Thread thread_;
};

// What finishing one rendered part gives: its file, or the reason it was skipped, and its notes.
struct PartOutcome {
    std::optional<ExportedFile> file;
    std::optional<std::string> skipped;
    std::vector<std::string> notes;
    bool ai = false;  // its file has AI material and credentials beside it
};

// Part i's rendered samples brought to the loudness target, watermarked, converted, encoded,
// written and measured (steps 5.4–5.16).
base::Result<PartOutcome> finish_part(const ExportJob& job, const ExportPart& part, const std::string& stem,
                                      std::vector<float> samples, project::Watermarker& watermarker,
                                      std::optional<audio::WavEncodingMeter> begun) {
    const std::uint32_t render_rate = job.setup.sample_rate;
    PartOutcome out;
    // 5.4.
    if (part.kind != ExportPart::Kind::Mix && !(audio::peak_dbfs(samples) >= kSilentStemDb)) {
        out.skipped = part.name + " (silent)";
        return out;
    }
    // 5.5–5.6 and the file's stem were settled before the render.
    // 5.7. The limiter's note waits for the final gain (an MP3 may correct it).
    std::optional<audio::NormalizeResult> normalized;
    // An MP3 may be normalised again from the render as it came.
    std::vector<float> unnormalized;
    if (part.kind == ExportPart::Kind::Mix && job.normalize) {
        if (job.format.kind == ExportFormat::Kind::Mp3) unnormalized = samples;
        normalized =
            audio::normalize_loudness(samples, render_rate, job.normalize->target_lufs, job.normalize->ceiling_db);
    }
    // 5.9. At the render rate, before any conversion.
    const std::vector<project::AiSource> sources = part_sources(job.setup, part);
    auto mark = project::apply_watermark(samples, render_rate, sources, watermarker);
    // 5.10.
    if (job.sample_rate != render_rate) {
        std::vector<float> converted = audio::kaiser_resample(samples, render_rate, job.sample_rate);
        samples = std::move(converted);
    }
    if (normalized && (mark || job.sample_rate != render_rate))
        keep_under_ceiling(samples, job.normalize->ceiling_db, *normalized);
    // 5.11–5.13. The figures are the written file's, as it decodes.
    double peak_db = audio::peak_dbfs(samples);
    std::optional<std::vector<std::uint8_t>> encoded;
    audio::LoudnessReadings meters{};
    if (job.format.kind != ExportFormat::Kind::Wav) {
        ORTLE_TAKE(bytes, encode_part(job, samples, job.sample_rate));
        encoded = std::move(bytes);
        meters = measure_encoded(job, *encoded, samples, job.sample_rate);
    }
    // An MP3 is brought to the target as it decodes.
    if (normalized && job.format.kind == ExportFormat::Kind::Mp3) {
        ORTLE_TRY(bring_mp3_to_target(job, unnormalized, render_rate, sources, watermarker,
                                      {samples, *encoded, meters, *normalized, mark}));
        unnormalized = {};
        peak_db = audio::peak_dbfs(samples);
    }
    // A WAV file is measured from the same bytes encoded again beside its writing.
    Beside<std::optional<audio::LoudnessReadings>> measuring;
    if (!encoded) {
        // A meter begun while the part rendered takes the frames after those it measured.
        measuring.start([&job, &samples, &begun]() -> std::optional<audio::LoudnessReadings> {
            try {
                if (begun && 2 * begun->frames() <= samples.size()) {
                    begun->push(std::span(samples).subspan(static_cast<std::size_t>(2 * begun->frames())));
                    return begun->finish();
                }
                return audio::measure_wav_encoding(samples, job.sample_rate, 2, job.format.wav);
            } catch (const std::bad_alloc&) {
                return std::nullopt;
            }
        });
    }
    auto written = write_part(job, stem, samples, job.sample_rate, encoded ? &*encoded : nullptr);
    if (!encoded) {
        std::optional<std::optional<audio::LoudnessReadings>> measured = measuring.take();
        if (!measured || !*measured) return base::fail(std::string(kExportTooLarge));
        meters = **measured;
    }
    ORTLE_TAKE(path, std::move(written));
    if (normalized) {
        if (normalized->limited)
            out.notes.push_back(base::fill(kLimiterNote, job.normalize->target_lufs,
                                              job.normalize->ceiling_db, normalized->gain_db));
        if (std::isfinite(meters.integrated) &&
            std::fabs(job.normalize->target_lufs - meters.integrated) > kTargetTolerance)
            out.notes.push_back(base::fill(kTargetMissedNote, meters.integrated,
                                              job.normalize->target_lufs, job.normalize->ceiling_db));
    }
    // 5.14.
    if (mark) {
        ORTLE_TRY(project::write_content_credentials(path, sources, *mark, project::utc_timestamp()));
        out.ai = true;
    }
    // 5.15–5.16.
    const double frames = static_cast<double>(samples.size() / 2);
    out.file = ExportedFile{path.string(), part.name, frames / job.sample_rate, peak_db,
                                        one_decimal(meters.integrated), one_decimal(meters.true_peak)};
    return out;
}

base::Result<PartOutcome> finish_part_within_memory(const ExportJob& job, const ExportPart& part,
                                                    const std::string& stem, std::vector<float> samples,
                                                    project::Watermarker& watermarker,
                                                    std::optional<audio::WavEncodingMeter> begun) {
    try {
        return finish_part(job, part, stem, std::move(samples), watermarker, std::move(begun));
    } catch (const std::bad_alloc&) {
        return base::fail(std::string(kExportTooLarge));
    }
}

// The instruments of one part, a synthesizer only for the tracks it plays; none when memory ran
// out.
std::optional<OfflineInstruments> part_instruments(const ExportJob& job, const ExportPart& part, Audio& audio) {
    try {
        return build_offline_instruments(job.setup, audio, part_tracks(part));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

PartRender render_export_part(const ExportJob& job, const ExportPart& part, Audio& audio,
                              const std::atomic<bool>& cancel, const audio::RenderProgress& progress) {
    return render_export_part(job, part, build_offline_instruments(job.setup, audio, part_tracks(part)), cancel,
                              progress);
}

PartRender render_export_part(const ExportJob& job, const ExportPart& part, OfflineInstruments instruments,
                              const std::atomic<bool>& cancel, const audio::RenderProgress& progress,
                              audio::OfflineRenderFeed* feed) {
    const Window window = render_window(job);
    const std::vector<std::uint8_t> timeline_volumes =
        job.setup.timeline ? job.setup.timeline->track_base_levels : std::vector<std::uint8_t>{};
    const std::vector<MixEntry> volumes =
        scaled_track_volumes(job.setup.practice_mix, job.setup.track_levels, timeline_volumes);
    audio::OfflineRenderRequest request = part_request(job, window, volumes, instruments, part);
    request.feed = feed;
    PartRender out{audio::render_offline_engine(std::move(request), job.setup.sample_rate, *instruments.rack, cancel,
                                                progress),
                   std::move(instruments.notes)};
    return out;
}

std::string safe_file_name(std::string_view text) {
    const std::string valid = base::decode_utf8_lossy(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t at = 0; at < valid.size();) {
        const auto decoded = base::decode_utf8_at(valid, at);
        if (!decoded) break;
        if (kept_in_names(decoded->scalar)) out.append(valid, at, decoded->length);
        else out += '_';
        at += decoded->length;
    }
    std::string trimmed(base::trim_white_space(out));
    while (!trimmed.empty() && trimmed.back() == '.') trimmed.pop_back();
    return trimmed;
}

std::uint64_t folder_name_max(const fs::path& folder) {
    const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::uint64_t>(max) : kNameMaxWithoutAnswer;
}

std::string export_file_stem(std::string_view safe_title, std::string_view label, std::string_view extension,
                             std::uint64_t name_max) {
    // " (18446744073709551615)" and ".ext" after the stem, " - " between its two halves.
    constexpr std::uint64_t kNumbered = 23;
    constexpr std::uint64_t kBetween = 3;
    const std::uint64_t after = kNumbered + 1 + extension.size();
    const std::uint64_t room = name_max > after + kBetween ? name_max - after - kBetween : 0;
    if (safe_title.size() + label.size() <= room) return base::fill("{} - {}", safe_title, label);
    const auto cut = [](std::string_view text, std::uint64_t bytes) {
        return base::trim_white_space_end(base::truncate_utf8_bytes(text, static_cast<std::size_t>(bytes)));
    };
    const std::string_view kept_label = cut(label, std::max<std::uint64_t>(room / 2, room - std::min<std::uint64_t>(room, safe_title.size())));
    const std::string_view kept_title = cut(safe_title, room - kept_label.size());
    return base::fill("{} - {}", kept_title, kept_label);
}

std::optional<std::uint64_t> export_part_bytes(const ExportJob& job) {
    audio::OfflineRenderRequest request;
    request.timeline = job.setup.timeline;
    request.audio_tracks = job.setup.audio_lanes;
    request.end_seconds = render_window(job).end_seconds;
    request.tail_seconds = kExportTailSeconds;
    const std::optional<std::uint64_t> frames = audio::offline_render_frames(request, job.setup.sample_rate);
    if (!frames) return std::nullopt;
    constexpr std::uint64_t kFrameBytes = 2 * sizeof(float);
    const std::uint64_t rendered = base::saturating_mul(*frames, kFrameBytes);
    // The converted copy, beside the render it is made from.
    std::uint64_t converted = 0;
    std::uint64_t out_frames = *frames;
    if (job.sample_rate != job.setup.sample_rate && job.setup.sample_rate > 0) {
        out_frames = base::saturating_add(
            base::saturating_mul(*frames, job.sample_rate) / job.setup.sample_rate, 1);
        converted = base::saturating_mul(out_frames, kFrameBytes);
    }
    // Normalising holds the render, its scaled output and the limiter's two channels; an MP3
    // keeps the render as it came beside them, to normalise it again from.
    std::uint64_t copies = 1;
    if (job.normalize && !job.parts.empty()) copies = job.format.kind == ExportFormat::Kind::Mp3 ? 4 : 3;
    // An encoded file is never larger than its samples in 32 bits; an MP3 a tenth of that.
    std::uint64_t encoded = 0;
    if (job.format.kind == ExportFormat::Kind::Flac) encoded = base::saturating_mul(out_frames, kFrameBytes);
    if (job.format.kind == ExportFormat::Kind::Mp3) encoded = base::saturating_mul(out_frames, kFrameBytes) / 10;
    return base::saturating_add(base::saturating_add(base::saturating_mul(rendered, copies), converted), encoded);
}

bool has_hardware_insert(const std::vector<std::vector<project::EffectChain>>& chain_lists) {
    for (const auto& chains : chain_lists)
        for (const project::EffectChain& chain : chains)
            for (const project::EffectSpec& effect : chain)
                if (effect.kind == "hw.insert") return true;
    return false;
}

base::Result<ExportResult> render_export(const ExportProgressSink& progress, Audio& audio, ExportJob job,
                                         const std::atomic<bool>& cancel) {
    // 1.
    {
        std::error_code ec;
        fs::create_directories(job.folder, ec);
        if (ec) return base::fail(base::fill("Could not create {}: {}", job.folder.string(), base::os_error_text(ec.value())));
    }
    // 4. (The render window and the track volumes, steps 2 and 3, are each part's.)
    ExportResult result;
    result.skipped = job.skipped;
    result.notes = job.setup.notes;
    if (has_hardware_insert({job.setup.track_chains, job.setup.audio_chains, job.setup.bus_chains}))
        result.notes.emplace_back(kHardwareInsertNote);
    if (has_other_hardware_output(job.setup.bus_graph.get())) result.notes.emplace_back(kHardwareOutputNote);
    for (std::string& note : instrument_input_notes(job.setup)) result.notes.push_back(std::move(note));

    // 5. One part after another: its instruments built, its render, its file. What one part
    // holds at the most is known before the first is built.
    const std::size_t count = job.parts.size();
    if (count > 0) {
        const std::optional<std::uint64_t> room = job.memory_room ? job.memory_room : base::memory_room();
        const std::optional<std::uint64_t> needed = export_part_bytes(job);
        if (room && needed && *needed > *room) return base::fail(std::string(kExportTooLarge));
    }
    // The files' stems (5.5, 5.6, 5.8) are settled before anything renders: a name the folder
    // cannot hold is cut here, not refused once the part is rendered.
    const std::string safe_title = safe_file_name(job.title);
    const bool stems_first = count > 0 && job.parts.front().kind != ExportPart::Kind::Mix;
    const std::uint64_t name_max = folder_name_max(job.folder);
    std::vector<std::string> stems;
    stems.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ExportPart& part = job.parts[i];
        const std::string label = part.kind == ExportPart::Kind::Mix
                                      ? std::string("Mix")
                                      : base::fill("{:02} {}", stems_first ? i + 1 : i, safe_file_name(part.name));
        stems.push_back(export_file_stem(safe_title, label, extension_of(job.format), name_max));
    }
    project::NoWatermarker watermarker;
    std::size_t ai_files = 0;
    // The next part's instruments are built beside the finishing of the part before them, once
    // that part's own instruments are gone: the synthesizers of one part and the audio of one
    // part are held at a time.
    Beside<std::optional<OfflineInstruments>> building;
    for (std::size_t i = 0; i < count; ++i) {
        const ExportPart& part = job.parts[i];
        std::optional<OfflineInstruments> instruments;
        if (building.started()) {
            if (auto built = building.take()) instruments = std::move(*built);
        } else {
            instruments = part_instruments(job, part, audio);
        }
        if (!instruments) return base::fail(std::string(kExportTooLarge));
        std::optional<PartRender> part_render;
        // A WAV mix is measured while it renders.
        std::unique_ptr<MeterBesideRender> meter;
        std::optional<audio::WavEncodingMeter> begun;
        try {
            if (measured_while_rendering(job, part)) meter = MeterBesideRender::start(job);
            ProgressThrottle throttle;
            const audio::RenderProgress report = [&](double x) {
                if (const auto passed = throttle.pass(x); passed && progress)
                    progress(ExportProgress{i, count, part.name, *passed});
            };
            part_render.emplace(render_export_part(job, part, std::move(*instruments), cancel, report,
                                                   meter ? meter->feed() : nullptr));
            instruments.reset();
            if (meter) begun = meter->take();
            meter.reset();
        } catch (const std::bad_alloc&) {
            return base::fail(std::string(kExportTooLarge));
        }
        if (i == 0)
            for (std::string& note : part_render->notes) result.notes.push_back(std::move(note));
        auto& rendered = part_render->samples;
        if (!rendered) {
            if (rendered.error() == audio::kRenderCancelled) {
                result.cancelled = true;
                return result;
            }
            return base::fail(std::move(rendered).error());
        }
        std::vector<float> samples = std::move(rendered->samples);
        part_render.reset();
        if (i + 1 < count && !cancel.load(std::memory_order_relaxed))
            building.start([&job, &audio, &next = job.parts[i + 1]] { return part_instruments(job, next, audio); });
        ORTLE_TAKE(outcome, finish_part_within_memory(job, part, stems[i], std::move(samples), watermarker,
                                                      std::move(begun)));
        if (outcome.skipped) result.skipped.push_back(std::move(*outcome.skipped));
        for (std::string& note : outcome.notes) result.notes.push_back(std::move(note));
        if (outcome.ai) ++ai_files;
        if (outcome.file) result.files.push_back(std::move(*outcome.file));
    }

    // 6.
    if (job.format.kind == ExportFormat::Kind::Wav && !result.files.empty()) {
        double longest = 0.0;
        for (const ExportedFile& file : result.files) longest = std::max(longest, file.seconds);
        const double exact = std::round(static_cast<double>(job.sample_rate) * longest);
        const std::uint64_t frames = exact >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                                      : static_cast<std::uint64_t>(exact);
        for (ExportedFile& file : result.files) {
            if (file.seconds >= longest) continue;
            if (auto lengthened = audio::finish_wav_length(file.path, frames); !lengthened)
                return base::fail(base::fill("Could not lengthen {}: {}", file.path, lengthened.error()));
            file.seconds = longest;
        }
    }
    // 7.
    if (ai_files > 0)
        result.notes.push_back(base::fill(kAiFilesNote, ai_files,
                                          watermarker.is_available() ? kAiWatermarked : kAiNotWatermarked));
    // 8.
    const bool float_wav = job.format.kind == ExportFormat::Kind::Wav && job.format.wav == audio::WavFormat::float32;
    if (!float_wav && std::any_of(result.files.begin(), result.files.end(),
                                  [](const ExportedFile& f) { return f.peak_db > 0.0; }))
        result.notes.emplace_back(kClippedNote);
    return result;
}

}  // namespace ortle::desktop
