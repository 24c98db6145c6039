#pragma once
// A scripted device layer for the engine's device tests: devices with the names, configuration
// ranges, defaults and failures a table gives, whose streams never run by themselves. A test
// drives a built stream block by block (`run_block`) and reports errors on it (`report`); every
// build, start and close lands in one shared log, so the order of opening and closing shows.
//
//   auto log = std::make_shared<StreamLog>();
//   auto card = std::make_shared<FakeAudioDevice>(FakeDeviceSpec{.name = "Card", ...}, log);
//   HostLookup hosts = fake_hosts({{0, std::make_shared<FakeHost>(FakeHostSpec{{card}, {card}, card, card})}});

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ortle/audio/device/audio_device.hpp"
#include "ortle/audio/engine/device_choice.hpp"

namespace ortle::audio::testing {

// What happened to the fake streams, in order: "build output Card", "start input Card",
// "close output Card", …
class StreamLog {
public:
    void add(std::string line);
    std::vector<std::string> lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct FakeDeviceSpec {
    base::Result<std::string> name = std::string("Fake device");
    base::Result<std::vector<ConfigRange>> output_ranges = std::vector<ConfigRange>{};
    base::Result<std::vector<ConfigRange>> input_ranges = std::vector<ConfigRange>{};
    base::Result<StreamConfig> default_output = StreamConfig{2, 48000, SampleFormat::f32, std::nullopt};
    base::Result<StreamConfig> default_input = StreamConfig{2, 48000, SampleFormat::f32, std::nullopt};
    std::vector<std::string> input_channel_names;
    std::optional<std::string> refuse_build;  // the layer's text when a stream cannot be built
    std::optional<std::string> refuse_start;  // the layer's text when a stream cannot start
    std::uint32_t block_frames = 64;
};

class FakeStream;

class FakeAudioDevice final : public AudioDevice {
public:
    FakeAudioDevice(FakeDeviceSpec spec, std::shared_ptr<StreamLog> log);

    base::Result<std::string> name() const override { return spec_.name; }
    base::Result<std::vector<ConfigRange>> output_configs() const override { return spec_.output_ranges; }
    base::Result<std::vector<ConfigRange>> input_configs() const override { return spec_.input_ranges; }
    base::Result<StreamConfig> default_output_config() const override { return spec_.default_output; }
    base::Result<StreamConfig> default_input_config() const override { return spec_.default_input; }
    std::vector<std::string> input_channel_names(std::uint16_t count) const override;
    base::Result<std::unique_ptr<AudioStream>> build_output_stream(const StreamConfig& config,
                                                                   std::unique_ptr<StreamCallback> callback) override;
    base::Result<std::unique_ptr<AudioStream>> build_input_stream(const StreamConfig& config,
                                                                  std::unique_ptr<StreamCallback> callback) override;

    // The streams built on this device that still exist (output or input), newest last.
    FakeStream* output_stream() const;
    FakeStream* input_stream() const;

private:
    friend class FakeStream;
    base::Result<std::unique_ptr<AudioStream>> build(bool output, const StreamConfig& config,
                                                     std::unique_ptr<StreamCallback> callback);
    std::string label() const;

    FakeDeviceSpec spec_;
    std::shared_ptr<StreamLog> log_;
    mutable std::mutex mutex_;
    FakeStream* output_ = nullptr;
    FakeStream* input_ = nullptr;
};

class FakeStream final : public AudioStream {
public:
    FakeStream(FakeAudioDevice& device, bool output, StreamConfig config, std::unique_ptr<StreamCallback> callback);
    ~FakeStream() override;

    base::Result<void> start() override;
    std::uint32_t block_frames() const override { return frames_; }

    const StreamConfig& config() const { return config_; }
    bool started() const { return started_; }

    // Calls the callback with one block of the stream's size in its format: an output block
    // comes back as floats; an input block is made of `input` (frame-interleaved floats, the
    // rest zeros) converted to the stream's format.
    std::vector<float> run_block(const BlockInstants& when, const std::vector<float>& input = {});
    // Calls the callback with raw device samples (any count).
    void run_raw(void* data, std::size_t samples, const BlockInstants& when);
    // Reports an error as the layer would.
    void report(const StreamError& error);

private:
    FakeAudioDevice& device_;
    bool output_;
    StreamConfig config_;
    std::uint32_t frames_;
    std::unique_ptr<StreamCallback> callback_;
    bool started_ = false;
};

struct FakeHostSpec {
    base::Result<std::vector<DevicePtr>> outputs = std::vector<DevicePtr>{};
    base::Result<std::vector<DevicePtr>> inputs = std::vector<DevicePtr>{};
    DevicePtr default_output;
    DevicePtr default_input;
};

class FakeHost final : public AudioHost {
public:
    explicit FakeHost(FakeHostSpec spec) : spec_(std::move(spec)) {}
    base::Result<std::vector<DevicePtr>> output_devices() const override { return spec_.outputs; }
    base::Result<std::vector<DevicePtr>> input_devices() const override { return spec_.inputs; }
    DevicePtr default_output_device() const override { return spec_.default_output; }
    DevicePtr default_input_device() const override { return spec_.default_input; }

private:
    FakeHostSpec spec_;
};

// A host lookup over fixed answers per driver code; a code without one gets "No such driver {}.".
HostLookup fake_hosts(std::map<std::uint8_t, base::Result<HostPtr>> hosts);

}  // namespace ortle::audio::testing
