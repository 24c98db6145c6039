/*
 * Compares the wanted sound sources with the mirror in core->sources and sends the engine a new
 * instrument for the tracks that differ. A push runs in a fixed order: plug-ins are started with
 * the Audio lock free, then under one hold of the lock the changed instruments are built, queued,
 * and recorded in a new mirror that replaces the old one at the end. build_instrument picks the
 * loader by the source's variant alternative, and its errors come back as messages while the track
 * falls back to the built-in sound. The mirror records what the engine was given, not what was
 * asked for, so a failed build or send is tried again at the next push.
 */
#include "audio/sound_sources.hpp"

#include <cmath>
#include <utility>

#include "ortle/audio/graph/external_return.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/base/format.hpp"
#include "ortle/project/root/media_folder.hpp"
#include "ortle/sampler/profile/profile.hpp"

namespace ortle::desktop {

namespace {

// The source with a plug-in instrument's input taken away: what the instrument itself depends on.
project::SoundSource without_input(const project::SoundSource& source) {
    // Works on a copy, so the caller's source keeps its input. For anything but a plug-in the
    // result equals the argument.
    project::SoundSource copy = source;
    if (auto* plugin = std::get_if<project::Plugin>(&copy)) plugin->input_from.reset();
    return copy;
}

bool is_builtin(const project::SoundSource& source) { return std::holds_alternative<project::BuiltIn>(source); }

using Built = base::Result<audio::Owned<audio::Instrument>>;

// The instrument of track m's source at the engine's rate; a kit's pad messages go to `messages`.
Built build_instrument(const AudioCore& core, const AudioServices& services, std::size_t m,
                       const project::SoundSource& source, std::vector<std::string>& messages) {
    // The engine is dereferenced unchecked: callers must have found core.engine set, under the
    // same hold of the lock.
    audio::Engine& engine = *core.engine;
    const std::uint32_t rate = engine.sample_rate;
    // One overload per source alternative. The members are references, so the visitor must not
    // outlive the std::visit call below, and its braces there list values in member order.
    struct Visit {
        const AudioCore& core;
        const AudioServices& services;
        audio::Engine& engine;
        std::uint32_t rate;
        std::size_t m;
        const project::SoundSource& whole;
        std::vector<std::string>& messages;

        Built midi_out(const std::string& port, std::optional<std::uint8_t> channel) const {
            if (!services.midi_ports) return base::fail("the ALSA sequencer is not available");
            return audio::make_midi_out_source(*services.midi_ports, port, channel);
        }
        Built operator()(const project::BuiltIn&) const { return audio::make_soundfont_source(engine); }
        Built operator()(const project::MidiOut& s) const { return midi_out(s.port, s.channel); }
        Built operator()(const project::Sampler& s) const { return sampler_instrument(core, services, s.profile); }
        Built operator()(const project::Plugin& s) const {
            // Relies on start_plugins_unlocked having run for this plug-in before the lock was
            // taken.
            return services.plugins->realtime_instrument_processor(s.plugin, rate);
        }
        Built operator()(const project::External& s) const {
            // The MIDI output is made first and its error passed on unchanged, so the audio return
            // is built around a working port or not at all.
            auto inner = midi_out(s.port, s.channel);
            if (!inner) return inner;
            return audio::Owned<audio::Instrument>(
                audio::new_external_return(std::move(*inner), s.input, s.latency, s.gain_db));
        }
        Built operator()(const project::AiDi& s) const {
            // Render mode plays the cached render, resampled from kAiDiRenderRate to the engine's
            // rate. With no render in the cache it drops through to the sampler of the same
            // profile, so the track still sounds.
            if (s.mode == project::AiDiMode::Render) {
                if (auto render = services.aidi->aidi_cached_render(m, whole)) {
                    audio::SampleBuffer buffer = audio::shared_resampled(*render, render->size(), kAiDiRenderRate, rate);
                    return audio::Owned<audio::Instrument>(std::make_unique<audio::SamplePlayer>(std::move(buffer)));
                }
            }
            return sampler_instrument(core, services, s.profile);
        }
        Built operator()(const project::Sample& s) const {
            auto sample = services.instruments->load_zone_sample(s.file, s.settings, rate);
            if (!sample) return base::fail("sample instrument: " + sample.error());
            return sample;
        }
        Built operator()(const project::Kit& s) const {
            // Pad messages are collected whether or not the kit itself succeeded. Tracks count
            // from 1 in the text: a pad message of track index 0 starts with "Track 1: drum kit".
            KitBuild kit = services.instruments->load_instrument(s.pads, rate);
            for (const std::string& pad : kit.pad_messages)
                messages.push_back(base::fill("Track {}: drum kit {}", m + 1, pad));
            return std::move(kit.kit);
        }
        Built operator()(const project::Instrument& s) const {
            return services.instruments->make_builtin_instrument(s.kind, s.settings, rate);
        }
    };
    return std::visit(Visit{core, services, engine, rate, m, source, messages}, source);
}

}  // namespace

void start_plugins_unlocked(Audio& audio, const std::vector<project::PluginRef>& plugins) {
    if (plugins.empty()) return;
    std::optional<std::uint32_t> rate;
    {
        // This block holds the lock just long enough to copy the rate. The lock must be gone
        // before the plug-in calls below, which can be slow.
        auto core = audio.core.lock();
        if (core->engine) rate = core->engine->sample_rate;
    }
    // Called with or without an engine: without one the plug-ins get the waiting text as their
    // reason, with one they get none and are synced below.
    audio.services().plugins->hold_slot_plugins(
        plugins, rate ? std::nullopt : std::optional<std::string>("The audio device isn't open; the plugin starts once it is."));
    if (!rate) return;
    for (const project::PluginRef& plugin : plugins) audio.services().plugins->sync_slot_plugins(plugin, *rate);
}

bool sound_source_equal(const project::SoundSource& a, const project::SoundSource& b) {
    // Every alternative compares its fields with ==, which keeps floats numeric (a NaN level
    // never equals, so such a source is rebuilt at every push rather than wrongly kept).
    return a == b;
}

base::Result<audio::Owned<audio::Instrument>> load_profile_sampler(InstrumentLoaders& loaders,
                                                                   const std::filesystem::path& instruments_folder,
                                                                   const std::string& profile,
                                                                   std::uint32_t sample_rate) {
    // The profile comes from the project file: only one plain name is looked up in the folder.
    if (!project::is_plain_folder_name(profile)) return base::fail(std::string(kProfileLeavesFolder));
    return loaders.load_sampler(sampler::child_path(instruments_folder, profile), sample_rate);
}

base::Result<audio::Owned<audio::Instrument>> sampler_instrument(const AudioCore& core, const AudioServices& services,
                                                                 const std::string& profile) {
    // Checked before the folder is dereferenced. The engine has no such check here, so the caller
    // must have one.
    if (!core.instruments_dir) return base::fail(std::string(kNoInstrumentsFolder));
    auto sampler =
        load_profile_sampler(*services.instruments, *core.instruments_dir, profile, core.engine->sample_rate);
    if (!sampler) return base::fail(base::fill("instrument \"{}\": {}", profile, sampler.error()));
    return sampler;
}

std::vector<std::string> push_sound_sources(Audio& audio, const std::vector<project::SoundSource>& sources) {
    const AudioServices& services = audio.services();
    std::vector<project::PluginRef> plugins;
    for (const project::SoundSource& source : sources)
        if (const auto* plugin = std::get_if<project::Plugin>(&source)) plugins.push_back(plugin->plugin);
    // Must come before the lock below: start_plugins_unlocked takes the same lock itself. The
    // engine may have changed in between, hence the fresh check after locking.
    start_plugins_unlocked(audio, plugins);

    auto core = audio.core.lock();
    std::vector<std::string> messages;
    // Nothing is built, so a source that can't be built gives no message yet.
    if (!core->engine) {
        core->sources = sources;
        return messages;
    }
    // The new mirror starts as the old one; an entry changes only once its command is queued.
    std::vector<project::SoundSource> mirror = core->sources;
    // Entries past the new length are dropped and added tracks start as built-in: going from 3 to
    // 5 sources gives tracks 3 and 4 a BuiltIn entry.
    mirror.resize(sources.size(), project::BuiltIn{});
    // An instrument waiting to be sent, with the source to record once it is queued. After a
    // failed build that is BuiltIn, not the source asked for.
    struct Pending {
        std::size_t track;
        audio::Owned<audio::Instrument> instrument;
        project::SoundSource recorded;
    };
    std::vector<Pending> pending;
    for (std::size_t m = 0; m < sources.size(); ++m) {
        const project::SoundSource& next = sources[m];
        // A track the old list didn't have counts as built-in, so adding one with the built-in
        // sound sends no command.
        const project::SoundSource old = m < core->sources.size() ? core->sources[m] : project::BuiltIn{};
        if (sound_source_equal(next, old)) continue;
        if (sound_source_equal(without_input(next), without_input(old))) {
            // Only the instrument's input changed: that reaches the engine through the bus graph.
            mirror[m] = next;
            continue;
        }
        Built built = build_instrument(*core, services, m, next, messages);
        if (built) {
            pending.push_back({m, std::move(*built), next});
            continue;
        }
        messages.push_back(base::fill("Track {}: {}", m + 1, built.error()));
        // The engine already plays the built-in sound here, so no command is needed. Recording
        // BuiltIn rather than the failed source keeps the two different, and the next push tries
        // the build again.
        if (is_builtin(old)) {
            mirror[m] = project::BuiltIn{};
        } else {
            // The old instrument is still in the engine and has to be replaced, so the fallback
            // goes through the same queue as a successful build.
            pending.push_back({m, audio::make_soundfont_source(*core->engine), project::BuiltIn{}});
        }
    }
    for (Pending& p : pending) {
        // The instrument is moved into the command, so a failed send can't be repeated from here.
        // The mirror entry then stays as it was, and the next push builds a new instrument.
        const bool sent = static_cast<bool>(
            send_to_engine(*core, audio::cmd::SetSource{static_cast<std::uint16_t>(p.track), std::move(p.instrument)}));
        if (sent) mirror[p.track] = std::move(p.recorded);
    }
    core->sources = std::move(mirror);
    return messages;
}

}  // namespace ortle::desktop
