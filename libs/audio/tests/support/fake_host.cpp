/*
 * Stands in for an audio device layer whose streams run only when a test calls them. A new stream
 * enters itself in its device's output or input slot and leaves it when destroyed, so a test can
 * reach a stream that other code owns. Streams keep a reference to their device, which must
 * therefore outlive them. Builds, starts and closes go to the log, including attempts that the
 * spec refuses.
 */
#include "fake_host.hpp"

#include "ortle/base/format.hpp"

namespace ortle::audio::testing {

void StreamLog::add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

std::vector<std::string> StreamLog::lines() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it while other threads go on adding.
    return lines_;
}

FakeAudioDevice::FakeAudioDevice(FakeDeviceSpec spec, std::shared_ptr<StreamLog> log)
    : spec_(std::move(spec)), log_(log ? std::move(log) : std::make_shared<StreamLog>()) {}

std::string FakeAudioDevice::label() const { return spec_.name ? *spec_.name : std::string("(unnamed)"); }

std::vector<std::string> FakeAudioDevice::input_channel_names(std::uint16_t count) const {
    std::vector<std::string> names = spec_.input_channel_names;
    // The count is only an upper limit; a shorter list is not padded.
    if (names.size() > count) names.resize(count);
    return names;
}

base::Result<std::unique_ptr<AudioStream>> FakeAudioDevice::build_output_stream(
    const StreamConfig& config, std::unique_ptr<StreamCallback> callback) {
    return build(true, config, std::move(callback));
}

base::Result<std::unique_ptr<AudioStream>> FakeAudioDevice::build_input_stream(
    const StreamConfig& config, std::unique_ptr<StreamCallback> callback) {
    return build(false, config, std::move(callback));
}

base::Result<std::unique_ptr<AudioStream>> FakeAudioDevice::build(bool output, const StreamConfig& config,
                                                                  std::unique_ptr<StreamCallback> callback) {
    // Logged before the refusal check, so a refused build leaves this line but no close line, as
    // no stream was made.
    log_->add(base::fill("build {} {}", output ? "output" : "input", label()));
    if (spec_.refuse_build) return base::fail(*spec_.refuse_build);
    return std::unique_ptr<AudioStream>(std::make_unique<FakeStream>(*this, output, config, std::move(callback)));
}

FakeStream* FakeAudioDevice::output_stream() const {
    std::lock_guard lock(mutex_);
    return output_;
}

FakeStream* FakeAudioDevice::input_stream() const {
    std::lock_guard lock(mutex_);
    return input_;
}

FakeStream::FakeStream(FakeAudioDevice& device, bool output, StreamConfig config,
                       std::unique_ptr<StreamCallback> callback)
    : device_(device),
      output_(output),
      config_(config),
      frames_(config.buffer_frames ? *config.buffer_frames : device.spec_.block_frames),
      callback_(std::move(callback)) {
    // Runs after all members are set, so a stream found through the slot is complete. The newest
    // stream replaces an earlier one.
    std::lock_guard lock(device_.mutex_);
    (output_ ? device_.output_ : device_.input_) = this;
}

FakeStream::~FakeStream() {
    {
        std::lock_guard lock(device_.mutex_);
        FakeStream*& slot = output_ ? device_.output_ : device_.input_;
        // If a second stream was built before this one closed, the slot is the second's and must
        // stay.
        if (slot == this) slot = nullptr;
    }
    // The device's lock is already released here, so it is not held while the log takes its own.
    device_.log_->add(base::fill("close {} {}", output_ ? "output" : "input", device_.label()));
}

base::Result<void> FakeStream::start() {
    device_.log_->add(base::fill("start {} {}", output_ ? "output" : "input", device_.label()));
    if (device_.spec_.refuse_start) return base::fail(*device_.spec_.refuse_start);
    started_ = true;
    return {};
}

std::vector<float> FakeStream::run_block(const BlockInstants& when, const std::vector<float>& input) {
    const std::size_t samples = static_cast<std::size_t>(frames_) * config_.channels;
    // For 64 frames of 2 channels in 32-bit floats this is 128 samples and 512 bytes. Counting at
    // least one byte per sample keeps the buffer from being empty if a format's size comes back as
    // 0.
    std::vector<std::uint8_t> raw(samples * std::max<std::size_t>(sample_bytes(config_.format), 1), 0);
    if (!output_) {
        // Input beyond the block is ignored, and a short input leaves the zero bytes in place.
        for (std::size_t i = 0; i < samples && i < input.size(); ++i) {
            write_float_sample(raw.data(), config_.format, i, input[i]);
        }
    }
    callback_->process(raw.data(), samples, when);
    std::vector<float> out;
    if (output_) {
        out.reserve(samples);
        for (std::size_t i = 0; i < samples; ++i) out.push_back(read_float_sample(raw.data(), config_.format, i));
    }
    return out;
}

void FakeStream::run_raw(void* data, std::size_t samples, const BlockInstants& when) {
    // Skips the block size and the conversion, so the data must already be in the stream's format
    // and hold that many samples.
    callback_->process(data, samples, when);
}

void FakeStream::report(const StreamError& error) { callback_->error(error); }

HostLookup fake_hosts(std::map<std::uint8_t, base::Result<HostPtr>> hosts) {
    // The lookup owns the table, so it can outlive the caller's map.
    return [hosts = std::move(hosts)](std::uint8_t driver) -> base::Result<HostPtr> {
        if (auto found = hosts.find(driver); found != hosts.end()) return found->second;
        return base::fail(base::fill("No such driver {}.", driver));
    };
}

}  // namespace ortle::audio::testing
