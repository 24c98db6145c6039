#pragma once
// Chroma frames of notes for chord detection: for each time window, how strongly each of the
// twelve pitch classes sounds (weighted by velocity and by how much of the window the note
// covers), and the same for the bass notes alone (below MIDI note 48).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ortle::audio {

struct ChromaNote {
    double start = 0;
    double end = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;  // 0..127
};

struct ChromaWindow {
    double start = 0;
    double end = 0;
};

// Values 0..11: pitch classes C … B of every note; 12..23: those of the bass notes.
using ChromaFrame = std::array<float, 24>;

// One frame per window, in window order; frames are not normalised.
std::vector<ChromaFrame> detect_chords(std::span<const ChromaNote> notes, std::span<const ChromaWindow> windows);

}  // namespace ortle::audio
