// The training recorder's commands. A capture runs outside the engine and keeps one input
// channel in memory; its stop writes a one-channel float WAV file into "takes" in the
// application data folder. When that write fails the samples stay in `Recording` and the next
// stop (or start) writes them, so a full disk or a blocked folder does not lose the take.

#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "app/folders.hpp"
#include "audio/recording_state.hpp"
#include "commands/recording/recording_commands.hpp"
#include "dispatch/handler.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::desktop {

namespace {

// symlink_status looks at the link itself, so a dangling link counts as taken. A lookup that fails
// yields a status that exists() reports as false, which ends the numbering loop in
// write_training_take and leaves the outcome to the write.
bool name_taken(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    return std::filesystem::exists(status);
}

// Peak level in dB relative to 1.0: a peak of 0.5 gives about -6.02, and one above 1.0 gives a
// positive figure. The 1e-9 floor keeps log10 away from zero, so silence comes out as -180, the
// same as an empty take.
float peak_db_of(std::span<const float> samples) {
    if (samples.empty()) return -180.0f;
    float peak = 0.0f;
    for (float s : samples)
        if (std::fabs(s) > peak) peak = std::fabs(s);  // NaN compares false and is passed over
    return static_cast<float>(20.0 * std::log10(std::max(static_cast<double>(peak), 1e-9)));
}

// Takes the take by const reference, so after a failure the caller still has the samples to keep
// for another try.
base::Result<TrainingTakeFile> write_into_takes(App& app, const UnwrittenTake& take) {
    const auto data = app_data_folder(app.environment());
    if (!data) return base::fail(std::string(kNoDataFolderText));
    return write_training_take(*data / "takes", take.label, take.sample_rate, take.samples);
}

base::Result<void> start_recording(App& app, Recording& recording, const std::optional<std::string>& device,
                                   std::optional<std::uint16_t> channel) {
    // Held to the end of the function, so two starts cannot both find the slot empty. The
    // unwritten lock is taken inside it; stop_recording never holds both, so the order cannot
    // clash.
    auto capture = recording.capture.lock();
    if (capture->has_value()) return base::fail("Already recording.");
    {
        auto unwritten = recording.unwritten.lock();
        if (unwritten->has_value()) {
            // A failure returns here, before the reset and before any capture is opened: no new
            // recording starts while the older take still cannot be written.
            ORTLE_TRY(write_into_takes(app, **unwritten));
            unwritten->reset();
        }
    }
    // A failed start returns before the assignment, so the slot stays empty and the next start is
    // not refused as already recording.
    ORTLE_TAKE(started, audio::start_training_capture(device, channel.value_or(0), recording.options));
    *capture = std::move(started);
    return {};
}

float recording_level(Recording& recording) {
    auto capture = recording.capture.lock();
    if (!capture->has_value() || !(*capture)->peak) return 0.0f;
    return (*capture)->peak->take();
}

base::Result<TrainingTakeFile> stop_recording(App& app, Recording& recording, std::optional<std::string> label) {
    // The capture lock lasts only for this statement. Emptying the slot at once means a later stop
    // takes the idle path instead of ending the same capture twice.
    std::optional<audio::TrainingCapture> taken = std::exchange(*recording.capture.lock(), std::nullopt);
    auto unwritten = recording.unwritten.lock();
    if (!taken) {
        // Idle: a take an earlier stop could not write is written now.
        if (!unwritten->has_value()) return base::fail("Not recording.");
        // The take keeps the label stored with it; a label passed to this call is not used.
        auto written = write_into_takes(app, **unwritten);
        if (written) unwritten->reset();
        return written;
    }
    UnwrittenTake take;
    // Read before the capture is moved into stop_training_capture below.
    take.sample_rate = taken->sample_rate;
    take.label = label ? std::move(*label) : std::string("take");
    take.samples = audio::stop_training_capture(std::move(*taken));
    auto written = write_into_takes(app, take);
    // start_recording clears this slot before it opens a capture, so it is normally free here; the
    // check keeps an older waiting take from being overwritten.
    if (!written && !unwritten->has_value()) *unwritten = std::move(take);
    return written;
}

}  // namespace

// "Bass é 2" becomes "Bass___2": one "_" for each space and one for the two-byte é. Dots and
// slashes are replaced too, so a label cannot add a folder or an extension. An empty label gives
// an empty slug.
std::string take_label_slug(std::string_view label) {
    std::string out;
    out.reserve(label.size());
    for (std::size_t i = 0; i < label.size();) {
        const unsigned char c = static_cast<unsigned char>(label[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        out += '_';
        // One "_" per character: a multi-byte character's continuation bytes go with it.
        std::size_t length = 1;
        // The lead byte announces the length, but only continuation bytes really present are
        // skipped. After a cut-off sequence such as E2 followed by "A", the "A" is kept and the
        // result is "_A". A stray continuation byte, below C0, gets a "_" of its own.
        if (c >= 0xC0) {
            length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            std::size_t k = 1;
            while (k < length && i + k < label.size() &&
                   (static_cast<unsigned char>(label[i + k]) & 0xC0) == 0x80)
                ++k;
            length = k;
        }
        i += length;
    }
    return out;
}

base::Result<TrainingTakeFile> write_training_take(const std::filesystem::path& folder, std::string_view label,
                                                   std::uint32_t sample_rate, std::span<const float> samples) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    const std::string stem = take_label_slug(label);
    std::filesystem::path target;
    // Takes the first gap, not the number after the highest: with take-1.wav and take-3.wav
    // present, the next file is take-2.wav.
    for (std::uint64_t n = 1;; ++n) {
        target = folder / (stem + "-" + std::to_string(n) + ".wav");
        if (!name_taken(target)) break;
    }
    const auto bytes = audio::mono_wav_bytes(sample_rate, samples);
    ORTLE_TRY(base::write_file_safely(target, bytes));
    TrainingTakeFile file;
    file.path = base::decode_utf8_lossy(target.native());
    // Reached only once the file is written. 96000 samples at a rate of 48000 give 2.0 seconds.
    file.seconds = static_cast<double>(samples.size()) / static_cast<double>(sample_rate);
    file.peak_db = peak_db_of(samples);
    return file;
}

// Omitted optional arguments arrive as nullopt; start_recording and stop_recording choose the
// defaults, channel 0 and the label "take".
void register_training_commands(CommandSet& commands) {
    declare(commands, {"start_recording", Sync, Family::AudioControl, Plain},
            make_handler(
                [](App& app, Recording& recording, std::optional<std::string> device,
                   std::optional<std::uint16_t> channel) {
                    return start_recording(app, recording, device, channel);
                },
                app_handle(), state<Recording>("recording"), opt<std::string>("device"),
                opt<std::uint16_t>("channel")));
    declare(commands, {"recording_level", Sync, Family::AudioControl, Plain},
            make_handler([](Recording& recording) { return recording_level(recording); },
                         state<Recording>("recording")));
    declare(commands, {"stop_recording", Sync, Family::AudioControl, Plain},
            make_handler(
                [](App& app, Recording& recording, std::optional<std::string> label) {
                    return stop_recording(app, recording, std::move(label));
                },
                app_handle(), state<Recording>("recording"), opt<std::string>("label")));
}

}  // namespace ortle::desktop
