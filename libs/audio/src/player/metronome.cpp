// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/player/metronome.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

namespace {

// A click is two decaying sine partials plus a decaying burst of noise. sound_click scales the
// amplitudes by volume and turns the time constants into factors per sample. Only the first
// partial has a separate accented pitch.
struct ClickSound {
    float frequency1;
    float accented_frequency1;
    float amplitude1;
    float time1;
    float frequency2;
    float amplitude2;
    float time2;
    float noise_amplitude;
    float noise_time;
    float length;
};

// Frequencies in Hz, amplitudes per unit of volume, time constants and lengths in seconds.
constexpr ClickSound kSounds[] = {
    {1100.0f, 1600.0f, 0.45f, 0.012f, 0.0f, 0.0f, 0.0f, 0.0f, 0.001f, 0.06f},          // beep
    {1850.0f, 1850.0f, 0.28f, 0.005f, 520.0f, 0.24f, 0.009f, 0.38f, 0.0025f, 0.05f},   // side stick
    {1150.0f, 1150.0f, 0.45f, 0.028f, 2900.0f, 0.12f, 0.010f, 0.1f, 0.0015f, 0.12f},   // woodblock
};

float increment(float frequency, float rate) { return 2.0f * std::numbers::pi_v<float> * frequency / rate; }
// Factor per sample that brings an amplitude down to 1/e after time_constant seconds: 0.01 s at
// 48000 Hz gives exp(-1/480), about 0.9979. The time constant must not be zero.
float decay(float time_constant, float rate) { return std::exp(-1.0f / (time_constant * rate)); }

}  // namespace

// The voice holds one click at a time, so a new click overwrites one that is still waiting or
// ringing.
void sound_click(ClickVoice& voice, double tick, double position, double ticks_per_frame, std::uint8_t volume,
                 bool accented, std::uint8_t sound, double sample_rate) {
    const ClickSound& s = kSounds[sound < 3 ? sound : 0];
    const float rate = static_cast<float>(sample_rate);
    float v = static_cast<float>(volume) / 127.0f;
    if (accented) v *= 1.33f;
    // Frames from position to the click: tick 960 seen from 950 at 0.5 ticks per frame waits 20
    // frames. A tick already behind the position gives 0 and sounds at once.
    voice.delay = base::saturate_cast<std::uint64_t>(std::max((tick - position) / ticks_per_frame, 0.0));
    voice.phase1 = 0;
    voice.increment1 = increment(accented ? s.accented_frequency1 : s.frequency1, rate);
    voice.amplitude1 = s.amplitude1 * v;
    voice.decay1 = decay(s.time1, rate);
    voice.phase2 = 0;
    voice.increment2 = increment(s.frequency2, rate);
    voice.amplitude2 = s.amplitude2 * v;
    voice.decay2 = s.time2 > 0 ? decay(s.time2, rate) : 0.0f;
    voice.noise_amplitude = s.noise_amplitude * v;
    voice.noise_decay = decay(s.noise_time, rate);
    // The xorshift generator in render_click needs a nonzero seed, because zero would stay zero.
    // The fixed seed gives each click the same noise.
    voice.noise_state = 0x9E3779B9u;
    voice.remaining = base::saturate_cast<std::uint64_t>(s.length * rate);
}

// Adds the click to what the buffers already hold. The whole state lives in the voice, so a delay
// or a tail carries over from one call to the next.
void render_click(ClickVoice& voice, std::span<float> left, std::span<float> right) {
    const std::size_t frames = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < frames; ++i) {
        if (voice.delay > 0) {
            --voice.delay;
            continue;
        }
        if (voice.remaining == 0) return;
        float s = std::sin(voice.phase1) * voice.amplitude1 + std::sin(voice.phase2) * voice.amplitude2;
        voice.phase1 += voice.increment1;
        voice.phase2 += voice.increment2;
        voice.amplitude1 *= voice.decay1;
        voice.amplitude2 *= voice.decay2;
        if (voice.noise_amplitude > 0.000001f) {
            std::uint32_t x = voice.noise_state;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            voice.noise_state = x;
            // Maps the 32-bit state to roughly -1 to 1.
            s += (static_cast<float>(x) * 0x1p-32f * 2.0f - 1.0f) * voice.noise_amplitude;
            voice.noise_amplitude *= voice.noise_decay;
        }
        left[i] += s;
        right[i] += s;
        --voice.remaining;
    }
}

bool CountInList::add(CountInClick click) {
    if (size_ == capacity) return false;
    clicks_[size_++] = click;
    return true;
}

// Measures the bar around a tick from the timeline's clicks, where a nonzero accent marks the
// start of a bar. With an accented click at 0 and plain ones at 480, 960 and 1440, tick 1000 steps
// back to 0 and yields 4 beats of 480 ticks.
BeatGrid beat_grid_at(const Timeline* timeline, double tick) {
    if (timeline == nullptr) return {};
    const std::vector<MetronomeClick>& clicks = timeline->clicks;
    const BeatGrid none{1, double(ticks_per_beat(*timeline))};
    if (clicks.empty()) return none;
    const auto after = std::partition_point(clicks.begin(), clicks.end(),
                                            [&](const MetronomeClick& c) { return double(c.tick) <= tick; });
    std::size_t start = after == clicks.begin() ? 0 : static_cast<std::size_t>(after - clicks.begin()) - 1;
    while (start > 0 && clicks[start].accent == 0) --start;
    // A beat's length needs a click after the start of the bar. Without one the grid falls back to
    // one-beat bars of the timeline's own beat length.
    if (start + 1 >= clicks.size()) return none;
    std::uint32_t beats = 1;
    while (start + beats < clicks.size() && clicks[start + beats].accent == 0) ++beats;
    return {beats, double(clicks[start + 1].tick) - double(clicks[start].tick)};
}

// Places the clicks before start and returns the tick of the first one, from which playback has to
// run. One bar of 4 beats of 480 before tick 1920 gives clicks at 0, 480, 960 and 1440. A count
// beyond the list's capacity is shortened.
double fill_count_in(CountInList& list, const Timeline* timeline, double start, std::uint32_t bars) {
    if (bars == 0) return start;
    const BeatGrid grid = beat_grid_at(timeline, start);
    const std::uint64_t wanted = std::uint64_t{bars} * grid.beats;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(CountInList::capacity, wanted));
    for (std::size_t i = 0; i < n; ++i) {
        list.add({start - double(n - i) * grid.beat_ticks, static_cast<std::uint8_t>(i % grid.beats == 0)});
    }
    return start - double(n) * grid.beat_ticks;
}

// Here the clicks begin at tick and the launch follows them. Asking again for the same tick queues
// just the bars not yet queued: after 1 bar of 4 beats, a request for 2 bars adds beats 4 to 7.
double queue_launch_count_in(CountInList& list, LaunchCountInMemory& memory, const Timeline* timeline, double tick,
                             std::uint32_t bars) {
    const BeatGrid grid = beat_grid_at(timeline, tick);
    const double launch = tick + double(bars) * grid.beats * grid.beat_ticks;
    std::uint32_t queued = 0;
    if (memory.set && std::abs(tick - memory.tick) < 1e-6) {
        if (memory.bars >= bars) return launch;
        queued = memory.bars;
    }
    // Cleared only when the cursor has passed every click, so that clicks still waiting are kept
    // and the new ones follow them.
    if (list.cursor >= list.size()) {
        list.clear();
        list.cursor = 0;
    }
    const std::uint64_t end = std::uint64_t{bars} * grid.beats;
    for (std::uint64_t h = std::uint64_t{grid.beats} * queued; h < end; ++h) {
        if (!list.add({tick + double(h) * grid.beat_ticks, static_cast<std::uint8_t>(h % grid.beats == 0)})) break;
    }
    memory = {true, tick, bars};
    return launch;
}

}  // namespace ortle::audio
