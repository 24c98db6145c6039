#pragma once
// AI DI renders of tab tracks: `aidi_render` plays one `aiDi` track through its DI sampler
// offline (the DI audio), sends that audio and the track's notes through the render cache to the
// AI DI server, stores the outcome in the render table and has the engine take up the track's new
// sound; `aidi_status` tells for every `aiDi` track whether it is rendered, stale or not rendered.
//
// Renders live in memory only: the only files written are those of the document's "AI DI
// renders" folder (the cache and "versions.json"). A failure of the server is no command error:
// it is stored as the track's reason and the track plays its DI sampler.
//
// Docs and Audio are each held only for a short copy or update; nothing is held while the DI
// audio renders, while the server is asked or while the cache files are read and written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_names.hpp"
#include "audio/render_table.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/player/instrument.hpp"
#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/sources/sound_source.hpp"

namespace ortle::document {
class Docs;
struct SongSnapshot;
}  // namespace ortle::document

namespace ortle::desktop {

class App;
class Audio;
class AidiServer;

// The answer of both commands for one track.
struct AidiTrackStatus {
    std::string track;
    project::AiDiMode mode = project::AiDiMode::Render;
    std::string state;  // "ai", "sampler" or "notRendered"
    std::optional<std::string> reason;
    bool stale = false;
    std::uint64_t pieces = 0;
    std::uint64_t cached = 0;
    std::vector<std::string> render_ids;
    friend bool operator==(const AidiTrackStatus&, const AidiTrackStatus&) = default;
};

inline auto describe_json(json::Tag<AidiTrackStatus>) {
    using S = AidiTrackStatus;
    return json::record<S>("AidiTrackStatus", json::field("track", &S::track), json::field("mode", &S::mode),
                           json::field("state", &S::state), json::field("reason", &S::reason),
                           json::field("stale", &S::stale), json::field("pieces", &S::pieces),
                           json::field("cached", &S::cached), json::field("renderIds", &S::render_ids));
}

inline constexpr std::string_view kAidiRendersFolder = "AI DI renders";
inline constexpr std::string_view kNoLiveModel = "no Live model is installed yet";
inline constexpr double kDiTailSeconds = 3.0;

// The body of `aidi_render`: renders the track of that id and answers with its status, or the
// refusal (nothing stored, the engine untouched).
base::Result<AidiTrackStatus> render_aidi_track(const App& app, Docs& docs, Audio& audio, const AidiServer& server,
                                                const std::string& track_id);

// The body of `aidi_status`: the status of every `aiDi` track of the open song, in track order.
base::Result<std::vector<AidiTrackStatus>> aidi_status_body(Docs& docs, Audio& audio);

// The DI audio of track `position` of the song: the track alone through `sampler` (every other
// slot silent) at 48000 Hz from the song's start to its end and a release tail of at most 3 s,
// mixed down to mono as (L + R) × 0.5. The offline render's sentence when it refuses.
base::Result<std::vector<float>> render_di_audio(const core::Song& song, std::size_t position,
                                                 audio::Owned<audio::Instrument> sampler);

// sha256_hex of the source's debug form, a line feed and notes_json of the track's note list
// (the song's events rendered as the engine's timeline renders them, repeats played out).
std::string render_fingerprint(const core::Song& song, std::size_t position, const project::SoundSource& source);

// The status of an `aiDi` track from its stored entry (or none) and its fingerprint now; none for
// another source.
std::optional<AidiTrackStatus> aidi_track_status(const std::string& track_id, const project::SoundSource& source,
                                                 const std::optional<AidiRenderEntry>& entry,
                                                 const std::string& fingerprint);

// An entry without AI audio: the reason, a copy of the source, the DI audio, nothing rendered.
AidiRenderEntry failed_render_entry(const project::SoundSource& source, std::vector<float> di_audio,
                                    std::string fingerprint, std::string reason);

// Has the engine take up the open document's track sources as they are now: the sources are
// resolved under Docs (with `document-changed` when the status moved), then pushed with Docs
// released. Nothing without an open document; never fails.
void refresh_engine_sources(Docs& docs, Audio& audio);

}  // namespace ortle::desktop
