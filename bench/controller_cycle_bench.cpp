// One cycle of the controller thread: 4,096 messages waiting in the rings (16 faders moving on
// one input, 16 pads pressed and released on another) drained against 200 bindings, the levels
// merged per target and the batch applied to the large song's document and the Audio state
// (no engine). Goal: the whole cycle within 2 % of the 25 ms period (500 µs).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "arrange/take_lanes.hpp"
#include "audio/audio_state.hpp"
#include "controllers/controller_thread.hpp"
#include "controllers/controllers_state.hpp"
#include "large_song.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

// Discards each event, so delivery to a front end costs nothing here; text a caller builds for the
// event is still part of its time.
class NoWindows final : public EventEmitter {
public:
    void emit(std::string_view, std::string) override {}
};

// Members are initialised in the order they stand, and that order matters: the app takes the
// emitter by reference, and the document engine is given the audio, the slots and the crash
// context. Audio, Docs and Controllers are held by the app's states; the members here only refer
// to them.
struct World {
    NoWindows emitter;
    App app{emitter};
    Audio& audio = app.states().manage<Audio>(with_take_lanes({}));
    NoEnginePluginSlots slots;
    NoCrashContext crash;
    Docs& docs = app.states().manage<Docs>(DocumentEngine::Parts{audio, slots, crash, {}, "/unsaved"});
    Controllers& controllers = app.states().manage<Controllers>(nullptr, std::nullopt);
    std::vector<audio::RingProducer<audio::LiveMidiMessage>> producers;
    ControllerRings rings;

    World() {
        project::Project p;
        for (int a = 1; a <= 8; ++a) {
            project::AudioTrack t;
            t.id = "a-" + std::to_string(a);
            p.arrangement.audio_tracks.push_back(t);
        }
        install_document(docs, new_document_state(core::edit_session_from_song(bench::large_song(16)), {}, {}, p), {});
        std::vector<std::string> setups;
        {
            // The project passed in names no track setups, so their ids are read back from the
            // installed document. The inner scope gives up the document lock before the bindings
            // are built.
            auto guard = docs.lock();
            setups = project::track_setup_ids((*guard)->project);
        }
        ControllerMap map;
        // 168 + 16 + 16 = 200 bindings in all.
        auto& bindings = map.bindings;
        // 168 bindings on other channels stand before the ones that match.
        for (std::uint8_t i = 0; i < 168; ++i)
            bindings.push_back({CcControl{static_cast<std::uint8_t>(1 + i % 8), static_cast<std::uint8_t>(i % 128)},
                                MuteTarget{"x-" + std::to_string(i)}});
        for (std::uint8_t f = 0; f < 16; ++f) {
            // Faders 0 to 7 move the first eight tab tracks, 8 to 15 the audio tracks made above:
            // fader 8 gives "a-1", fader 15 "a-8".
            Target target = f < 8 ? Target{VolumeTarget{setups.at(f)}} : Target{VolumeTarget{"a-" + std::to_string(f - 7)}};
            bindings.push_back({CcControl{0, f}, std::move(target)});
        }
        // Keys 36 to 51: the first eight choose rig blocks 1 to 8, the other eight share the loop
        // target.
        for (std::uint8_t p = 0; p < 16; ++p)
            bindings.push_back({NoteControl{9, static_cast<std::uint8_t>(36 + p)},
                                p < 8 ? Target{RigBlockTarget{static_cast<std::uint8_t>(p + 1)}} : Target{LoopTarget{}}});
        {
            auto lock = controllers.lock();
            controllers.core().map.replace(std::move(map));
        }
        // Both lists grow in step, so producers[0] feeds rings[0]. Each ring needs room for 2,048
        // messages, the share fill pushes before a cycle drains them.
        for (int i = 0; i < 2; ++i) {
            auto ring = audio::SpscRing<audio::LiveMidiMessage>::make(audio::kLiveMidiRingEntries);
            producers.push_back(std::move(ring->producer));
            rings.push_back(std::move(ring->consumer));
        }
    }

    void fill() {
        // 128 values × 16 faders = 2,048 messages. The faders take turns, so each target gets 128
        // levels spread through the ring, ending at 127.
        for (int i = 0; i < 128; ++i)
            for (std::uint8_t f = 0; f < 16; ++f)
                producers[0].push({0xB0, f, static_cast<std::uint8_t>(i)});
        // 64 rounds × 16 pads × 2 = 2,048 messages, a note-on and its note-off on channel 9 each
        // time.
        for (int i = 0; i < 64; ++i)
            for (std::uint8_t p = 0; p < 16; ++p) {
                producers[1].push({0x99, static_cast<std::uint8_t>(36 + p), 100});
                producers[1].push({0x89, static_cast<std::uint8_t>(36 + p), 0});
            }
    }
};

void BM_ControllerCycle(benchmark::State& state) {
    World world;
    // Lives across the iterations, so each cycle after the first starts with the values the one
    // before left.
    LastValues last;
    for (auto _ : state) {
        state.PauseTiming();
        // A cycle drains the rings, so they are refilled before each one, with the clock stopped.
        world.fill();
        state.ResumeTiming();
        controller_cycle(world.app, world.controllers, world.rings, last);
    }
    // Must equal what fill pushes, 2 × 2,048, for the rate per message to be right.
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_ControllerCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
