// The SoundFont instrument on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/soundfont_instrument.hpp"

#include <algorithm>

namespace ortle::audio {

namespace {

constexpr std::uint8_t kDrumChannel = 9;
constexpr std::uint8_t kAllNotesOff = 123;

// Jazz, clean and muted electric guitar.
bool guitar_program(std::uint8_t program) { return program >= 26 && program <= 28; }

}  // namespace

void SoundFontInstrument::handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const std::uint8_t command = status & 0xF0;
    std::uint8_t& program = programs_[channel & 0x0F];
    const bool may_route = channel != kDrumChannel && clean_di_ != nullptr;
    switch (command) {
        case 0x80:
        case 0x90:
        case 0xA0:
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
    const std::size_t frames = std::min(left.size(), right.size());
    main_->render(frames, left.data(), right.data());
    if (!clean_di_) return;
    for (std::size_t at = 0; at < frames; at += kCleanDiChunk) {
        const std::size_t count = std::min(kCleanDiChunk, frames - at);
        clean_di_->render(count, scratch_left_.data(), scratch_right_.data());
        for (std::size_t i = 0; i < count; ++i) {
            left[at + i] += scratch_left_[i];
            right[at + i] += scratch_right_[i];
        }
    }
}

void SoundFontInstrument::locate(bool playing, double) {
    if (playing && !playing_) {
        main_->restart_modulation();
        if (clean_di_) clean_di_->restart_modulation();
    }
    playing_ = playing;
}

void SoundFontInstrument::all_notes_off(bool hard) {
    main_->end_all_notes(hard);
    if (clean_di_) clean_di_->end_all_notes(hard);
}

}  // namespace ortle::audio
