// The GYRE runtime on the audio thread: taking over built assets, MIDI, the control update before
// every engine sub-block, the block render with its age filter, effects stage and meters.
// Nothing here locks, waits, allocates or frees: assets arrive by pointer exchange and leave
// through the retire ring, settings by triple buffer or atomic value.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "gyre_host_map.hpp"
#include "gyre_runtime.hpp"

namespace fernhollow {

namespace {

// One level per sixteenth note over a bar of four beats; syncControls picks the entry from the
// beat position and lets it decay within the step.
constexpr float stepper_pattern[16] = {1.0f, 0.0f, 0.5f, 0.3f, 1.0f, 0.0f, 0.6f, 0.0f,
                                       0.9f, 0.4f, 0.0f, 0.7f, 1.0f, 0.0f, 0.5f, 0.8f};

// NaN on either side counts as a change, so a NaN value is sent again at each update instead of
// being mistaken for one already sent.
bool different(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

// NaN is mapped to 0 first because std::clamp would pass it through, and the callers feed the
// result to lround and pow.
float clampUnit(double x) { return static_cast<float>(std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0)); }

// Maps the rate control to a power of two from 64 down to 1, used as beats per round of the path:
// 0 gives 64, 0.35 gives lround(2.1) = 2 and so 16, 1 gives 1.
int syncDivision(float rate) { return 64 >> std::min(6L, std::lround(6.0 * static_cast<double>(clampUnit(rate)))); }

}  // namespace

// Returns the engine, the effects stage, meters, filter state and note bookkeeping to rest. The
// beat position, the random walk and the live assets are left as they are. Zeroing sampleCounter
// also restarts the 64-frame grid on which renderBlock cuts its sub-blocks.
void GyreRuntime::reset() {
    if (engine != nullptr) qze_gyre_reset(engine);
    fxStage.reset();
    std::fill(std::begin(sustained), std::end(sustained), false);
    sustainDown = false;
    heldNotes = 0;
    noteEnv = 0.0f;
    ageState[0] = ageState[1] = 0.0f;
    pathPhase = 0.0;
    sampleCounter = 0;
    outPeakState[0] = outPeakState[1] = 0.0f;
    outRmsState[0] = outRmsState[1] = 0.0f;
    inRmsState[0] = inRmsState[1] = 0.0f;
    inPeakState = 0.0f;
    // With the record back at its defaults, the next control update sends the inputs of each layer
    // that differs from them.
    for (auto& sent : sentInputs) sent = SentInputs{};
}

// Queues an asset for release outside the audio thread. The slot is written before the release
// store of the index, so a reader that acquires the index also sees the pointer. There is no check
// for room here; takeOverAssets makes it before each asset it takes.
void GyreRuntime::retire(Asset* asset) {
    const std::uint32_t write = retireWrite.load(std::memory_order_relaxed);
    retireRing[write % retire_capacity] = asset;
    retireWrite.store(write + 1, std::memory_order_release);
}

// Makes the asset the layer's source and keeps it as the live one, because syncControls may hand
// the same patch or sample view to the engine again later.
void GyreRuntime::applySource(int layer, SourceAsset* asset) {
    const auto l = static_cast<std::uint32_t>(layer);
    if (engine != nullptr) {
        if (asset->kind == 2) {
            qze_gyre_set_layer_patch(engine, l, &asset->patch);
        } else if (asset->kind == 1) {
            qze_gyre_set_layer_sample(engine, l, &asset->view);
        } else {
            qze_gyre_clear_layer_source(engine, l);
        }
    }
    // The previous asset is retired after the engine has been given its replacement, not before.
    if (liveSource[layer] != nullptr) retire(liveSource[layer]);
    liveSource[layer] = asset;
}

// Installs the convolution data for a layer. An asset with liveLayer of 0 or more, or with no
// samples, clears the engine's impulse instead; in the live case syncControls names the modulating
// layer through a core value.
void GyreRuntime::applyImpulse(int layer, ImpulseAsset* asset) {
    const auto l = static_cast<std::uint32_t>(layer);
    if (engine != nullptr) {
        if (asset->liveLayer < 0 && !asset->channel[0].empty()) {
            qze_gyre_set_layer_impulse(engine, l, &asset->view, asset->prepared);
            qze_gyre_set_layer_impulse_data(engine, l, asset->bank);
        } else {
            qze_gyre_set_layer_impulse(engine, l, nullptr, nullptr);
            qze_gyre_set_layer_impulse_data(engine, l, nullptr);
        }
    }
    if (liveImpulse[layer] != nullptr) retire(liveImpulse[layer]);
    liveImpulse[layer] = asset;
}

// Picks up newly built assets at the start of a block. Each exchange empties the pending slot, so
// an asset is applied once, and its acquire side makes the builder's writes visible.
void GyreRuntime::takeOverAssets() {
    // The unsigned difference stays right when the counters wrap. Passing the test means at least
    // three slots are free, and each asset taken retires at most one. When the ring is too full
    // the method returns and the pending assets wait for a later block.
    const auto ringFull = [this] {
        return retireWrite.load(std::memory_order_relaxed) - retireRead.load(std::memory_order_acquire) + 2 >= retire_capacity;
    };
    for (int i = 0; i < layers; ++i) {
        if (ringFull()) return;
        // The plain load spares an atomic exchange in the common case of nothing pending; the
        // exchange result is still tested, as the slot may have changed in between.
        if (pendingSource[i].load(std::memory_order_relaxed) != nullptr) {
            if (SourceAsset* asset = pendingSource[i].exchange(nullptr, std::memory_order_acq_rel)) applySource(i, asset);
        }
        if (ringFull()) return;
        if (pendingImpulse[i].load(std::memory_order_relaxed) != nullptr) {
            if (ImpulseAsset* asset = pendingImpulse[i].exchange(nullptr, std::memory_order_acq_rel)) {
                // An impulse prepared for another sample rate is retired without reaching the
                // engine, and rebuildAll is raised. Rates are compared in whole hertz, so 44100.2
                // matches 44100. Live-layer and empty impulses carry no samples for the engine and
                // skip the test.
                if (asset->liveLayer < 0 && !asset->channel[0].empty() &&
                    std::llround(asset->sampleRate) != std::llround(sampleRate)) {
                    retire(asset);
                    rebuildAll.store(true);
                } else {
                    applyImpulse(i, asset);
                }
            }
        }
    }
}

void GyreRuntime::sendModSlots() {
    if (engine == nullptr) return;
    for (std::uint32_t k = 0; k < 32; ++k) {
        const RouteSlot& slot = modSlots[k];
        qze_gyre_set_mod(engine, k, static_cast<std::uint32_t>(std::max(0, slot.source)),
                         static_cast<std::uint32_t>(std::max(0, slot.target)), slot.amount);
    }
}

// Applies one channel message; the channel nibble is ignored. Missing data bytes read as 0 and the
// mask keeps note numbers within the 128 entries of sustained.
void GyreRuntime::handleMidi(const std::uint8_t* bytes, int length) {
    if (engine == nullptr || length < 1) return;
    const int d1 = length >= 2 ? bytes[1] & 0x7F : 0;
    const int d2 = length >= 3 ? bytes[2] & 0x7F : 0;
    switch (bytes[0] & 0xF0) {
        case 0x90:
            if (d2 > 0) {
                // A key struck again under the pedal drops its pending release, so lifting the
                // pedal does not cut the new note.
                sustained[d1] = false;
                qze_gyre_note_on(engine, d1, d2);
                ++heldNotes;
                break;
            }
            // A note-on with velocity 0 is a note-off in MIDI.
            [[fallthrough]];
        case 0x80:
            // The count follows keys, not sounding notes: it falls even when the pedal delays the
            // engine's note-off, and stops at 0 if a note-off has no matching note-on.
            heldNotes = std::max(0, heldNotes - 1);
            if (sustainDown) {
                sustained[d1] = true;
            } else {
                qze_gyre_note_off(engine, d1);
            }
            break;
        case 0xB0:
            if (d1 == 1) {
                qze_gyre_set_source_value(engine, 5, static_cast<float>(d2) / 127.0f);
            } else if (d1 == 64) {
                // Lifting the pedal sends the note-offs that were held back. The test on
                // sustainDown makes this happen on the transition, not on repeated pedal-up
                // values.
                if (sustainDown && d2 < 64) {
                    for (int n = 0; n < 128; ++n) {
                        if (!sustained[n]) continue;
                        sustained[n] = false;
                        qze_gyre_note_off(engine, n);
                    }
                }
                sustainDown = d2 >= 64;
            } else if (d1 == 120 || d1 == 123) {
                qze_gyre_all_notes_off(engine);
                std::fill(std::begin(sustained), std::end(sustained), false);
                heldNotes = 0;
            }
            break;
        case 0xD0:
            qze_gyre_set_source_value(engine, 6, static_cast<float>(d1) / 127.0f);
            break;
        case 0xE0:
            // The 14-bit value is centred on 8192 and scaled to -2 up to just under 2: bytes 0 and
            // 64 give 0, bytes 0 and 0 give -2.
            pitchBend = static_cast<float>((d2 * 128 + d1) - 8192) / 8192.0f * 2.0f;
            qze_gyre_pitch_bend(engine, pitchBend);
            break;
        default:
            break;
    }
}

// Runs before each engine sub-block with that sub-block's length in seconds. It advances the
// modulation clocks, merges stored core values with host parameters, derives the remaining values
// and sends what the engine needs. The engine must exist; renderBlock returns early without one.
void GyreRuntime::syncControls(double dt) {
    // Clock sources.
    beatPosition += dt * tempo / 60.0;
    // q counts sixteenth notes and h counts half beats: at beat 1.25, q is 5 and h is 2.
    const double q = 4.0 * beatPosition;
    const double i16 = std::floor(q);
    const double f16 = q - i16;
    const auto h = static_cast<std::int64_t>(std::floor(2.0 * beatPosition));
    // A linear congruential step; the top 24 bits become a float from -1 up to just under 1.
    const auto advance = [this] {
        rngState = rngState * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<double>(rngState >> 8) * (1.0 / 8388608.0) - 1.0);
    };
    // The held random value changes once per half beat, and also whenever the host moves the
    // position to another half beat.
    if (h != holdStep) {
        holdStep = h;
        holdValue = advance();
    }
    const double constant = heldNotes > 0 ? 0.05 : 0.6;
    const float target = heldNotes > 0 ? 1.0f : 0.0f;
    // The exponential form makes the envelope follow elapsed time whatever the sub-block length:
    // time constant 0.05 s while a key is held, 0.6 s after release.
    noteEnv += (target - noteEnv) * static_cast<float>(1.0 - std::exp(-dt / constant));
    const float n = advance();
    // The random step grows with the square root of dt, so the walk spreads at the same pace for
    // short and long sub-blocks. The last term pulls it back towards 0.
    walk = std::clamp(walk + static_cast<float>(std::sqrt(dt)) * n * 0.8f - static_cast<float>(dt) * walk * 0.3f, -1.0f, 1.0f);
    walkSmooth += (walk - walkSmooth) * static_cast<float>(1.0 - std::exp(-2.0 * dt));
    const auto step = static_cast<std::int64_t>(i16);
    extSources[0] = static_cast<float>(std::sin(2.0 * M_PI * (beatPosition / 4.0 - std::floor(beatPosition / 4.0))));
    // The double modulo keeps the index in 0 to 15 for negative beat positions: step -1 gives 15.
    extSources[1] = static_cast<float>(std::exp(-3.0 * f16)) * stepper_pattern[((step % 16) + 16) % 16];
    extSources[2] = holdValue;
    extSources[3] = pitchBend * 0.5f;
    extSources[4] = sustainDown ? 1.0f : 0.0f;
    extSources[5] = noteEnv;
    extSources[6] = static_cast<float>(beatPosition - std::floor(beatPosition));
    extSources[7] = walkSmooth;
    // These eight take engine source numbers 13 to 20. Numbers 1 to 4 come from host parameters
    // below, 5 and 6 from the modulation wheel and channel pressure in handleMidi.
    for (int k = 0; k < 8; ++k) qze_gyre_set_source_value(engine, static_cast<std::uint32_t>(13 + k), extSources[k]);

    // Core values, overridden by host parameters.
    float v[core_count];
    for (int i = 0; i < core_count; ++i) v[i] = coreValues[i].load(std::memory_order_relaxed);
    float rate = 0.35f;
    float spread = 0.7f;
    float age = 0.0f;
    float m[6] = {};
    // Bounded by host_capacity as well as by the route list, so hostValues is not read past that
    // capacity.
    const std::size_t routes = std::min(hostRoutes.size(), static_cast<std::size_t>(host_capacity));
    for (std::size_t i = 0; i < routes; ++i) {
        const HostRoute& route = hostRoutes[i];
        const float a = hostValues[i];
        if (route.map != gyre_map_special) {
            // A host route replaces the stored core value for this update; the stored value itself
            // stays unchanged. If two routes share a target, the later one wins.
            if (route.target >= 0 && route.target < core_count) v[route.target] = gyrePlainFromHost(route.target, route.map, a);
            continue;
        }
        const int t = route.target;
        if (t == 1000) rate = a;
        else if (t == 1001) spread = a;
        else if (t == 1002) age = a;
        else if (t >= 1003 && t <= 1008) m[t - 1003] = a;
        else if (t >= 1009 && t <= 1012) qze_gyre_set_source_value(engine, static_cast<std::uint32_t>(t - 1008), a);
    }

    // Without a route for 1013 the path counts as switched on. With one, a value of 0.5 or less
    // forces mode 0.
    const int pathMode = !hasSpecial(1013) || hostSpecial(1013) > 0.5f ? pathKind.load(std::memory_order_relaxed) : 0;
    const bool isParked = parked.load(std::memory_order_relaxed);
    const bool synced = tempoSync.load(std::memory_order_relaxed);
    // A free-running path with rate 0 must stand still, because the rate formula below would still
    // give 0.01.
    const bool stopped = !isParked && !synced && rate <= 0.0f;
    qze_gyre_set_motion_hold(engine, stopped ? 1 : 0);
    qze_gyre_set_drift(engine, isParked ? -1.0f : (hasSpecial(1014) ? hostSpecial(1014) : 0.0f));
    // The host value spans -24 to +24 dB and is turned into a gain as a power of two: 0.5 gives 0
    // dB and gain 1, while 1 gives 24 dB and about 15.85.
    const float trim = hasSpecial(1015)
                           ? static_cast<float>(std::pow(2.0, ((2.0 * hostSpecial(1015) - 1.0) * 24.0) / 6.0206))
                           : 1.0f;
    // Kept for the input meter in renderBlock, which applies the gain itself.
    inputTrimGain = trim;
    qze_gyre_set_input_trim(engine, trim);

    for (int k = 0; k < layers; ++k) {
        SentInputs now;
        now.source = hasSpecial(1016 + k) && hostSpecial(1016 + k) > 0.5f ? 1 : 0;
        now.impulse = hasSpecial(1019 + k) && hostSpecial(1019 + k) > 0.5f ? 1 : 0;
        now.gate = hasSpecial(1022 + k) && hostSpecial(1022 + k) > 0.5f ? 1 : 0;
        now.window = inputWindow[k].load(std::memory_order_relaxed);
        const SentInputs& was = sentInputs[k];
        if (now.source != was.source || now.impulse != was.impulse || now.gate != was.gate || different(now.window, was.window)) {
            qze_gyre_set_layer_inputs(engine, static_cast<std::uint32_t>(k), now.source, now.impulse, now.gate, now.window);
            // When a layer's source input is switched off, its live patch or sample is handed to
            // the engine again.
            if (was.source == 1 && now.source == 0 && liveSource[k] != nullptr) {
                if (liveSource[k]->kind == 2) {
                    qze_gyre_set_layer_patch(engine, static_cast<std::uint32_t>(k), &liveSource[k]->patch);
                } else if (liveSource[k]->kind == 1) {
                    qze_gyre_set_layer_sample(engine, static_cast<std::uint32_t>(k), &liveSource[k]->view);
                }
            }
            sentInputs[k] = now;
        }
    }

    // Derived core values.
    v[QZE_G_GYRE_PATH] = pathMode == 1 ? 1.0f : (pathMode == 2 ? 3.0f : 0.0f);
    v[QZE_G_GYRE_SYNC] = synced ? static_cast<float>(syncDivision(rate)) : 0.0f;
    // An exponential scale from 0.01 to 20: the middle position 0.5 gives about 0.447.
    v[QZE_G_GYRE_RATE] = static_cast<float>(0.01 * std::pow(2000.0, static_cast<double>(clampUnit(rate))));
    v[QZE_G_GYRE_SIZE_X] = spread;
    v[QZE_G_GYRE_SIZE_Y] = spread * 0.64f;
    v[QZE_G_DRIVE] = std::max(v[QZE_G_DRIVE], age * 0.8f);
    for (int k = 0; k < layers; ++k) {
        const ImpulseAsset* impulse = liveImpulse[k];
        // Each layer has a block of 42 core values starting at 24. The stored number is one above
        // the live layer, leaving 0 for no live impulse.
        v[24 + 42 * k + QZE_L_MOD_SOURCE] = impulse != nullptr && impulse->liveLayer >= 0 ? static_cast<float>(impulse->liveLayer + 1) : 0.0f;
    }

    // The drawn path moves the puck.
    if (pathMode == 3 && path.count >= 2) {
        double speed = 0.0;
        if (!stopped) {
            speed = synced ? (tempo / 60.0) / static_cast<double>(syncDivision(rate))
                           : 0.01 * std::pow(2000.0, static_cast<double>(clampUnit(rate)));
        }
        const double direction = v[QZE_G_GYRE_DIR] > 0.5f ? -1.0 : 1.0;
        // Phase is the fraction of one trip round the closed path. Synced at 120 beats per minute
        // with division 16, speed is 2 / 16 = 0.125, one round in 16 beats.
        pathPhase += speed * dt * direction;
        pathPhase -= std::floor(pathPhase);
        // Subtracting the floor from a tiny negative phase can round to exactly 1, and a
        // non-finite speed gives NaN; both restart at 0.
        if (!(pathPhase >= 0.0 && pathPhase < 1.0)) pathPhase = 0.0;
        const int count = path.count;
        // Finds the point by distance along the outline. For a square with sides of 1, phase 0.625
        // gives length 2.5, so segment 2 at t = 0.5. The last segment runs back to point 0.
        const float length = static_cast<float>(pathPhase) * cumulative[count];
        int segment = 0;
        while (segment < count - 1 && length > cumulative[segment + 1]) ++segment;
        // The floor avoids dividing by zero when two neighbouring points coincide.
        const float span = std::max(cumulative[segment + 1] - cumulative[segment], 1e-6f);
        const float t = std::clamp((length - cumulative[segment]) / span, 0.0f, 1.0f);
        const int next = (segment + 1) % count;
        const float x = path.x[segment] + (path.x[next] - path.x[segment]) * t;
        const float y = path.y[segment] + (path.y[next] - path.y[segment]) * t;
        // The drawing is centred on the mean of its points, so the stored puck position becomes
        // its centre and spread 0.7 shows it at its drawn size.
        float cx = 0.0f;
        float cy = 0.0f;
        for (int i = 0; i < count; ++i) {
            cx += path.x[i];
            cy += path.y[i];
        }
        cx /= static_cast<float>(count);
        cy /= static_cast<float>(count);
        const float scale = spread / 0.7f;
        v[QZE_G_PUCK_X] = std::clamp((x - cx) * scale + v[QZE_G_PUCK_X], -1.0f, 1.0f);
        v[QZE_G_PUCK_Y] = std::clamp((y - cy) * scale + v[QZE_G_PUCK_Y], -1.0f, 1.0f);
    }

    // Core values go to the engine only when they change.
    for (int i = 0; i < core_count; ++i) {
        // The first update sends the whole set, since sentValues holds nothing to compare with
        // yet.
        if (!allSent || different(v[i], sentValues[i])) {
            qze_gyre_set_param(engine, static_cast<std::uint32_t>(i), v[i]);
            sentValues[i] = v[i];
        }
    }
    allSent = true;

    // The effects block.
    qze_fx_t fx;
    qze_fx_defaults(&fx);
    const auto level = [](float x) {
        const long q15 = std::lround(static_cast<double>(std::isnan(x) ? 0.0f : x) * 32767.0);
        // An effect that is switched on gets at least 1, so its level differs from the 0 used for
        // off. An input of 0.5 gives 16384.
        return static_cast<std::int16_t>(std::max(1L, std::clamp(q15, 0L, 32767L)));
    };
    fx.fuzz_amount = fxSettings.on[0] ? level(m[0]) : 0;
    fx.tape_drive = fxSettings.on[1] ? level(m[1]) : 0;
    fx.ens_mode = fxSettings.on[2] ? static_cast<std::uint8_t>(std::clamp(fxSettings.ensembleMode, 1, 4)) : 0;
    fx.ens_mix = level(m[2]);
    fx.bbd_mix = fxSettings.on[3] ? level(m[3]) : 0;
    fx.oil_mix = fxSettings.on[4] ? level(m[4]) : 0;
    fx.rev_type = static_cast<std::uint8_t>(std::clamp(fxSettings.reverbType, 0, 1));
    fx.rev_amount = fxSettings.on[5] ? level(m[5]) : 0;
    // Two sync settings share one byte, echo in the high four bits and oil in the low four: 5 and
    // 3 give 83.
    fx.fx_sync = static_cast<std::uint8_t>(std::clamp(fxSettings.echoSync, 0, 15) * 16 + std::clamp(fxSettings.oilSync, 0, 15));
    fxStage.fx = fx;

    // The age filter.
    if (!(age >= 0.001f)) {
        ageCoef = 1.0f;
    } else {
        // The cutoff falls from 20 kHz to about 3.3 kHz at age 1, and is capped at 0.45 of the
        // sample rate.
        const double fc = std::min(0.45 * sampleRate, 20000.0 * std::pow(2.0, -2.6 * static_cast<double>(age)));
        ageCoef = static_cast<float>(1.0 - std::exp(-2.0 * M_PI * fc / sampleRate));
    }
}

// Renders one host block in chunks, each divided into sub-blocks at 64-frame grid points and MIDI
// events. Events must be ordered by offset, since only the next one is examined.
void GyreRuntime::renderBlock(float* outL, float* outR, const float* inL, const float* inR, int frames,
                              const BlockMidiEvent* events, int eventCount) {
    const auto started = std::chrono::steady_clock::now();
    if (engine == nullptr) {
        for (int i = 0; i < frames; ++i) {
            if (outL != nullptr) outL[i] = 0.0f;
            if (outR != nullptr) outR[i] = 0.0f;
        }
        return;
    }
    takeOverAssets();
    // The host tempo reaches the engine's synced puck paths every block.
    if (tempo > 1.0 && tempo < 1000.0) qze_gyre_set_tempo(engine, static_cast<float>(tempo));

    DrawnPath fresh;
    if (pathBuffer.take(fresh)) {
        path = fresh;
        path.count = std::clamp(path.count, 0, 64);
        cumulative[0] = 0.0f;
        for (int k = 0; k < path.count; ++k) {
            const int next = (k + 1) % path.count;
            cumulative[k + 1] = cumulative[k] + std::hypot(path.x[next] - path.x[k], path.y[next] - path.y[k]);
        }
    }
    if (modBuffer.take(modSlots)) sendModSlots();
    GyreFxSettings fxFresh;
    if (fxBuffer.take(fxFresh)) fxSettings = fxFresh;
    // While the host plays, its position replaces the local one each block; otherwise the beat
    // clock runs on from where it was.
    if (hostPlaying) beatPosition = hostBeat;

    const std::uint32_t uiEnd = uiMidiWrite.load(std::memory_order_acquire);
    // Notes from the interface are applied before the block's host events. Byte 3 of an entry
    // holds the message length, and the read index is released after the loop so the slots are not
    // reused while being read.
    for (std::uint32_t r = uiMidiRead.load(std::memory_order_relaxed); r != uiEnd; ++r) {
        const std::uint8_t* entry = uiMidi[r % ui_midi_capacity];
        handleMidi(entry, entry[3]);
    }
    uiMidiRead.store(uiEnd, std::memory_order_release);

    inputChannels.store(inL == nullptr ? 0 : (inR == nullptr ? 1 : 2), std::memory_order_relaxed);

    float inputL[chunk];
    float inputR[chunk];
    float workL[chunk];
    float workR[chunk];
    const double rate = sampleRate;
    int event = 0;
    const auto eventTime = [&](int index) { return std::clamp(events[index].offset, 0, std::max(0, frames - 1)); };
    for (int s = 0; s < frames; s += chunk) {
        const int c = std::min(chunk, frames - s);
        // Meter coefficients depend on the chunk length, so a short last chunk keeps the same 0.3
        // s smoothing and 1.5 s peak fall.
        const float a = static_cast<float>(1.0 - std::exp(-static_cast<double>(c) / (0.3 * rate)));
        const float decay = static_cast<float>(std::exp(-static_cast<double>(c) / (1.5 * rate)));
        if (inL != nullptr) {
            const float g = inputTrimGain;
            double sumL = 0.0;
            double sumR = 0.0;
            for (int i = 0; i < c; ++i) {
                float l = inL[s + i];
                float r = inR != nullptr ? inR[s + i] : l;
                // Non-finite input becomes silence and the rest is limited to 4 either way. The
                // engine gets these samples without trim, as it received the gain separately; the
                // meters include it.
                l = std::isfinite(l) ? std::clamp(l, -4.0f, 4.0f) : 0.0f;
                r = std::isfinite(r) ? std::clamp(r, -4.0f, 4.0f) : 0.0f;
                inputL[i] = l;
                inputR[i] = r;
                sumL += static_cast<double>(l * g) * static_cast<double>(l * g);
                sumR += static_cast<double>(r * g) * static_cast<double>(r * g);
                inPeakState = std::max(inPeakState, std::max(std::fabs(l * g), std::fabs(r * g)));
            }
            inRmsState[0] += a * (static_cast<float>(std::sqrt(sumL / c)) - inRmsState[0]);
            inRmsState[1] += a * (static_cast<float>(std::sqrt(sumR / c)) - inRmsState[1]);
            inPeakState *= decay;
        }
        int p = 0;
        while (p < c) {
            while (event < eventCount && eventTime(event) <= s + p) {
                const BlockMidiEvent& e = events[event++];
                if (e.length >= 1 && e.data[0] >= 0x80 && e.data[0] <= 0xEF) {
                    midiCount.fetch_add(1, std::memory_order_relaxed);
                    handleMidi(e.data, e.length);
                }
            }
            // Ends the sub-block at the next multiple of 64 frames since reset, at the chunk end,
            // or at the next event. With sampleCounter at 100 and p at 0, the grid ends it at 28;
            // an event at frame 10 ends it at 10.
            int e = std::min(p - static_cast<int>(sampleCounter % 64) + 64, c);
            if (event < eventCount) e = std::min(e, std::max(p + 1, std::min(events[event].offset, frames - 1) - s));
            syncControls(static_cast<double>(e - p) / rate);
            qze_gyre_render(engine, inL != nullptr ? inputL + p : nullptr, inL != nullptr ? inputR + p : nullptr, workL + p,
                            workR + p, e - p);
            if (subBlockObserver != nullptr) subBlockObserver(subBlockContext, s, p, e);
            sampleCounter += e - p;
            p = e;
        }
        // The filter and effects work on the whole chunk, with the settings left by its last
        // control update.
        if (ageCoef < 1.0f) {
            for (int i = 0; i < c; ++i) {
                ageState[0] += (workL[i] - ageState[0]) * ageCoef;
                ageState[1] += (workR[i] - ageState[1]) * ageCoef;
                workL[i] = ageState[0];
                workR[i] = ageState[1];
            }
        }
        // Tempo is passed as fixed point with 8 fractional bits: 120 becomes 30720.
        if (tempo > 1.0 && tempo < 1000.0) fxStage.setTempo(static_cast<std::uint32_t>(std::lround(tempo * 256.0)));
        fxStage.process(workL, workR, c);
        double sumL = 0.0;
        double sumR = 0.0;
        for (int i = 0; i < c; ++i) {
            outPeakState[0] = std::max(outPeakState[0], std::fabs(workL[i]));
            outPeakState[1] = std::max(outPeakState[1], std::fabs(workR[i]));
            sumL += static_cast<double>(workL[i]) * workL[i];
            sumR += static_cast<double>(workR[i]) * workR[i];
        }
        outRmsState[0] += a * (static_cast<float>(std::sqrt(sumL / c)) - outRmsState[0]);
        outRmsState[1] += a * (static_cast<float>(std::sqrt(sumR / c)) - outRmsState[1]);
        outPeakState[0] *= decay;
        outPeakState[1] *= decay;
        if (outR != nullptr) {
            if (outL != nullptr) std::copy(workL, workL + c, outL + s);
            std::copy(workR, workR + c, outR + s);
        } else if (outL != nullptr) {
            for (int i = 0; i < c; ++i) outL[s + i] = (workL[i] + workR[i]) * 0.5f;
        }
    }
    // Events remain here when the block has no frames and the loop above did not run; their state
    // changes must still take effect.
    for (; event < eventCount; ++event) {
        const BlockMidiEvent& e = events[event];
        if (e.length >= 1 && e.data[0] >= 0x80 && e.data[0] <= 0xEF) handleMidi(e.data, e.length);
    }

    float x = 0.0f;
    float y = 0.0f;
    qze_gyre_motion_state(engine, &x, &y);
    float weights[4] = {};
    qze_gyre_node_weights(engine, x, y, weights);
    puckX.store(x, std::memory_order_relaxed);
    puckY.store(y, std::memory_order_relaxed);
    for (int k = 0; k < 4; ++k) nodeWeights[k].store(weights[k], std::memory_order_relaxed);
    for (int k = 0; k < 2; ++k) {
        outRms[k].store(outRmsState[k], std::memory_order_relaxed);
        outPeak[k].store(outPeakState[k], std::memory_order_relaxed);
    }
    activeVoices.store(qze_gyre_active_voices(engine), std::memory_order_relaxed);
    // Without input the meters drop to 0 at once instead of keeping the last level.
    if (inL == nullptr) {
        inRmsState[0] = inRmsState[1] = 0.0f;
        inPeakState = 0.0f;
    }
    inRms[0].store(inRmsState[0], std::memory_order_relaxed);
    inRms[1].store(inRmsState[1], std::memory_order_relaxed);
    inPeak.store(inPeakState, std::memory_order_relaxed);

    // The load: a block of no frames has no duration and leaves it unchanged, as does a measure
    // that is not finite.
    if (frames > 0) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Render time as a share of the block's duration: 2 ms for 512 frames at 48 kHz gives
        // 0.1875. Each block moves the load 5 percent of the way to it.
        const double measure = elapsed / (static_cast<double>(frames) / rate);
        if (std::isfinite(measure)) loadState += 0.05f * (static_cast<float>(measure) - loadState);
    }
    cpuLoad.store(loadState, std::memory_order_relaxed);
}

}  // namespace fernhollow
