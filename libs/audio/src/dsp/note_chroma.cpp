/*
 * Builds one chroma frame per window, in window order, adding each overlapping note's
 * velocity-weighted share of the window to its pitch class; notes below key 48 count a second time
 * in entries 12 to 23.
 */
#include "ortle/audio/dsp/note_chroma.hpp"

#include <algorithm>

namespace ortle::audio {

std::vector<ChromaFrame> detect_chords(std::span<const ChromaNote> notes, std::span<const ChromaWindow> windows) {
    std::vector<ChromaFrame> frames;
    frames.reserve(windows.size());
    for (const ChromaWindow& window : windows) {
        ChromaFrame frame{};
        const double length = std::max(window.end - window.start, 1e-9);
        for (const ChromaNote& note : notes) {
            const double overlap = std::min(window.end, note.end) - std::max(window.start, note.start);
            if (!(overlap > 0.0)) continue;
            // Velocity 127 over half the window adds 0.5; velocities of 12 or less weigh 0.1.
            const double weight = std::max(double(note.velocity) / 127.0, 0.1) * overlap / length;
            const std::size_t pitch_class = note.key % 12;
            frame[pitch_class] += static_cast<float>(weight);
            if (note.key < 48) frame[12 + pitch_class] += static_cast<float>(weight);
        }
        frames.push_back(frame);
    }
    return frames;
}

}  // namespace ortle::audio
