/*
 * Builds the audio status from the shared core and runs the cycle that drops a lost device and
 * reopens it. A watchdog tick reads the engine's callback health; a bad state leads to
 * handle_loss, which removes the engine and sets device_lost. Later ticks find no engine and that
 * flag, and call reconnect, which clears it once a new engine has started. The status builder
 * reads the same flag and message, so both paths emit kAudioStatus after changing them, with the
 * core lock already released.
 */
#include "audio/audio_status.hpp"

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "fmt/format.h"
#include "ortle/audio/record/take_recording.hpp"

namespace ortle::desktop {

namespace {

// Gives no note unless the saved set-up asks for a buffer size, since otherwise there is no
// request the driver could have overridden.
std::optional<std::string> buffer_note(const AudioCore& core) {
    const auto& setup = core.config.setup;
    if (!setup.buffer_frames) return std::nullopt;
    switch (driver_code(setup.driver)) {
        case audio::kDriverAsio: {
            // Zero means no figure is known, either because there is no engine or because the
            // block size still reads 0. With 256 requested, a running 512 gives the note, while 0
            // or 256 gives none.
            const std::uint32_t running =
                core.engine ? core.engine->device_status->block_frames.load(std::memory_order_relaxed) : 0;
            if (running != 0 && running != *setup.buffer_frames)
                return fmt::format("The driver uses {} frames, not {}; set the size in the interface's own control panel.",
                                   running, *setup.buffer_frames);
            return std::nullopt;
        }
        case audio::kDriverJack: return "JACK runs at its server's buffer size; set it in JACK (or PipeWire) itself.";
        default: return "The system's audio (ALSA) chooses its own buffer size; pick JACK to set it.";
    }
}

}  // namespace

Driver driver_of(std::uint8_t code) {
    switch (code) {
        case audio::kDriverAsio: return Driver::Asio;
        case audio::kDriverJack: return Driver::Jack;
        default: return Driver::Wasapi;
    }
}

AudioStatus build_audio_status(const AudioCore& core, const std::vector<std::uint8_t>& drivers) {
    AudioStatus s;
    s.ready = core.engine != nullptr;
    s.reconnecting = core.device_lost;
    std::uint64_t samples = 0;
    for (const auto& buffer : core.take_buffers)
        if (buffer) samples += buffer->size();
    // Counts 4 bytes a sample and rounds to a tenth of a million bytes: 1,234,567 samples are
    // 4,938,268 bytes, 49.38 before rounding, 49 after it, and 4.9 in the status.
    s.take_memory_mb = std::round(static_cast<double>(samples) * 4.0 / 100000.0) / 10.0;
    s.playback_warnings = core.playback_warnings;
    s.soundfont = core.soundfont_name;
    s.error = core.message;
    s.buffer_note = buffer_note(core);
    s.asio_available = std::find(drivers.begin(), drivers.end(), audio::kDriverAsio) != drivers.end();
    s.jack_available = std::find(drivers.begin(), drivers.end(), audio::kDriverJack) != drivers.end();
    s.midi_clock = core.config.midi_clock;
    s.midi_clock_beats = !core.config.no_clock_beats;
    s.mtc_fps = core.config.mtc_fps;
    // Without an engine everything below keeps its default: empty optionals, zero counts and
    // Driver::Wasapi. The driver comes from the running engine's set-up, whereas the buffer note
    // above goes by the saved one, so the two can differ.
    if (const auto* engine = core.engine.get()) {
        const auto& device = *engine->device_status;
        s.device_name = engine->output_device_name;
        s.sample_rate = engine->sample_rate;
        s.driver = driver_of(engine->setup.driver);
        const std::uint32_t frames = device.block_frames.load(std::memory_order_relaxed);
        // A zero block size leaves both fields empty instead of showing 0 ms. For example, 480
        // frames at 48000 Hz give 10 ms.
        if (frames != 0) {
            s.buffer_frames = frames;
            s.buffer_ms = static_cast<double>(frames) * 1000.0 / static_cast<double>(engine->sample_rate);
        }
        const std::uint32_t latency = device.output_latency_us.load(std::memory_order_relaxed);
        if (latency != 0) s.output_latency_ms = static_cast<double>(latency) / 1000.0;
        s.input_channels = engine->input_channel_count;
        s.input_names = engine->input_channel_names;
        s.input_device = engine->input_device_name;
        s.input_dropouts = device.input_dropouts.load(std::memory_order_relaxed);
        s.output_dropouts = device.output_dropouts.load(std::memory_order_relaxed);
        // Converts a latency in samples to milliseconds: 2400 at 48000 Hz is 50 ms.
        s.pdc_ms = static_cast<double>(engine->player_status->total_latency.load(std::memory_order_relaxed)) *
                   1000.0 / static_cast<double>(engine->sample_rate);
        s.output_channels = device.output_channels.load(std::memory_order_relaxed);
        if (auto record = find_latency_record(core.config, engine)) {
            s.round_trip_ms = record->seconds * 1000.0;
            s.loopback_input = record->input;
        }
    }
    return s;
}

AudioStatus current_audio_status(Audio& audio) {
    // The drivers are listed before the lock is taken, so other users of the core don't wait for
    // that call.
    const auto drivers = audio.services().opener->drivers();
    auto core = audio.core.lock();
    return build_audio_status(*core, drivers);
}

std::string lost_device_text(const std::string& device, const std::string& reason) {
    return "Lost the audio device \"" + device + "\" (" + reason +
           "). Reconnecting when it's back; or choose another device in Preferences.";
}

namespace {

void handle_loss(App& app, Audio& audio, const std::string& reason) {
    {
        auto core = audio.core.lock();
        // The name stays empty if the engine went away between the tick's health check and this
        // lock.
        std::string name;
        if (core->engine) {
            name = core->engine->output_device_name;
            (void)audio::push_command(*core->engine, audio::cmd::Stop{});
        }
        // With the engine gone, the next ticks have no health to read and take the retry branch
        // instead of reporting the same loss again.
        core->engine.reset();
        core->device_lost = true;
        core->message = lost_device_text(name, reason);
    }
    app.emit(kAudioStatus);
}

// Copies what opening needs under the lock, then opens the device without it, so a slow driver
// doesn't block the rest of the audio side.
void reconnect(App& app, Audio& audio) {
    std::shared_ptr<const audio::SoundFont> soundfont;
    AudioSetupJson setup;
    {
        auto core = audio.core.lock();
        soundfont = core->soundfont;
        setup = core->config.setup;
    }
    auto engine = audio.services().opener->open(soundfont, device_setup(setup));
    // A failed open changes nothing: device_lost and the loss message stay, and a later tick tries
    // again.
    if (!engine) return;
    {
        auto core = audio.core.lock();
        // The user chose another device meanwhile: that choice owns the next engine.
        if (!core->device_lost) return;
    }
    const auto warnings = start_engine(audio, std::move(*engine));
    {
        auto core = audio.core.lock();
        core->device_lost = false;
        // Clean starts clear the loss message; otherwise the warnings replace it, joined by single
        // spaces.
        if (warnings.empty()) {
            core->message.reset();
        } else {
            std::string text;
            for (const auto& w : warnings) text += (text.empty() ? "" : " ") + w;
            core->message = text;
        }
    }
    app.emit(kAudioStatus);
}

}  // namespace

void watchdog_tick(App& app, Audio& audio, Watchdog& watchdog, std::uint64_t now_ms) {
    std::optional<audio::CallbackHealth> health;
    bool lost = false;
    {
        // The health is copied out and the lock released here, because handle_loss and reconnect
        // take the same lock themselves.
        auto core = audio.core.lock();
        if (core->engine) health = audio::callback_health(*core->engine->device_status, now_ms);
        lost = core->device_lost;
    }
    if (!health) {
        if (lost && now_ms >= watchdog.next_retry) {
            // Set before the attempt, so a failed one waits its turn too. A try at 10000 ms puts
            // the next at 12000 ms or later.
            watchdog.next_retry = now_ms + kReconnectPeriodMs;
            reconnect(app, audio);
        }
        return;
    }
    // Both loss states also push next_retry forward, so the first reopen comes at least 2 s after
    // the loss. Other states need no action.
    if (health->state == 1) {
        watchdog.next_retry = now_ms + kReconnectPeriodMs;
        handle_loss(app, audio, "disconnected");
    } else if (health->state == 2) {
        watchdog.next_retry = now_ms + kReconnectPeriodMs;
        handle_loss(app, audio, fmt::format("no audio for {:.1f} s", static_cast<double>(health->value) / 1000.0));
    }
}

}  // namespace ortle::desktop
