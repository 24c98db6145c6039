#pragma once
// The built-in sound of tablature and MIDI tracks: a SoundFont synthesizer (FluidSynth) playing
// the General MIDI font, joined by a second synthesizer playing the clean-DI guitar font when
// one is loaded. The clean-DI synthesizer takes over the notes of the electric-guitar programs
// 26, 27 and 28 (never on the drum channel 9), so that those tracks sound like a direct-injected
// guitar ready for amp effects.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "ortle/audio/player/instrument.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

// A SoundFont file that a synthesizer accepted; shared by every synthesizer that plays it (its
// sample data is read once and kept while this lives).
class SoundFont {
public:
    ~SoundFont();
    SoundFont(const SoundFont&) = delete;
    SoundFont& operator=(const SoundFont&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    friend base::Result<std::shared_ptr<const SoundFont>> load_soundfont(const std::filesystem::path& path);
    SoundFont() = default;

    std::filesystem::path path_;
    void* settings_ = nullptr;
    void* keeper_ = nullptr;  // a synthesizer holding the font
};

// Reads the font and tries it out by building a synthesizer from it; the synthesizer's own
// error text when it refuses the file.
base::Result<std::shared_ptr<const SoundFont>> load_soundfont(const std::filesystem::path& path);

// Debian's General MIDI font (fluid-soundfont-gm).
std::filesystem::path general_midi_soundfont_path();

// One SoundFont synthesizer, driven only from the audio thread.
class SoundFontSynth {
public:
    virtual ~SoundFontSynth() = default;
    // One channel message (command 0x80..0xE0 with the lower four bits clear).
    virtual void channel_message(std::uint8_t channel, std::uint8_t command, std::uint8_t data1, std::uint8_t data2) = 0;
    // Ends every note of every channel: at once when `hard`, through its release otherwise.
    virtual void end_all_notes(bool hard) = 0;
    // Renders `frames` stereo frames into the two arrays, replacing their contents.
    virtual void render(std::size_t frames, float* left, float* right) = 0;
    // Starts the chorus's modulation afresh, as in a synthesizer that has rendered nothing yet
    // (FluidSynth's interface offers no way to do the same for its reverb's).
    virtual void restart_modulation() = 0;
    // The frames the synthesizer works in: a message takes effect at the start of its next block
    // of this many frames, counted from the first frame it rendered. 1 for a synthesizer that
    // takes each message at once.
    virtual std::size_t block_frames() const { return 1; }
    // The seconds after which the chorus's modulation comes back to where it started; 0 when it
    // has none.
    virtual double modulation_period() const { return 0.0; }
};

// A synthesizer for the font at the sample rate: 64 voices, reverb and chorus on, driven from
// one thread only; the synthesizer's error text when it cannot be built.
base::Result<std::unique_ptr<SoundFontSynth>> new_soundfont_synth(std::shared_ptr<const SoundFont> font,
                                                                 std::uint32_t sample_rate);

class SoundFontInstrument final : public Instrument {
public:
    // Frames the clean-DI synthesizer renders at a time.
    static constexpr std::size_t kCleanDiChunk = 4096;

    // `clean_di` may be none; both synthesizers run at `sample_rate`.
    SoundFontInstrument(std::unique_ptr<SoundFontSynth> main, std::unique_ptr<SoundFontSynth> clean_di,
                        std::uint32_t sample_rate);

    void handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    void render(std::span<float> left, std::span<float> right) override;
    void all_notes_off(bool hard) override;
    // When playback starts the synthesizers' chorus modulation starts afresh: a song sounds the
    // same whether the synthesizers ran for a while before (live) or were made for it (an
    // offline render). Where the song clock starts or jumps (a play start, a seek, a loop, a
    // wake after sleep), the synthesizers' blocks are put back on the song's grid before the
    // next message or render: the frames up to it are rendered and dropped, so that a note
    // starts at the same song frame whatever the synthesizers rendered before (live) or from
    // wherever an export began. While the clock runs the chorus's modulation also starts afresh
    // at every whole number of its periods of song time (on the grid), where one that ran from
    // the song's start comes back to its start: from the first such place after a seek on, the
    // chorus sweeps as in an export from the song's start.
    void locate(bool playing, double seconds) override;
    // It may always sleep: the rack checks the silence itself.
    bool is_idle() const override { return true; }

    // The current program of the channel (channel & 15).
    std::uint8_t program(std::uint8_t channel) const { return programs_[channel & 0x0F]; }
    bool has_clean_di() const { return clean_di_ != nullptr; }

private:
    // After a jump of the song clock, renders and drops the frames that bring the synthesizers'
    // next block start onto a song frame that is a whole number of blocks from the song's start.
    void meet_song_grid();
    void render_both(std::size_t frames, float* left, float* right);
    void restart_modulation();
    // The song frame of the `k`th restart of the chorus's modulation (k ≥ 1), on the grid.
    std::uint64_t restart_frame(std::uint64_t k) const;
    // The first restart after song frame `at` becomes the next one.
    void plan_restarts(std::uint64_t at);

    std::unique_ptr<SoundFontSynth> main_;
    std::unique_ptr<SoundFontSynth> clean_di_;
    std::array<std::uint8_t, 16> programs_{};
    double sample_rate_;
    bool playing_ = false;  // as the last locate said
    std::vector<float> scratch_left_;
    std::vector<float> scratch_right_;
    std::vector<float> dropped_left_;
    std::vector<float> dropped_right_;
    std::uint64_t rendered_ = 0;
    // The song frame of the next frame rendered, as the last jump of the clock gave it: the song
    // frame at that jump plus the frames rendered (and not dropped) since.
    std::uint64_t anchor_frame_ = 0;
    std::uint64_t anchor_rendered_ = 0;
    bool following_ = false;  // the song clock ran on from the anchor
    bool grid_pending_ = false;
    double period_frames_ = 0.0;  // the chorus's modulation period in frames; 0: no restarts
    std::uint64_t next_restart_ = 0;  // its index k
};

// The instrument with a synthesizer for the General MIDI font and, when given, one for the
// clean-DI font, at the sample rate; the synthesizer's error text when either cannot be built.
base::Result<std::unique_ptr<SoundFontInstrument>> new_soundfont_instrument(std::shared_ptr<const SoundFont> general_midi,
                                                                           std::shared_ptr<const SoundFont> clean_di,
                                                                           std::uint32_t sample_rate);

}  // namespace ortle::audio
