/*
 * Renders one track offline and adds the result to the document as a new track. The target is
 * resolved first, then the render set-up is captured, the job prepared and rendered, and the
 * samples checked for silence. A failure in any of these steps returns before add_bounced_track is
 * reached.
 */
#include "commands/export/bounce_commands.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <utility>

#include "commands/export/export_commands.hpp"
#include "dispatch/handler.hpp"
#include "export/bounce_job.hpp"
#include "export/offline_setup.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

namespace {

// Relative to a sample value of 1.0 this is -120 dB, since 20 * log10(1e-6) = -120.
constexpr float kSilence = 1e-6f;

bool silent(const std::vector<float>& samples) {
    // An empty list also counts as silent, because all_of is true when there is nothing to test.
    return std::all_of(samples.begin(), samples.end(), [](float s) { return std::fabs(s) < kSilence; });
}

}  // namespace

base::Result<BounceResult> bounce_track(const App& app, Docs& docs, Audio& audio, ExportCancel& cancel,
                                        const std::string& track, bool mute_source) {
    auto target = with_open_document(docs, [&](OpenDocument& d) { return bounce_target(d, track); });
    if (!target) return base::fail(std::move(target).error());
    ORTLE_TAKE(setup, render_offline(audio));
    try {
        ORTLE_TAKE(job, prepare_bounce_render(std::move(setup), *target));
        // Read now because the job is moved into render_bounce below, while the rate is still
        // needed for the new track and its length.
        const std::uint32_t rate = job.setup.sample_rate;
        const auto flag = cancel.start_render();
        BounceRender render = render_bounce(std::move(job), audio, *flag,
                                            [&app](double fraction) { emit_bounce_progress(app, fraction); });
        if (!render.samples) {
            // A cancel arrives as an ordinary render error and is recognised by its text, then
            // replaced with the bounce's own sentence.
            if (render.samples.error() == audio::kRenderCancelled) return base::fail(std::string(kBounceCancelled));
            return base::fail(std::move(render.samples).error());
        }
        const std::vector<float>& samples = render.samples->samples;
        if (silent(samples)) return base::fail(base::fill("{} is silent: nothing to bounce.", target->name));
        ORTLE_TAKE(added, add_bounced_track(docs, track, *target, samples, rate, mute_source));
        BounceResult out;
        out.update = std::move(added.view);
        out.track = std::move(added.track);
        // Two samples make one frame: 96000 samples at a rate of 48000 are 48000 frames, or 1.0 s.
        // A zero rate gives 0.0 instead of a division by zero.
        out.seconds = rate == 0 ? 0.0 : static_cast<double>(samples.size() / 2) / static_cast<double>(rate);
        out.notes = std::move(render.notes);
        return out;
    } catch (const std::bad_alloc&) {
        // Running out of memory while preparing, rendering or adding the track becomes a normal
        // refusal here.
        return base::fail(std::string(kBounceTooLarge));
    }
}

void register_bounce_commands(CommandSet& commands) {
    declare(commands, {"bounce_track", Async, Family::Export, Blocking, WritesDocument},
            make_handler(
                [](const App& a, Docs& docs, Audio& audio, ExportCancel& cancel, std::string track,
                   std::optional<bool> mute) {
                    // Without "muteSource" the source track is not asked to be muted.
                    return bounce_track(a, docs, audio, cancel, track, mute.value_or(false));
                },
                app_handle(), state<Docs>("docs"), state<Audio>("audio"), state<ExportCancel>("cancel"),
                arg<std::string>("track"), opt<bool>("muteSource")));
}

}  // namespace ortle::desktop
