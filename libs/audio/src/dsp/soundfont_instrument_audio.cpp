// The SoundFont instrument on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/soundfont_instrument.hpp"

#include <algorithm>
#include <cmath>

namespace ortle::audio {

namespace {

// Channels count from zero here, so this is General MIDI's percussion channel 10.
constexpr std::uint8_t kDrumChannel = 9;
constexpr std::uint8_t kAllNotesOff = 123;

// Jazz, clean and muted electric guitar.
bool guitar_program(std::uint8_t program) { return program >= 26 && program <= 28; }

}  // namespace

// main_ fills the output first, then the second synthesizer is added in chunks that fit the
// scratch buffers. rendered_ counts dropped frames too, because it tracks where the synthesizers
// stand within their blocks.
void SoundFontInstrument::render_both(std::size_t frames, float* left, float* right) {
    main_->render(frames, left, right);
    if (clean_di_) {
        for (std::size_t at = 0; at < frames; at += kCleanDiChunk) {
            const std::size_t count = std::min(kCleanDiChunk, frames - at);
            clean_di_->render(count, scratch_left_.data(), scratch_right_.data());
            for (std::size_t i = 0; i < count; ++i) {
                left[at + i] += scratch_left_[i];
                right[at + i] += scratch_right_[i];
            }
        }
    }
    rendered_ += frames;
}

void SoundFontInstrument::restart_modulation() {
    main_->restart_modulation();
    if (clean_di_) clean_di_->restart_modulation();
}

// The k-th period, rounded to the nearest whole block: with a period of 1000 and blocks of 64, k =
// 1 gives 1024 and k = 2 gives 1984. Working from k each time keeps rounding errors from adding
// up.
std::uint64_t SoundFontInstrument::restart_frame(std::uint64_t k) const {
    const auto block = static_cast<double>(dropped_left_.size());
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(k) * period_frames_ / block)) * dropped_left_.size();
}

void SoundFontInstrument::plan_restarts(std::uint64_t at) {
    if (period_frames_ <= 0.0) return;
    // A first guess, which the loop raises until the restart lies strictly after at; number 0 is
    // never used.
    next_restart_ = static_cast<std::uint64_t>(static_cast<double>(at) / period_frames_);
    while (next_restart_ == 0 || restart_frame(next_restart_) <= at) ++next_restart_;
}

// After a jump, renders and discards just enough frames for block starts to fall on multiples of
// the block in song time. It runs before a message is handled, so a new note loses none of its
// start.
void SoundFontInstrument::meet_song_grid() {
    if (!grid_pending_) return;
    grid_pending_ = false;
    const std::uint64_t block = dropped_left_.size();
    if (block <= 1) return;
    const std::uint64_t song = anchor_frame_ + (rendered_ - anchor_rendered_);
    // With blocks of 64, song frame 100 and 10 frames rendered, (36 + 64 - 10) % 64 = 26 are
    // dropped, and 36 rendered frames then match 100 % 64.
    const auto drop = static_cast<std::size_t>((song % block + block - rendered_ % block) % block);
    if (drop == 0) return;
    render_both(drop, dropped_left_.data(), dropped_right_.data());
    // Moves the anchor along, so the dropped frames do not advance the song position.
    anchor_rendered_ += drop;
}

void SoundFontInstrument::handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    meet_song_grid();
    const std::uint8_t command = status & 0xF0;
    std::uint8_t& program = programs_[channel & 0x0F];
    const bool may_route = channel != kDrumChannel && clean_di_ != nullptr;
    switch (command) {
        case 0x80:
        case 0x90:
        case 0xA0:
            // Note messages go to one synthesizer only, chosen by the channel's current program;
            // controllers and program changes go to both, so their channel states agree.
            if (may_route && guitar_program(program)) {
                clean_di_->channel_message(channel, command, data1, data2);
            } else {
                main_->channel_message(channel, command, data1, data2);
            }
            return;
        case 0xC0: {
            const std::uint8_t previous = program;
            program = data1 & 0x7F;
            // Notes of a guitar program left behind would hang in the clean-DI synthesizer.
            if (may_route && guitar_program(previous) && !guitar_program(program)) {
                clean_di_->channel_message(channel, 0xB0, kAllNotesOff, 0);
            }
            if (clean_di_) clean_di_->channel_message(channel, command, data1, data2);
            main_->channel_message(channel, command, data1, data2);
            return;
        }
        default:
            if (clean_di_) clean_di_->channel_message(channel, command, data1, data2);
            main_->channel_message(channel, command, data1, data2);
            return;
    }
}

void SoundFontInstrument::render(std::span<float> left, std::span<float> right) {
    meet_song_grid();
    const std::size_t frames = std::min(left.size(), right.size());
    std::size_t done = 0;
    // The chorus's restarts that fall in the block: the frames before one are rendered first, so
    // that it takes effect at its song frame, where a block of the synthesizers starts.
    while (following_ && period_frames_ > 0.0 && done < frames) {
        const std::uint64_t song = anchor_frame_ + (rendered_ - anchor_rendered_);
        const std::uint64_t restart = restart_frame(next_restart_);
        if (restart < song) {
            plan_restarts(song);
            continue;
        }
        // A restart exactly at the block's end is left for the next call.
        if (restart >= song + (frames - done)) break;
        const auto before = static_cast<std::size_t>(restart - song);
        render_both(before, left.data() + done, right.data() + done);
        done += before;
        restart_modulation();
        ++next_restart_;
    }
    render_both(frames - done, left.data() + done, right.data() + done);
}

void SoundFontInstrument::locate(bool playing, double seconds) {
    if (playing && !playing_) restart_modulation();
    playing_ = playing;
    const double frame = seconds * sample_rate_;
    // Written as a negation so that NaN is refused too; the upper bound keeps llround within 64
    // bits.
    if (!playing || !(frame >= 0.0 && frame < 9.0e18)) {
        following_ = false;
        return;
    }
    const auto at = static_cast<std::uint64_t>(std::llround(frame));
    const std::uint64_t expected = anchor_frame_ + (rendered_ - anchor_rendered_);
    // Within a frame of where the rendering stands the clock ran on; anything else (a start, a
    // seek, a loop, frames the rack did not render while the source slept) is a jump.
    if (following_ && (at > expected ? at - expected : expected - at) <= 1) return;
    following_ = true;
    anchor_frame_ = at;
    anchor_rendered_ = rendered_;
    grid_pending_ = true;
    plan_restarts(at);
}

void SoundFontInstrument::all_notes_off(bool hard) {
    main_->end_all_notes(hard);
    if (clean_di_) clean_di_->end_all_notes(hard);
}

}  // namespace ortle::audio
