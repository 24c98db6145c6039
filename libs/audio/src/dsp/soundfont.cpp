// SoundFont loading and the building of FluidSynth synthesizers (fluid_synth.hpp), on the desktop
// side.
#include <fluidsynth.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dsp/fluid_synth.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "openmp_one_thread.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {

namespace {

// FluidSynth reports through a process-wide log function. Its errors are collected while a font
// is loaded or a synthesizer built on this thread; everything else is dropped, so that nothing
// is written from the audio thread.
thread_local std::vector<std::string>* collected_errors = nullptr;

void fluid_log_sink(int level, const char* message, void*) {
    if (collected_errors == nullptr || message == nullptr) return;
    if (level != FLUID_PANIC && level != FLUID_ERR) return;
    collected_errors->emplace_back(message);
}

// Collects FluidSynth's errors on this thread while it lives.
class ErrorCollector {
public:
    ErrorCollector() {
        static std::once_flag installed;
        std::call_once(installed, [] {
            for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
                fluid_set_log_function(level, fluid_log_sink, nullptr);
            }
        });
        previous_ = collected_errors;
        collected_errors = &texts_;
    }
    ~ErrorCollector() { collected_errors = previous_; }
    ErrorCollector(const ErrorCollector&) = delete;
    ErrorCollector& operator=(const ErrorCollector&) = delete;

    // What FluidSynth reported (its last word, which names what failed, with its first, which
    // says why), or the fallback sentence when it said nothing.
    std::string text_or(std::string fallback) const {
        if (texts_.empty()) return fallback;
        if (texts_.size() == 1) return texts_.front();
        return texts_.back() + ": " + texts_.front();
    }

private:
    std::vector<std::string> texts_;
    std::vector<std::string>* previous_ = nullptr;
};

// How much of a font load holds the font lock (fluid_synth.hpp).
enum class FontLoad : std::uint8_t {
    // All of it: the first load of a file, which may fail anywhere.
    Whole,
    // Up to the OpenMP region FluidSynth runs over the font's samples: a file that loaded before.
    // FluidSynth reads the file's structure, then takes the samples from its cache (raising the
    // count of their holders), and only then opens the region, whose body goes through them; the
    // region and the rest of the load (the presets) touch nothing but the new synthesizer's own
    // copy of the font, so loads of one font run side by side from there on. The cache is touched
    // again only should the load fail after the region, which a file that loaded before does not.
    UpToSamples,
};

// A synthesizer with the engine's settings playing the font; errors as FluidSynth words them.
base::Result<BuiltSynth> build_synth(const std::filesystem::path& font, double sample_rate, FontLoad load) {
    prepare_openmp_one_thread_regions();
    // The font's samples are prepared on this thread (see openmp_one_thread.cpp).
    const OpenMpOnThisThread one_thread;
    ErrorCollector errors;
    SettingsHandle settings(new_fluid_settings());
    if (!settings) return base::fail(errors.text_or("The SoundFont synthesizer could not be set up."));
    if (fluid_settings_setnum(settings.get(), "synth.sample-rate", sample_rate) != FLUID_OK) {
        return base::fail(errors.text_or(
            base::fill("The SoundFont synthesizer does not play at a sample rate of {} Hz.", sample_rate)));
    }
    fluid_settings_setint(settings.get(), "synth.polyphony", 64);
    fluid_settings_setint(settings.get(), "synth.reverb.active", 1);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 1);
    // Only the audio thread drives a synthesizer: no locking inside it.
    fluid_settings_setint(settings.get(), "synth.threadsafe-api", 0);
    // The synthesizer is made under the lock too: making one starts libinstpatch afresh, whose
    // count of starts is a plain counter that a deletion lowers.
    fluid_synth_t* made = nullptr;
    int loaded = FLUID_FAILED;
    {
        std::unique_lock hold(fluid_font_lock());
        made = new_fluid_synth(settings.get());
        if (made != nullptr && load == FontLoad::UpToSamples) {
            const UnlockAtNextRegion unlock(*hold.release());
            loaded = fluid_synth_sfload(made, font.c_str(), 1);
        } else if (made != nullptr) {
            loaded = fluid_synth_sfload(made, font.c_str(), 1);
        }
    }
    // Deleting the synthesizer takes the lock: it is no longer held here.
    SynthHandle synth(made);
    if (!synth) return base::fail(errors.text_or("The SoundFont synthesizer could not be started."));
    if (loaded == FLUID_FAILED) {
        return base::fail(errors.text_or(base::fill("{} is not a SoundFont the synthesizer can play.", font.string())));
    }
    return BuiltSynth{std::move(settings), std::move(synth)};
}

}  // namespace

std::mutex& fluid_font_lock() {
    static std::mutex lock;
    return lock;
}

SoundFont::~SoundFont() {
    SynthDeleter{}(static_cast<fluid_synth_t*>(keeper_));
    delete_fluid_settings(static_cast<fluid_settings_t*>(settings_));
}

base::Result<std::shared_ptr<const SoundFont>> load_soundfont(const std::filesystem::path& path) {
    ORTLE_TAKE(built, build_synth(path, 44100.0, FontLoad::Whole));
    std::shared_ptr<SoundFont> font(new SoundFont());
    font->path_ = path;
    font->keeper_ = built.synth.release();
    font->settings_ = built.settings.release();
    return std::shared_ptr<const SoundFont>(std::move(font));
}

std::filesystem::path general_midi_soundfont_path() { return "/usr/share/sounds/sf2/FluidR3_GM.sf2"; }

base::Result<std::unique_ptr<SoundFontSynth>> new_soundfont_synth(std::shared_ptr<const SoundFont> font,
                                                                 std::uint32_t sample_rate) {
    ORTLE_TAKE(built, build_synth(font->path(), static_cast<double>(sample_rate), FontLoad::UpToSamples));
    return std::unique_ptr<SoundFontSynth>(std::make_unique<FluidSoundFontSynth>(std::move(built), std::move(font)));
}

base::Result<std::unique_ptr<SoundFontInstrument>> new_soundfont_instrument(std::shared_ptr<const SoundFont> general_midi,
                                                                           std::shared_ptr<const SoundFont> clean_di,
                                                                           std::uint32_t sample_rate) {
    ORTLE_TAKE(main, new_soundfont_synth(std::move(general_midi), sample_rate));
    std::unique_ptr<SoundFontSynth> second;
    if (clean_di) {
        ORTLE_TAKE(made, new_soundfont_synth(std::move(clean_di), sample_rate));
        second = std::move(made);
    }
    return std::make_unique<SoundFontInstrument>(std::move(main), std::move(second), sample_rate);
}

}  // namespace ortle::audio
