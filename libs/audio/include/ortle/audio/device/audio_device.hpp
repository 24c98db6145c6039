// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The device layer: hosts (ALSA, JACK, or a test's fake) list devices; a device names itself,
// reports the configurations it supports and opens streams. A stream calls its callback with
// interleaved blocks on the layer's audio thread, together with the block's instants on
// CLOCK_MONOTONIC, and reports errors (device lost, dropout, other) on a thread of the layer
// that is never the audio thread. Every block of a stream has the same number of frames.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ortle/audio/device/sample_format.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

// A family of configurations a device supports: a channel count and format over a range of rates.
struct ConfigRange {
    std::uint16_t channels = 0;
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
    SampleFormat format = SampleFormat::f32;
    // The block sizes the device can be set to, when it lets the caller choose (JACK).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> buffer_range;
    friend bool operator==(const ConfigRange&, const ConfigRange&) = default;
};

// One configuration a stream is opened with.
struct StreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    SampleFormat format = SampleFormat::f32;
    std::optional<std::uint32_t> buffer_frames;  // none: the layer's own block size
    friend bool operator==(const StreamConfig&, const StreamConfig&) = default;
};

// What went wrong with a running stream.
enum class StreamErrorKind : std::uint8_t {
    device_lost,  // the device, the host or the stream's configuration is gone
    xrun,         // a buffer underrun or overrun
    other,
};
struct StreamError {
    StreamErrorKind kind = StreamErrorKind::other;
    std::string text;
};

// When a block happens, in nanoseconds on CLOCK_MONOTONIC: the callback's instant, and the
// instant its first frame reaches the speakers (output) or reached the converter (input).
struct BlockInstants {
    std::uint64_t callback_ns = 0;
    std::uint64_t stream_ns = 0;
};

// What a stream calls. `process` runs on the layer's audio thread for each block: an output
// stream's callback fills `samples` interleaved values of the stream's format, an input stream's
// reads them. `error` runs on another thread of the layer.
class StreamCallback {
public:
    virtual ~StreamCallback() = default;
    virtual void process(void* data, std::size_t samples, const BlockInstants& when) noexcept = 0;
    virtual void error(const StreamError& error) = 0;
};

// A built stream. It runs once started; destroying it stops it, waits for its threads and then
// destroys its callback.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    virtual base::Result<void> start() = 0;
    // Frames of every block of the stream.
    virtual std::uint32_t block_frames() const = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // The device's stable, unique name (valid UTF-8), or the layer's reason it has none.
    virtual base::Result<std::string> name() const = 0;
    virtual base::Result<std::vector<ConfigRange>> output_configs() const = 0;
    virtual base::Result<std::vector<ConfigRange>> input_configs() const = 0;
    virtual base::Result<StreamConfig> default_output_config() const = 0;
    virtual base::Result<StreamConfig> default_input_config() const = 0;
    // The names the device gives its first `count` input channels (empty texts where it gives
    // none; an empty list when it names none).
    virtual std::vector<std::string> input_channel_names(std::uint16_t count) const = 0;
    virtual base::Result<std::unique_ptr<AudioStream>> build_output_stream(const StreamConfig& config,
                                                                            std::unique_ptr<StreamCallback> callback) = 0;
    virtual base::Result<std::unique_ptr<AudioStream>> build_input_stream(const StreamConfig& config,
                                                                           std::unique_ptr<StreamCallback> callback) = 0;
};

using DevicePtr = std::shared_ptr<AudioDevice>;

class AudioHost {
public:
    virtual ~AudioHost() = default;
    // Devices that play, and devices that record, in the host's order.
    virtual base::Result<std::vector<DevicePtr>> output_devices() const = 0;
    virtual base::Result<std::vector<DevicePtr>> input_devices() const = 0;
    // None when the host has no such device.
    virtual DevicePtr default_output_device() const = 0;
    virtual DevicePtr default_input_device() const = 0;
};

using HostPtr = std::shared_ptr<AudioHost>;

}  // namespace ortle::audio
