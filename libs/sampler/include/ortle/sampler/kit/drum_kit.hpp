#pragma once
// The drum kit: pads, each a sample instrument on one key with its own level, pan and choke
// group. A pad's key plays its sample at the recorded pitch, one-shot unless its settings say
// otherwise; a pad of a choke group silences the group's other pads at once. Playing allocates
// nothing: blocks are rendered pad by pad through two scratch buffers of 4096 frames.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ortle/audio/player/instrument.hpp"
#include "ortle/project/sources/sound_source.hpp"
#include "ortle/sampler/instrument/sample_instrument.hpp"

namespace ortle::sampler {

class DrumKit final : public audio::Instrument {
public:
    static constexpr std::size_t kScratchFrames = 4096;

    struct Pad {
        float left_gain = 1, right_gain = 1;
        std::unique_ptr<SampleInstrument> instrument;
        std::uint8_t key = 0;
        std::uint8_t choke = 0;  // 0: none
    };

    explicit DrumKit(std::vector<Pad> pads);

    void handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    void render(std::span<float> left, std::span<float> right) override;
    void all_notes_off(bool hard) override;
    // Every pad idle; a kit without pads is idle.
    bool is_idle() const override;

    const std::vector<Pad>& pads() const { return pads_; }

private:
    std::vector<Pad> pads_;
    std::vector<float> scratch_left_, scratch_right_;
};

struct KitLoad {
    std::unique_ptr<DrumKit> kit;         // the pads that loaded, in pad order
    std::vector<std::string> messages;    // "pad {key}: {why}" for each pad left out, in pad order
};

// Finds a pad's file: its full path, or the sentence why the pad's name is refused.
using PadFileResolver = std::function<base::Result<std::filesystem::path>(const std::string& file)>;

// The kit of the pads at the output rate. Each pad's settings get "root" = its key and, when
// absent, "oneShot" = 1; pads naming one file share its samples. A pad that cannot be loaded is
// left out with its message; the kit is made even when every pad failed.
KitLoad load_instrument(const std::vector<project::KitPad>& pads, double output_rate, const PadFileResolver& resolve);

}  // namespace ortle::sampler
