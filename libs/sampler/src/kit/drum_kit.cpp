/*
 * Builds a drum kit from its saved pads: each pad's file is resolved and decoded, then given an
 * instrument, a key, a choke group and a gain for each side. A pad that fails is left out with a
 * message while the others still load, so the kit can hold fewer pads than were asked for.
 */
#include "ortle/sampler/kit/drum_kit.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "ortle/base/format.hpp"

namespace ortle::sampler {

// The scratch buffers get their full size here, so that render can use them without allocating.
DrumKit::DrumKit(std::vector<Pad> pads)
    : pads_(std::move(pads)), scratch_left_(kScratchFrames), scratch_right_(kScratchFrames) {}

KitLoad load_instrument(const std::vector<project::KitPad>& pads, double output_rate, const PadFileResolver& resolve) {
    KitLoad out;
    std::vector<DrumKit::Pad> loaded;
    // One decoded buffer per distinct file of this load.
    std::map<std::filesystem::path, std::shared_ptr<const ZoneSamples>> decoded;
    for (const project::KitPad& pad : pads) {
        auto fail = [&](const std::string& why) { out.messages.push_back(base::fill("pad {}: {}", pad.key, why)); };
        project::SettingsMap settings = pad.settings;
        // The pad's key replaces any stored root, so the file plays untransposed on that key
        // unless it is tuned. One-shot is only a default: a stored value stays.
        settings["root"] = static_cast<float>(pad.key);
        settings.try_emplace("oneShot", 1.0f);
        auto path = resolve(pad.file);
        if (!path) {
            fail(path.error());
            continue;
        }
        // Pads that resolve to the same path share one buffer. A failed decode is not kept, so
        // each pad that uses the file tries it and reports for itself.
        auto found = decoded.find(*path);
        if (found == decoded.end()) {
            auto samples = load_zone_samples(*path);
            if (!samples) {
                fail(samples.error());
                continue;
            }
            found = decoded.emplace(*path, std::move(*samples)).first;
        }
        DrumKit::Pad p;
        const double level = std::clamp(static_cast<double>(pad.level_db), -60.0, 12.0);
        const double g = std::pow(10.0, level / 20.0);
        // A NaN pan or level reads as centred and 0 dB.
        const double pan = std::isnan(pad.pan) ? 0.0 : std::clamp(static_cast<double>(pad.pan), -1.0, 1.0);
        const double gain = std::isnan(pad.level_db) ? 1.0 : g;
        // Pan runs over a quarter circle, from 0 to π/2. In the centre cosine and sine are both
        // 0.707, and the factor √2 brings each side to 1; hard left gives 1.414 and 0. The sum of
        // the squared gains is the same at every pan.
        const double a = (pan + 1.0) * std::numbers::pi / 4.0;
        p.left_gain = static_cast<float>(std::cos(a) * gain * std::numbers::sqrt2);
        p.right_gain = static_cast<float>(std::sin(a) * gain * std::numbers::sqrt2);
        p.instrument = std::make_unique<SampleInstrument>(found->second, settings, output_rate);
        p.key = pad.key;
        p.choke = pad.choke;
        loaded.push_back(std::move(p));
    }
    out.kit = std::make_unique<DrumKit>(std::move(loaded));
    return out;
}

}  // namespace ortle::sampler
