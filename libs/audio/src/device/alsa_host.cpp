/*
 * Lists ALSA's PCM devices, reports what each can do and opens streams on them. AlsaHost turns the
 * names from ALSA's hints into AlsaDevice objects that hold nothing but the name. A capability
 * question opens the PCM briefly through query_space, and ranges_of or default_of turns the result
 * into configurations. Streams are built by open_alsa_stream, which opens the PCM again for
 * itself.
 */
#include "ortle/audio/device/alsa_host.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "device/alsa_pcm.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::audio {

namespace device_detail {

// i24 is 24 bits in a four-byte word, while i24_packed takes three bytes per sample. With no
// default label, the compiler can warn when a new format is left out.
snd_pcm_format_t alsa_format(SampleFormat format) {
    switch (format) {
        case SampleFormat::i16: return SND_PCM_FORMAT_S16_LE;
        case SampleFormat::i24: return SND_PCM_FORMAT_S24_LE;
        case SampleFormat::i32: return SND_PCM_FORMAT_S32_LE;
        case SampleFormat::u16: return SND_PCM_FORMAT_U16_LE;
        case SampleFormat::f32: return SND_PCM_FORMAT_FLOAT_LE;
        case SampleFormat::f64: return SND_PCM_FORMAT_FLOAT64_LE;
        case SampleFormat::u8: return SND_PCM_FORMAT_U8;
        case SampleFormat::i8: return SND_PCM_FORMAT_S8;
        case SampleFormat::u32: return SND_PCM_FORMAT_U32_LE;
        case SampleFormat::i24_packed: return SND_PCM_FORMAT_S24_3LE;
        case SampleFormat::other: break;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

base::Result<PcmHandle> open_pcm(const std::string& name, snd_pcm_stream_t direction, int mode) {
    snd_pcm_t* pcm = nullptr;
    const int error = snd_pcm_open(&pcm, name.c_str(), direction, mode);
    if (error < 0) {
        return base::fail(base::fill("cannot open ALSA device \"{}\": {}", base::decode_utf8_lossy(name),
                                     snd_strerror(error)));
    }
    // The handle takes ownership only after a successful open, so a failed one never reaches
    // snd_pcm_close.
    return PcmHandle(pcm);
}

}  // namespace device_detail

namespace {

using device_detail::PcmHandle;

// Every format a PCM is asked about, the engine's six first in the order a default prefers them.
constexpr std::array kProbeFormats = {SampleFormat::f32, SampleFormat::i32, SampleFormat::i24, SampleFormat::i16,
                                      SampleFormat::f64, SampleFormat::u16, SampleFormat::u8, SampleFormat::i8,
                                      SampleFormat::u32, SampleFormat::i24_packed};

// The rate window offered for virtual devices, which may accept far wider ranges because they
// convert.
constexpr std::uint32_t kVirtualMinRate = 44100;
constexpr std::uint32_t kVirtualMaxRate = 96000;
// More channels than this marks a PCM as virtual in is_virtual, and default_of never picks more.
constexpr unsigned kMostCardChannels = 32;

bool is_virtual_name(const std::string& name) {
    return name == "default" || name == "pipewire" || name == "pulse";
}

// What a PCM's hardware parameters allow.
struct PcmSpace {
    unsigned min_channels = 0;
    unsigned max_channels = 0;
    unsigned min_rate = 0;
    unsigned max_rate = 0;
    std::vector<SampleFormat> formats;
};

// Opens the PCM, reads its limits and closes it again when the handle goes out of scope.
// Non-blocking mode makes a device in use fail at once instead of holding up the caller.
base::Result<PcmSpace> query_space(const std::string& name, snd_pcm_stream_t direction) {
    ORTLE_TAKE(pcm, device_detail::open_pcm(name, direction, SND_PCM_NONBLOCK));
    snd_pcm_hw_params_t* params = nullptr;
    // Allocated on the stack, so it must not outlive this function and needs no free.
    snd_pcm_hw_params_alloca(&params);
    // Loads the full configuration space. The calls below only read or test it, so one format's
    // test does not narrow the next.
    int error = snd_pcm_hw_params_any(pcm.get(), params);
    if (error < 0) {
        return base::fail(base::fill("ALSA device \"{}\" has no usable configuration: {}",
                                     base::decode_utf8_lossy(name), snd_strerror(error)));
    }
    PcmSpace space;
    int dir = 0;
    snd_pcm_hw_params_get_channels_min(params, &space.min_channels);
    snd_pcm_hw_params_get_channels_max(params, &space.max_channels);
    snd_pcm_hw_params_get_rate_min(params, &space.min_rate, &dir);
    snd_pcm_hw_params_get_rate_max(params, &space.max_rate, &dir);
    for (SampleFormat format : kProbeFormats) {
        if (snd_pcm_hw_params_test_format(pcm.get(), params, device_detail::alsa_format(format)) == 0) {
            // Keeps probe order, which default_of relies on when it takes the first format.
            space.formats.push_back(format);
        }
    }
    return space;
}

// Catches plugin PCMs under other names too, by their implausibly large channel count.
bool is_virtual(const std::string& name, const PcmSpace& space) {
    return is_virtual_name(name) || space.max_channels > kMostCardChannels;
}

// Lists one range per format and channel count. Virtual devices are cut down to mono and stereo at
// common rates, since their full space would be long and say little about the hardware. A card
// with 2 to 8 channels and 3 formats gives 21 entries.
std::vector<ConfigRange> ranges_of(const std::string& name, const PcmSpace& space) {
    std::vector<ConfigRange> ranges;
    if (is_virtual(name, space)) {
        const std::uint32_t low = std::max<std::uint32_t>(space.min_rate, kVirtualMinRate);
        const std::uint32_t high = std::min<std::uint32_t>(space.max_rate, kVirtualMaxRate);
        // Limits of 4000 to 192000 become 44100 to 96000. If the device does not overlap the
        // window, as with 8000 to 16000, low exceeds high and its own limits are kept.
        const std::uint32_t min_rate = low <= high ? low : space.min_rate;
        const std::uint32_t max_rate = low <= high ? high : space.max_rate;
        for (SampleFormat format : space.formats) {
            for (unsigned channels : {1u, 2u}) {
                if (channels < space.min_channels || channels > space.max_channels) continue;
                ranges.push_back(ConfigRange{static_cast<std::uint16_t>(channels), min_rate, max_rate, format, {}});
            }
        }
        return ranges;
    }
    for (SampleFormat format : space.formats) {
        // Not virtual means at most 32 channels here, so the loop stays short and the narrowing
        // cast loses nothing.
        for (unsigned channels = std::max(space.min_channels, 1u); channels <= space.max_channels; ++channels) {
            ranges.push_back(ConfigRange{static_cast<std::uint16_t>(channels), space.min_rate, space.max_rate, format, {}});
        }
    }
    return ranges;
}

base::Result<StreamConfig> default_of(const std::string& name, const PcmSpace& space) {
    // Without a format, front() below would read an empty vector.
    if (space.formats.empty() || space.max_channels == 0) {
        return base::fail(base::fill("ALSA device \"{}\" offers no sample format", base::decode_utf8_lossy(name)));
    }
    StreamConfig config;
    config.format = space.formats.front();  // the probe order puts the preferred format first
    // Prefers stereo within the device's limits: a mono input gives 1, and an interface fixed at 8
    // channels gives 8.
    config.channels = static_cast<std::uint16_t>(std::clamp(2u, std::max(space.min_channels, 1u),
                                                            std::min(space.max_channels, kMostCardChannels)));
    // A device that stops at 44100 gets 44100.
    config.sample_rate = std::clamp<std::uint32_t>(48000, space.min_rate, space.max_rate);
    return config;
}

// Holds no open PCM between calls. Each query asks ALSA afresh, so answers follow the device's
// current state, and a device that has vanished shows up as an error from the call, not from
// construction.
class AlsaDevice final : public AudioDevice {
public:
    explicit AlsaDevice(std::string name) : name_(std::move(name)) {}

    // Only the returned text is decoded; name_ keeps the original bytes, because ALSA needs them
    // to find the device.
    base::Result<std::string> name() const override { return base::decode_utf8_lossy(name_); }

    base::Result<std::vector<ConfigRange>> output_configs() const override {
        return configs(SND_PCM_STREAM_PLAYBACK);
    }
    base::Result<std::vector<ConfigRange>> input_configs() const override { return configs(SND_PCM_STREAM_CAPTURE); }

    base::Result<StreamConfig> default_output_config() const override {
        return default_config(SND_PCM_STREAM_PLAYBACK);
    }
    base::Result<StreamConfig> default_input_config() const override {
        return default_config(SND_PCM_STREAM_CAPTURE);
    }

    std::vector<std::string> input_channel_names(std::uint16_t) const override { return {}; }

    base::Result<std::unique_ptr<AudioStream>> build_output_stream(
        const StreamConfig& config, std::unique_ptr<StreamCallback> callback) override {
        return device_detail::open_alsa_stream(name_, SND_PCM_STREAM_PLAYBACK, config, std::move(callback));
    }
    base::Result<std::unique_ptr<AudioStream>> build_input_stream(const StreamConfig& config,
                                                                  std::unique_ptr<StreamCallback> callback) override {
        return device_detail::open_alsa_stream(name_, SND_PCM_STREAM_CAPTURE, config, std::move(callback));
    }

private:
    // Shared by both directions, since a PCM may allow different settings for playback and
    // capture.
    base::Result<std::vector<ConfigRange>> configs(snd_pcm_stream_t direction) const {
        ORTLE_TAKE(space, query_space(name_, direction));
        return ranges_of(name_, space);
    }
    base::Result<StreamConfig> default_config(snd_pcm_stream_t direction) const {
        ORTLE_TAKE(space, query_space(name_, direction));
        return default_of(name_, space);
    }

    std::string name_;  // ALSA's PCM name, as the hints give it
};

// The hint list has its own free function, which releases the array and its entries together.
struct HintsFreer {
    void operator()(void** hints) const { snd_device_name_free_hint(hints); }
};

// The PCM names ALSA's hints list for the direction ("Output" or "Input"), "default" first,
// each once, in the hints' order.
base::Result<std::vector<std::string>> pcm_names(const char* direction) {
    void** raw = nullptr;
    const int error = snd_device_name_hint(-1, "pcm", &raw);
    if (error < 0) return base::fail(base::fill("ALSA cannot list its devices: {}", snd_strerror(error)));
    // Owns the list from here on, while raw stays usable for walking it.
    std::unique_ptr<void*, HintsFreer> hints(raw);
    // Put in first so that it is offered even when the hints leave it out; the duplicate check
    // below drops a second one.
    std::vector<std::string> names{"default"};
    // ALSA ends the array with a null pointer.
    for (void** hint = raw; *hint != nullptr; ++hint) {
        // ALSA allocates each returned string for the caller, who must release it with free.
        std::unique_ptr<char, decltype(&free)> name(snd_device_name_get_hint(*hint, "NAME"), &free);
        std::unique_ptr<char, decltype(&free)> io(snd_device_name_get_hint(*hint, "IOID"), &free);
        if (!name) continue;
        if (io && std::strcmp(io.get(), direction) != 0) continue;  // no IOID: both directions
        std::string text(name.get());
        if (std::find(names.begin(), names.end(), text) == names.end()) names.push_back(std::move(text));
    }
    return names;
}

// Stateless: each listing reads the hints again, so devices plugged in later appear on the next
// call.
class AlsaHost final : public AudioHost {
public:
    base::Result<std::vector<DevicePtr>> output_devices() const override { return devices("Output"); }
    base::Result<std::vector<DevicePtr>> input_devices() const override { return devices("Input"); }
    // Made without asking ALSA whether it exists; a missing default is reported only when the
    // device is used.
    DevicePtr default_output_device() const override { return std::make_shared<AlsaDevice>("default"); }
    DevicePtr default_input_device() const override { return std::make_shared<AlsaDevice>("default"); }

private:
    static base::Result<std::vector<DevicePtr>> devices(const char* direction) {
        ORTLE_TAKE(names, pcm_names(direction));
        std::vector<DevicePtr> devices;
        // The names are moved out, as the list is not needed afterwards.
        for (std::string& name : names) devices.push_back(std::make_shared<AlsaDevice>(std::move(name)));
        return devices;
    }
};

}  // namespace

HostPtr alsa_host() { return std::make_shared<AlsaHost>(); }

}  // namespace ortle::audio
