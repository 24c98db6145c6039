/*
 * Provides a sound source that holds at most one key and renders either a constant level or a sine
 * at that key's pitch. Note and controller calls only change the held key; the next render turns
 * it into sound. Calls are also written as text lines to the test's log, if there is one.
 */
#include "test_instrument.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ortle::audio::testing {
namespace {

class TestInstrument final : public Instrument {
public:
    explicit TestInstrument(TestInstrumentOptions options) : options_(std::move(options)) {}

    void handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
        if (options_.log) {  // the text is built only for a log, so that playing allocates nothing
            log("midi " + std::to_string(channel) + " " + std::to_string(status) + " " + std::to_string(data1) + " " +
                std::to_string(data2));
        }
        // A note on with velocity 0 counts as a note off, as MIDI defines it. The channel is not
        // looked at.
        if (status == 0x80 || (status == 0x90 && data2 == 0)) {
            // Only the held key can be released: after 60 on, 64 on, 60 off, key 64 still sounds.
            if (key_ == data1) key_ = -1;
        } else if (status == 0x90) {
            key_ = data1;
        } else if (status == 0xB0 && (data1 == 123 || data1 == 120)) {
            key_ = -1;
        }
    }
    void render(std::span<float> left, std::span<float> right) override {
        if (options_.log) {
            // Counted even when the log's record flag is false, so a test can count renders
            // without storing text.
            ++options_.log->renders;
            log("render " + std::to_string(left.size()));
        }
        fill(left, right);
    }
    void render_with_input(std::span<float> left, std::span<float> right, std::span<const float> in_left,
                           std::span<const float> in_right) override {
        if (options_.log) {
            ++options_.log->renders;
            log("input " + std::to_string(left.size()));
        }
        // The source's own sound overwrites the output first, then the input is added, so the
        // order matters. Both inputs must be at least as long as the left output.
        fill(left, right);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] += in_left[i];
            right[i] += in_right[i];
        }
    }
    void all_notes_off(bool hard) override {
        log(hard ? "off hard" : "off soft");
        key_ = -1;
    }
    void note(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint8_t string) override {
        if (options_.log) log("note " + std::to_string(channel) + " " + std::to_string(key) + " " + std::to_string(velocity) + " " +
                                std::to_string(string));
        // Velocity 0 releases whatever key is held, even another one, unlike the matching note off
        // in handle_midi.
        key_ = velocity == 0 ? -1 : key;
    }
    std::uint32_t latency() const override { return options_.latency; }
    void locate(bool playing, double seconds) override {
        log("locate " + std::to_string(playing ? 1 : 0) + " " + std::to_string(seconds));
    }
    bool is_idle() const override { return options_.is_idle; }
    bool general_midi() const override { return options_.general_midi; }

private:
    void log(std::string line) {
        if (options_.log && options_.log->record) options_.log->calls.push_back(std::move(line));
    }
    void fill(std::span<float> left, std::span<float> right) {
        if (options_.sine_hz > 0.0) {
            // Key 69 plays the given frequency and each 12 keys double it: with 440 Hz, key 81
            // gives 880 Hz. With no key held the frequency is 0, so the phase stands still and the
            // next note goes on from there.
            const double hz = key_ < 0 ? 0.0 : options_.sine_hz * std::pow(2.0, (key_ - 69) / 12.0);
            for (std::size_t i = 0; i < left.size(); ++i) {
                const float v = key_ < 0 ? 0.0f : static_cast<float>(0.25 * std::sin(phase_));
                // The phase carries over between calls, so a sine split over several blocks has no
                // jump at their borders.
                phase_ += 2.0 * std::numbers::pi * hz / options_.sample_rate;
                left[i] = v;
                right[i] = v;
            }
            return;
        }
        // Without a sine the level sounds whether or not a key is held.
        std::fill(left.begin(), left.end(), options_.level);
        std::fill(right.begin(), right.end(), options_.level);
    }

    TestInstrumentOptions options_;
    int key_ = -1;
    double phase_ = 0.0;
};

}  // namespace

Owned<Instrument> test_instrument(TestInstrumentOptions options) {
    return Owned<Instrument>(std::make_unique<TestInstrument>(std::move(options)));
}

}  // namespace ortle::audio::testing
