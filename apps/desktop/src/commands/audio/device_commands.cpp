/*
 * Lists the audio devices, switches the running engine to a chosen one and stores the MIDI clock
 * settings. The commands share the AudioCore behind audio.core.lock(). A switch takes the old
 * engine out under that lock, closes and opens devices without it, and locks again to record the
 * choice, so slow device work does not block others that need the core. A new setup reaches the
 * settings only after its device has opened.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_status.hpp"
#include "commands/audio/audio_commands.hpp"
#include "dispatch/handler.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {
namespace {

// One output device of a driver, as the device chooser lists it.
struct AudioDeviceInfo {
    std::string name;
    bool is_default = false;
    std::uint16_t output_channels = 0;
    std::uint16_t input_channels = 0;
    std::vector<std::uint32_t> sample_rates;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> buffer_range;
};

// The strings are the keys the page reads, so a member can be renamed freely but a key cannot. The
// default flag is called "default" here and "isDefault" for inputs.
inline auto describe_json(json::Tag<AudioDeviceInfo>) {
    using D = AudioDeviceInfo;
    return json::record<D>("AudioDeviceInfo", json::field("name", &D::name), json::field("default", &D::is_default),
                           json::field("outputChannels", &D::output_channels),
                           json::field("inputChannels", &D::input_channels),
                           json::field("sampleRates", &D::sample_rates), json::field("bufferRange", &D::buffer_range));
}

struct InputDeviceInfo {
    std::string name;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    bool is_default = false;
};

inline auto describe_json(json::Tag<InputDeviceInfo>) {
    using D = InputDeviceInfo;
    return json::record<D>("InputDeviceInfo", json::field("name", &D::name), json::field("channels", &D::channels),
                           json::field("sampleRate", &D::sample_rate), json::field("isDefault", &D::is_default));
}

// The audio side's way to the devices (the system's when no Audio state is managed).
std::shared_ptr<EngineOpener> opener_of(App& app) {
    auto* audio = app.states().find<Audio>();
    return audio != nullptr ? audio->services().opener : system_engine_opener();
}

// Puts one space between warnings and none at the ends; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& warnings) {
    std::string out;
    for (const auto& w : warnings) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Both callers hold the core's lock, so the settings cannot change while they are being written.
// Without a settings path nothing is saved.
void write_settings(const AudioCore& core) {
    // A failed write leaves the file as it was and the settings in memory for this run.
    if (core.settings_path) (void)save_audio_settings(*core.settings_path, core.config);
}

base::Result<AudioStatus> set_audio_setup(Audio& audio, AudioSetupJson setup) {
    // A device chosen while the program starts gets the fonts the start-up is loading, and the
    // start-up's own device does not replace it afterwards.
    wait_for_audio_startup(audio);
    // Declared outside the locked block so that the engine it receives outlives the lock.
    std::shared_ptr<audio::Engine> old;
    std::shared_ptr<const audio::SoundFont> soundfont;
    AudioSetupJson previous;
    {
        auto core = audio.core.lock();
        core->device_lost = false;
        // Has to come before the exchange, while the core still holds the engine that is to stop.
        if (core->engine) (void)send_to_engine(*core, audio::cmd::Stop{});
        old = std::exchange(core->engine, nullptr);
        // The new engine is opened with the same fonts, and the previous setup is kept for going
        // back if the new device fails.
        soundfont = core->soundfont;
        previous = core->config.setup;
    }
    old.reset();  // the old device closes here, outside the lock, once no one else holds it
    EngineOpener& opener = *audio.services().opener;
    // Opened only after this function has let go of the old engine, since a driver may grant a
    // device to one user at a time.
    auto opened = opener.open(soundfont, device_setup(setup));
    if (!opened) {
        // Tries to bring the previous device back. If that fails too, no engine is started here,
        // and the caller still gets the error of the device that was asked for. The stored setup
        // needs no undoing, because only the success path below assigns it.
        if (auto back = opener.open(soundfont, device_setup(previous))) (void)start_engine(audio, std::move(*back));
        return base::fail(std::move(opened).error());
    }
    const auto warnings = start_engine(audio, std::move(*opened));
    // Asked for before locking, so that listing the drivers does not hold up others waiting for
    // the core.
    const auto drivers = opener.drivers();
    auto core = audio.core.lock();
    core->config.setup = std::move(setup);
    write_settings(*core);
    // A start without warnings clears the message, so one from an earlier device does not linger.
    core->message = warnings.empty() ? std::nullopt : std::optional(joined(warnings));
    return build_audio_status(*core, drivers);
}

base::Result<void> set_midi_clock(Audio& audio, std::optional<std::string> port, std::optional<bool> beats,
                                  std::optional<std::uint8_t> mtc) {
    // Checked before anything is stored, so a refused rate leaves the settings alone. No rate at
    // all is accepted.
    if (mtc && *mtc != 24 && *mtc != 25 && *mtc != 30)
        return base::fail("Timecode runs at 24, 25 or 30 frames per second, not " + std::to_string(*mtc) + ".");
    {
        auto core = audio.core.lock();
        // A port name of nothing but spaces counts as no port. The trimmed text is used only for
        // this test; any other name is stored exactly as given.
        if (port && base::trim_white_space(*port).empty()) port.reset();
        // All three settings are replaced on every call: a value left out is reset, not kept.
        core->config.midi_clock = std::move(port);
        // Stored inverted, so leaving beats out means they are on; only an explicit false turns
        // them off.
        core->config.no_clock_beats = beats ? !*beats : false;
        core->config.mtc_fps = mtc;
        write_settings(*core);
    }
    // Runs after the lock's block has ended. The choice is already stored by then, so an error
    // here is reported without taking it back.
    if (auto error = push_midi_clock(audio)) return base::fail(std::move(*error));
    return {};
}

}  // namespace

void register_device_commands(CommandSet& commands) {
    declare(commands, {"audio_status", Sync, Family::AudioControl, Plain},
            make_handler([](Audio& audio) { return current_audio_status(audio); }, state<Audio>("audio")));
    declare(commands, {"audio_devices", Sync, Family::AudioControl, Plain},
            make_handler(
                [](App& app, std::string driver) -> base::Result<std::vector<AudioDeviceInfo>> {
                    ORTLE_TAKE(devices, opener_of(app)->devices(driver_code(driver)));
                    std::vector<AudioDeviceInfo> out;
                    // The list belongs to this call alone, so names and sample rates can be moved
                    // out of it instead of copied.
                    for (auto& d : devices)
                        out.push_back({std::move(d.name), d.is_default, d.output_channels, d.input_channels,
                                       std::move(d.sample_rates), d.buffer_range});
                    return out;
                },
                app_handle(), arg<std::string>("driver")));
    declare(commands, {"audio_inputs", Sync, Family::EngineCore, Plain},
            make_handler(
                [](App& app) -> base::Result<std::vector<InputDeviceInfo>> {
                    ORTLE_TAKE(inputs, opener_of(app)->inputs());
                    std::vector<InputDeviceInfo> out;
                    for (auto& i : inputs)
                        out.push_back({std::move(i.name), i.channels, i.sample_rate, i.is_default});
                    return out;
                },
                app_handle()));
    declare(commands, {"set_audio_setup", Sync, Family::AudioControl, Plain},
            make_handler(
                [](Audio& audio, AudioSetupJson setup) { return set_audio_setup(audio, std::move(setup)); },
                state<Audio>("audio"), arg<AudioSetupJson>("setup")));
    // Each argument may be missing and then arrives as an empty optional, which set_midi_clock
    // treats as a reset; a caller that changes one setting has to send the others along.
    declare(commands, {"set_midi_clock", Async, Family::AudioControl, Plain},
            make_handler(
                [](Audio& audio, std::optional<std::string> port, std::optional<bool> beats,
                   std::optional<std::uint8_t> mtc) {
                    return set_midi_clock(audio, std::move(port), beats, mtc);
                },
                state<Audio>("audio"), opt<std::string>("port"), opt<bool>("beats"),
                opt<std::uint8_t>("mtc")));
}

void register_audio_commands(CommandSet& commands) {
    register_device_commands(commands);
    register_transport_commands(commands);
    register_link_commands(commands);
    register_engine_commands(commands);
}

}  // namespace ortle::desktop
