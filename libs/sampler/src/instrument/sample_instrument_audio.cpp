// The sample instrument on the audio thread: notes, controllers and rendering. Nothing here
// allocates or locks.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ortle/sampler/instrument/sample_instrument.hpp"

namespace ortle::sampler {

// Starts a note in the first free slot, or takes over the oldest one when none is free. A file
// without frames starts nothing, so no voice made here makes render read an empty buffer.
// handle_midi calls this only with a velocity above zero.
void SampleInstrument::note_on(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) {
    if (samples_->frames() == 0) return;
    // Ages are stamped from this counter, so a smaller age means an older note.
    ++counter_;
    Voice* voice = nullptr;
    for (Voice& v : voices_) {
        if (v.stage == Stage::Free) {
            voice = &v;
            break;
        }
    }
    if (voice == nullptr) {
        // The oldest note gives way; the lowest slot on a tie.
        voice = &voices_[0];
        for (Voice& v : voices_)
            if (v.age < voice->age) voice = &v;
    }
    const double semitones = double(key) - double(zone_.root) + double(zone_.tune);
    const double v = double(velocity) / 127.0;
    const double s = zone_.velocity;
    voice->position = static_cast<double>(zone_.start_frame);
    // File frames to move per output sample. Key 72 on root 60 with no tune gives exp2(1) = 2; a
    // 44100 Hz file at a 48000 Hz output then steps 2 × 44100 / 48000 = 1.8375 frames.
    voice->step = std::exp2(semitones / 12.0) * samples_->sample_rate / output_rate_;
    voice->age = counter_;
    // The filter memory is cleared because a reused slot still holds that of its previous note,
    // which would sound at the start of this one.
    voice->low = {};
    voice->band = {};
    // Blends a fixed gain of 1 with the squared velocity. At a setting of 0 every velocity plays
    // at 1; at 0.7, velocity 64 gives 0.3 + 0.7 × 0.254 = 0.478.
    voice->gain = static_cast<float>((1.0 - s) + s * v * v);
    voice->key = key;
    voice->channel = channel;
    // Without an attack time the voice begins at full level in Decay, so no attack ramp softens
    // its first sample.
    if (zone_.attack <= 0) {
        voice->stage = Stage::Decay;
        voice->level = 1;
    } else {
        voice->stage = Stage::Attack;
        voice->level = 0;
    }
}

// The channel is taken from the argument, not from the low bits of the status, and is masked to 0
// to 15 because it indexes bend_.
void SampleInstrument::handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                                   std::uint8_t data2) {
    channel &= 0x0F;
    const std::uint8_t key = data1 & 0x7F;
    switch (status >> 4) {
        case 0x9:
            if (data2 > 0) {
                note_on(channel, key, data2);
                return;
            }
            // A note-on with velocity 0 counts as a note-off.
            [[fallthrough]];
        case 0x8:
            // One-shot notes ignore the key's release; controller 123 still releases them.
            if (zone_.one_shot) return;
            for (Voice& v : voices_)
                if (v.key == key && v.channel == channel && v.stage != Stage::Free && v.stage != Stage::Release)
                    v.stage = Stage::Release;
            return;
        case 0xB:
            // Both controllers act on the voices of all channels: 120 cuts them at once, 123 lets
            // them fade through Release.
            if (data1 == 120) silence();
            else if (data1 == 123) all_notes_off(false);
            return;
        case 0xE:
            // Stored in semitones, with a range of two either way. The 14-bit value is centred on
            // 8192: data bytes 0 and 64 give 0, 0 and 0 give −2, and 127 and 127 give just under
            // +2.
            bend_[channel] = static_cast<float>((double(data1) + 128.0 * double(data2) - 8192.0) / 8192.0 * 2.0);
            return;
        default: return;
    }
}

void SampleInstrument::silence() {
    for (Voice& v : voices_) v.stage = Stage::Free;
}

// Unlike a note-off, the soft form also releases one-shot notes.
void SampleInstrument::all_notes_off(bool hard) {
    if (hard) {
        silence();
        return;
    }
    for (Voice& v : voices_)
        if (v.stage != Stage::Free) v.stage = Stage::Release;
}

bool SampleInstrument::is_idle() const {
    return std::all_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.stage == Stage::Free; });
}

namespace {

// Four-point Catmull-Rom between x0 and x1 at t.
inline float catmull_rom(float xm, float x0, float x1, float x2, float t) {
    // The slope at x0 is half the difference of its neighbours. The cubic passes through the known
    // frames: t = 0 gives x0, and at t = 1 the terms add up to x1.
    const float c = (x1 - xm) * 0.5f;
    const float b = xm - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float a = (x2 - xm) * 0.5f + 1.5f * (x0 - x1);
    return x0 + ((a * t + b) * t + c) * t;
}

// The file's frames as one render reads them: the neighbours of a frame limited to the file.
struct Frames {
    const float* s;
    std::int64_t last;  // F − 1
    std::size_t channels;

    // Both channels at the position (a mono file gives its one channel twice).
    void read(double position, float& left, float& right) const {
        // Positions are never negative, so truncation is the floor.
        const std::int64_t j = static_cast<std::int64_t>(position);
        // The whole part is taken off in double before narrowing, so the fraction stays precise
        // far into a long file.
        const float t = static_cast<float>(position - static_cast<double>(j));
        std::size_t f[4];
        // Away from the edges all four neighbours exist and need no clamping.
        if (j >= 1 && j + 2 <= last) {
            const std::size_t base = static_cast<std::size_t>(j - 1);
            f[0] = base, f[1] = base + 1, f[2] = base + 2, f[3] = base + 3;
        } else {
            // Near the edges the first or last frame is repeated. With last = 9, position 9 reads
            // frames 8, 9, 9, 9, and position 0 reads 0, 0, 1, 2.
            for (int k = 0; k < 4; ++k) f[k] = static_cast<std::size_t>(std::clamp<std::int64_t>(j - 1 + k, 0, last));
        }
        if (channels == 1) {
            left = right = catmull_rom(s[f[0]], s[f[1]], s[f[2]], s[f[3]], t);
            return;
        }
        // Frames are interleaved in pairs: left at the even index, right at the odd one after it.
        left = catmull_rom(s[2 * f[0]], s[2 * f[1]], s[2 * f[2]], s[2 * f[3]], t);
        right = catmull_rom(s[2 * f[0] + 1], s[2 * f[1] + 1], s[2 * f[2] + 1], s[2 * f[3] + 1], t);
    }
};

}  // namespace

// Clears both outputs, then adds the voices one after another. For each sample a voice advances
// its envelope, checks the end or loop point, interpolates the file, filters if needed, and
// applies its gain.
void SampleInstrument::render(std::span<float> left, std::span<float> right) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    const std::size_t n = std::min(left.size(), right.size());
    // A render of no samples still frees the voices marked Done and leaves the others as they are.
    if (n == 0) {
        for (Voice& v : voices_)
            if (v.stage == Stage::Done) v.stage = Stage::Free;
        return;
    }
    const double fs = output_rate_;
    // From 19000 Hz upwards the filter is skipped, so the default cutoff of 20000 leaves the sound
    // unaltered.
    const bool filter = zone_.cutoff < 19000.0f;
    const float f = static_cast<float>(2.0 * std::sin(std::numbers::pi * std::min(double(zone_.cutoff), fs / 6.0) / fs));
    const float q = 2.0f - 1.9f * zone_.resonance;
    // Level gained per sample. An attack of 10 ms at 48000 Hz takes 480 samples, so the step is
    // 1/480. The floor of 0.01 ms keeps the division away from zero.
    const float attack_step = static_cast<float>(1.0 / (std::max(double(zone_.attack), 0.01) / 1000.0 * fs));
    // Covers the distance from full level to sustain in the decay time. The floor of 0.001 keeps
    // the step above zero when sustain is 1.
    const float decay_step = static_cast<float>(std::max(1.0 - double(zone_.sustain), 0.001) /
                                                (std::max(double(zone_.decay), 0.01) / 1000.0 * fs));
    // The release time is that of a fall from full level to zero, so a note released at level 0.5
    // is gone in half of it.
    const float release_step = static_cast<float>(1.0 / (std::max(double(zone_.release), 0.01) / 1000.0 * fs));
    const double end = static_cast<double>(zone_.end_frame);
    const double loop_start = static_cast<double>(zone_.loop_start);
    // A length of zero would make fmod below return NaN, so it counts as one frame.
    const double loop_length =
        zone_.end_frame == zone_.loop_start ? 1.0 : static_cast<double>(zone_.end_frame - zone_.loop_start);
    // One-shot overrides loop: such a note ignores its note-off, so a loop could hold it without
    // end.
    const bool looping = zone_.loop && !zone_.one_shot;
    const Frames frames{samples_->samples.data(), static_cast<std::int64_t>(samples_->frames()) - 1, samples_->channels};
    const float sustain = zone_.sustain;

    for (Voice& voice : voices_) {
        if (voice.stage == Stage::Free) continue;
        // The bend is read once per voice and render, so a change is heard from the next render
        // on.
        const double bend = std::exp2(double(bend_[voice.channel]) / 12.0);
        // The voice's state is worked on in locals (the outputs could alias its floats) and
        // written back once.
        Voice v = voice;
        const double advance = bend * v.step;
        for (std::size_t i = 0; i < n; ++i) {
            bool ends = false;
            switch (v.stage) {
                case Stage::Attack:
                    v.level += attack_step;
                    if (v.level >= 1.0f) {
                        v.level = 1.0f;
                        v.stage = Stage::Decay;
                    }
                    break;
                case Stage::Decay: {
                    const float d = v.level - decay_step;
                    if (d <= sustain) {
                        v.level = sustain;
                        v.stage = Stage::Sustain;
                        // With a sustain of zero the voice ends here and gives its slot back
                        // instead of holding on in silence.
                        ends = sustain <= 0.0f;
                    } else {
                        v.level = d;
                    }
                    break;
                }
                case Stage::Sustain:
                    v.level = sustain;
                    ends = sustain <= 0.0f;
                    break;
                case Stage::Release: {
                    const float d = v.level - release_step;
                    if (d <= 0.0f) ends = true;
                    else v.level = d;
                    break;
                }
                case Stage::Done:
                case Stage::Free: ends = true; break;
            }
            if (!ends && v.position >= end) {
                // Wraps by the overshoot, keeping the fraction. With a loop from 200 to 1000,
                // position 1000.5 becomes 200.5; fmod also handles a step longer than the loop, so
                // 2700 becomes 300.
                if (looping) v.position = loop_start + std::fmod(v.position - end, loop_length);
                else ends = true;
            }
            // The check comes before the read, so an ended voice adds nothing for this sample or
            // the rest of the block.
            if (ends) {
                v.stage = Stage::Free;
                break;
            }
            float yl, yr;
            frames.read(v.position, yl, yr);
            if (filter) {
                // The order matters: low takes the band value of the previous sample, high takes
                // the new low, and band takes the new high. The low output is the one heard, with
                // separate memory for left and right.
                v.low[0] += f * v.band[0];
                const float high_l = yl - v.low[0] - q * v.band[0];
                v.band[0] += f * high_l;
                yl = v.low[0];
                v.low[1] += f * v.band[1];
                const float high_r = yr - v.low[1] - q * v.band[1];
                v.band[1] += f * high_r;
                yr = v.low[1];
            }
            const float g = v.gain * v.level;
            left[i] += g * yl;
            right[i] += g * yr;
            // Moving on after the read makes the first output sample fall on the start frame
            // itself.
            v.position += advance;
        }
        voice = v;
    }
}

}  // namespace ortle::sampler
