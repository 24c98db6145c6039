/*
 * Turns one track's notes into audio from an AI DI server and reports how fresh that audio still
 * is. The track is first played through its sampler instrument offline to get a mono DI signal,
 * which goes with the note list to the cached renderer. The outcome lands in the render table of
 * the audio services under the track's position, and the engine's sources are then pushed again. A
 * server that is absent or refuses is no error: the entry then carries audio and a reason. Each
 * entry also keeps a hash of source and notes, which the status calls compare with a fresh one.
 */
#include "aidi/track_render.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

#include "aidi/aidi_server.hpp"
#include "aidi/aidi_settings.hpp"
#include "app/app.hpp"
#include "app/document_names.hpp"
#include "app/text_bytes.hpp"
#include "audio/audio_state.hpp"
#include "audio/engine_queries.hpp"
#include "audio/song_mirror.hpp"
#include "audio/sound_sources.hpp"
#include "ortle/aidi/health.hpp"
#include "ortle/aidi/notes.hpp"
#include "ortle/aidi/render.hpp"
#include "ortle/aidi/render_cache.hpp"
#include "ortle/aidi/render_request.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/render.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/lent.hpp"
#include "ortle/project/root/media_folder.hpp"
#include "ortle/sampler/profile/profile.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

// The sampler is loaded and the offline render runs at this one rate; the two must stay equal,
// since nothing here resamples between them.
constexpr std::uint32_t kDiRate = 48000;

// The events the note list is taken from: the options the engine's timeline renders with,
// repeats played out.
core::RenderedSong note_events(const core::Song& song) { return core::render_song_events(song, core::RenderOptions{}); }

// `events` must be rendered from this same `song`. Callers that already hold the events use this
// directly, so that a song is not rendered again for each track.
std::string fingerprint_of(const core::Song& song, const core::RenderedSong& events, std::size_t position,
                           const project::SoundSource& source) {
    // The hash covers the source's text, a newline and the notes as JSON, so a change in the text
    // of any of these gives another fingerprint. Changing how either text is written makes the
    // entries already in the table read as stale.
    std::string text = project::debug_text(source);
    text += '\n';
    text += aidi::notes_json(aidi::track_notes(song, events, position));
    return base::sha256_hex(text);
}

// "versions.json" of the renders folder; empty when it is missing, unreadable, too long or not
// an object of strings.
aidi::BundleVersions read_versions(const fs::path& folder) {
    const fs::path path = folder / std::string(aidi::kVersionsFileName);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // The size is checked before the buffer is allocated, so the cap also bounds the memory used
    // here.
    if (ec || size > aidi::kCachedMetaLimit) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // A file that shrank after its size was taken gives a short read and counts as missing, so
    // half a text is not parsed.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return {};
    return aidi::read_bundle_versions(text);
}

// Keeps the bundle's version in "versions.json", creating the renders folder; failures are
// passed over (the version is asked of the server again next time).
void record_version(const fs::path& folder, const std::string& bundle, const std::string& version) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return;
    // The file is read again and written back whole, so the versions of other bundles survive;
    // only this bundle's value is replaced or added.
    aidi::BundleVersions versions = read_versions(folder);
    versions[bundle] = version;
    (void)aidi::write_via_saving(folder, aidi::kVersionsFileName, bytes_of(aidi::bundle_versions_text(versions)));
}

std::string needs_profile_text(const std::string& profile) {
    return base::fill("AI DI needs the DI-sampler instrument \"{}\", which isn't in My instruments.", profile);
}

}  // namespace

// Plays the song offline with one track selected and folds the stereo result to mono. `position`
// must be a valid index into `song.tracks`; the caller checks it.
base::Result<std::vector<float>> render_di_audio(const core::Song& song, std::size_t position,
                                                 audio::Owned<audio::Instrument> sampler) {
    // Slots start with silent sources and only the slot at `position` gets the sampler, so no
    // other instrument has to be loaded.
    audio::SourceRack rack([] { return audio::new_silent_source(); }, std::make_shared<audio::RackMeters>());
    rack.rack_resize(std::min(song.tracks.size(), audio::kRackSlots));
    rack.rack_set_source(position, sampler);

    audio::OfflineRenderRequest request;
    request.timeline = std::make_shared<const audio::TimelinePair>(audio::build_timeline(1, song));
    // Empty audio tracks and an empty bus graph: the request carries no recorded audio and no
    // buses into the DI signal.
    request.audio_tracks = std::make_shared<const audio::AudioTrackSet>();
    request.buses = std::make_shared<const audio::BusGraph>();
    request.tracks = std::vector<std::uint16_t>{static_cast<std::uint16_t>(position)};
    request.bounce = true;
    request.tail_seconds = kDiTailSeconds;
    // Nothing cancels a DI render and nobody follows its progress.
    const std::atomic<bool> never{false};
    auto rendered = audio::render_offline_engine(std::move(request), kDiRate, rack, never, [](double) {});
    if (!rendered) return base::fail(std::move(rendered).error());

    const std::vector<float>& stereo = rendered->samples;
    std::vector<float> mono;
    mono.reserve((stereo.size() + 1) / 2);
    std::size_t i = 0;
    // Each left and right pair becomes its mean: samples 0.2, 0.4, 0.6, 0.0 give 0.3, 0.3. A last
    // sample without a partner is kept as it is, which is why the reserve above rounds up: 3
    // samples need room for 2.
    for (; i + 1 < stereo.size(); i += 2) mono.push_back((stereo[i] + stereo[i + 1]) * 0.5f);
    if (i < stereo.size()) mono.push_back(stereo[i]);
    return mono;
}

std::string render_fingerprint(const core::Song& song, std::size_t position, const project::SoundSource& source) {
    return fingerprint_of(song, note_events(song), position, source);
}

// `fingerprint` is that of the song as it stands now, not the entry's own. A source that is not AI
// DI has no status.
std::optional<AidiTrackStatus> aidi_track_status(const std::string& track_id, const project::SoundSource& source,
                                                 const std::optional<AidiRenderEntry>& entry,
                                                 const std::string& fingerprint) {
    const auto* aidi = std::get_if<project::AiDi>(&source);
    if (aidi == nullptr) return std::nullopt;
    AidiTrackStatus status;
    status.track = track_id;
    status.mode = aidi->mode;
    if (entry) {
        status.pieces = entry->pieces;
        status.cached = entry->cached;
        status.render_ids = entry->render_ids;
    }
    // The entry's source decides first, then its fingerprint. With an equal source and
    // fingerprints "a1" then and "b2" now, the state stays "ai" or "sampler" but is marked stale.
    // With a different source the entry no longer speaks for the track, and the state falls to one
    // of the branches below.
    const bool matches = entry && sound_source_equal(entry->source, source);
    if (matches) {
        status.stale = entry->fingerprint != fingerprint;
        if (entry->rendered) {
            status.state = "ai";
        } else {
            status.state = "sampler";
            status.reason = entry->reason;
        }
    } else if (aidi->mode == project::AiDiMode::Live) {
        // A live track with no matching entry still reports the sampler and its reason, the same
        // answer it gets once it has been rendered.
        status.state = "sampler";
        status.reason = std::string(kNoLiveModel);
    } else {
        status.state = "notRendered";
    }
    return status;
}

// `rendered` is left unset, and that is what makes the status report "sampler" with this reason.
// The audio is moved in, so the caller's buffer is spent afterwards.
AidiRenderEntry failed_render_entry(const project::SoundSource& source, std::vector<float> di_audio,
                                    std::string fingerprint, std::string reason) {
    AidiRenderEntry entry;
    entry.fingerprint = std::move(fingerprint);
    entry.reason = std::move(reason);
    entry.source = source;
    entry.audio = std::make_shared<const std::vector<float>>(std::move(di_audio));
    return entry;
}

// The document lock is held only while the sources are resolved; the block ends before the push,
// so the engine is not updated under it.
void refresh_engine_sources(Docs& docs, Audio& audio) {
    std::vector<project::SoundSource> sources;
    {
        auto guard = docs.lock();
        if (guard.poisoned() || !guard->has_value()) return;
        OpenDocument& document = **guard;
        // Resolving may alter the document's stamp fields. Comparing them before and after sends
        // the change event only when they really moved.
        const StampFields before = stamp_fields(document);
        std::vector<std::string> warnings;  // the push below says again what cannot be built
        sources = resolve_track_sources(document, docs.engine(), warnings);
        if (stamp_fields(document) != before) docs.emit_document_changed(document);
    }
    (void)push_sound_sources(audio, sources);
}

// Errors are returned only for what stops the DI signal from being made, such as an unknown track,
// another kind of source, a missing profile or a failed render. Once the signal exists, every path
// ends in a stored entry and a status.
base::Result<AidiTrackStatus> render_aidi_track(const App& app, Docs& docs, Audio& audio, const AidiServer& server,
                                                const std::string& track_id) {
    // 1–3.
    ORTLE_TAKE(snapshot, song_snapshot(docs));
    const auto found = std::find_if(snapshot.setups.begin(), snapshot.setups.end(),
                                    [&](const project::TrackSetup& setup) { return setup.id == track_id; });
    if (found == snapshot.setups.end()) return base::fail(core::no_track_sentence(track_id));
    const std::size_t position = static_cast<std::size_t>(found - snapshot.setups.begin());
    // A copy that lives to the end of the function: `aidi` points into it, and the entry and the
    // status are both made from it.
    const project::SoundSource source = found->source;
    const auto* aidi = std::get_if<project::AiDi>(&source);
    if (aidi == nullptr) return base::fail(base::fill("{} doesn't use AI DI.", track_id));

    // 4–5.
    const std::optional<fs::path> instruments = current_instruments_folder(audio);
    if (!instruments) return base::fail("The instruments folder is unavailable.");
    // The name is checked before it is joined to the instruments folder, so a name that is not a
    // plain folder name never forms a path.
    if (!project::is_plain_folder_name(aidi->profile)) return base::fail(needs_profile_text(aidi->profile));
    std::error_code ec;
    if (!fs::is_regular_file(sampler::child_path(*instruments, aidi->profile), ec))
        return base::fail(needs_profile_text(aidi->profile));

    // 6. The renders folder is made only once something is written into it.
    auto media = with_open_document(docs, [&](OpenDocument& d) { return docs.engine().media_folder(d); });
    if (!media) return base::fail(std::move(media).error());
    const fs::path renders = *media / std::string(kAidiRendersFolder);

    // 7–8.
    std::optional<aidi::AidiClient> client =
        aidi_client_from_settings(app.environment(), server.store(), server.parts().tls);
    // With no server set up there is no client, and the render goes on: the cache may still hold
    // the pieces.
    if (client) client->sleep = server.parts().sleep;
    ORTLE_TAKE(sampler,
               load_profile_sampler(*audio.services().instruments, *instruments, aidi->profile, kDiRate));

    // 9. A render refused (its 24-hour limit) answers with its own sentence.
    const core::Song& song = snapshot.song;
    // The position was found among the setups, so it is checked against the song's own tracks
    // before it is used as an index there.
    if (position >= song.tracks.size()) return base::fail(core::no_track_sentence(track_id));
    ORTLE_TAKE(di, render_di_audio(song, position, std::move(sampler)));

    // 10.
    const core::RenderedSong events = note_events(song);
    // The fingerprint and the request below take their notes from the same events, so the stored
    // hash describes the notes that were sent.
    const std::string fingerprint = fingerprint_of(song, events, position, source);

    // Stays empty until an outcome is known. Each branch that moves `di` away also fills it, so
    // the cached render below, which runs only while it is empty, still finds the signal intact.
    std::optional<AidiRenderEntry> entry;
    if (aidi->mode == project::AiDiMode::Live) {
        // 11.
        entry = failed_render_entry(source, std::move(di), fingerprint, std::string(kNoLiveModel));
    } else {
        // 12.
        std::optional<std::string> version;
        if (client) {
            // A reply that lists the bundle gives its current version, and one that lacks it ends
            // in a failed entry. A failed health call leaves `version` unset, as does having no
            // client.
            auto health = aidi::aidi_health(*client);
            if (health) {
                const auto bundle = aidi::find_bundle(health->bundles, aidi->bundle);
                if (bundle) {
                    version = bundle->version;
                } else {
                    entry = failed_render_entry(source, std::move(di), fingerprint,
                                                base::fill("the AI DI server has no model \"{}\"", aidi->bundle));
                }
            }
        }
        if (!entry) {
            // Without an answer from the server, the version recorded last time stands in, so the
            // request can still name the version of earlier renders. A bundle never recorded gets
            // an empty string.
            if (!version) {
                const aidi::BundleVersions versions = read_versions(renders);
                const auto known = versions.find(aidi->bundle);
                version = known == versions.end() ? std::string() : known->second;
            }
            // 13–14.
            aidi::AidiRequest request{aidi->bundle, *version, aidi::track_notes(song, events, position), aidi->tone,
                                      aidi->seed};
            aidi::AidiRenderResult result =
                aidi::aidi_render_cached(client ? &*client : nullptr, renders, request, di);
            // 15.
            if (!version->empty()) record_version(renders, aidi->bundle, *version);
            if (result.failure) {
                entry = failed_render_entry(source, std::move(result.audio), fingerprint, std::move(*result.failure));
            } else {
                AidiRenderEntry made;
                made.render_ids = std::move(result.render_ids);
                made.fingerprint = fingerprint;
                made.source = source;
                made.audio = std::make_shared<const std::vector<float>>(std::move(result.audio));
                made.pieces = result.pieces;
                made.cached = result.cached;
                made.rendered = true;
                entry = std::move(made);
            }
        }
    }

    // 16.
    AidiRenderTable& table = *audio.services().aidi;
    // The entry must be in the table before the refresh, which resolves and pushes the sources as
    // they are at that moment.
    table.store_aidi_render(position, std::move(*entry));
    forget_track_source(audio, position);
    refresh_engine_sources(docs, audio);

    // 17.
    auto status = aidi_track_status(track_id, source, table.aidi_render_entry(position), fingerprint);
    // Never none here: `source` was found to hold AI DI above, the one case in which a status is
    // given.
    return std::move(*status);
}

// One status for each AI DI track, in the order of the setups; a song without such tracks is never
// rendered to events.
base::Result<std::vector<AidiTrackStatus>> aidi_status_body(Docs& docs, Audio& audio) {
    ORTLE_TAKE(snapshot, song_snapshot(docs));
    std::vector<AidiTrackStatus> out;
    std::optional<core::RenderedSong> events;  // rendered once, for the first aiDi track
    const AidiRenderTable& table = *audio.services().aidi;
    // The same position indexes the setups, the song's tracks and the render table, so skipped
    // tracks still count.
    for (std::size_t position = 0; position < snapshot.setups.size(); ++position) {
        const project::TrackSetup& setup = snapshot.setups[position];
        if (!std::holds_alternative<project::AiDi>(setup.source)) continue;
        if (!events) events = note_events(snapshot.song);
        const std::string fingerprint = fingerprint_of(snapshot.song, *events, position, setup.source);
        if (auto status = aidi_track_status(setup.id, setup.source, table.aidi_render_entry(position), fingerprint))
            out.push_back(std::move(*status));
    }
    return out;
}

}  // namespace ortle::desktop
