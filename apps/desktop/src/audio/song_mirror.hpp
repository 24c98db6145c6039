#pragma once
// The song side of the engine mirror: the song's timeline (built for every installed document
// and every edit, numbered by a generation that only grows), the practice state (transport
// settings and practice mixes), the polymeter regions, and forgetting the mirror so that every
// source and chain is sent again.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/document/document_audio.hpp"

namespace ortle::desktop {

// Builds the next timeline (the generation grows by one) from the song, its automation, the
// MIDI tracks and the stored polymeter regions, with the open strings and bar starts; stores and
// returns it. The caller holds the Audio lock. Each tablature track's share of the timeline that
// the last build of the same document made is taken as it stands when the track (by its
// revision), its transpose, name and channel, the song's head (by its revision) and its tempo
// list are as they were; only the other tracks are rendered and laid out again (no revisions
// known: all of them). The timeline is the one a whole build gives.
std::shared_ptr<const audio::TimelinePair> prepare_song_timeline(AudioCore& core, const core::Song& song,
                                                                 const AutomationLists& automation,
                                                                 const MidiSongData& midi,
                                                                 const SongRevisions& revisions = {});

// A newly installed document: the loop off (its range goes with it: the transport holds a range
// only while the loop is on), no practice mixes and no play selection, a new timeline sent (built
// whole, nothing of the previous document kept), the per-track mirror cut to the document's
// tracks, and the AI DI renders forgotten.
void install_song_in_engine(Audio& audio, const core::Song& song, const AutomationLists& automation,
                            const MidiSongData& midi, const SongRevisions& revisions = {});

// The document after an edit: a new timeline; with an engine, the timeline, the transport, every
// practice mix and, when it was playing (not counting in), play from the same position again.
void send_song_update(Audio& audio, const core::Song& song, const AutomationLists& automation,
                      const MidiSongData& midi, const SongRevisions& revisions = {});

// Keeps the regions for the next timeline; sends nothing.
void store_polymeters(Audio& audio, const std::vector<project::Polymeter>& regions);

// The transport settings and the practice mixes.
PracticeState track_mix_snapshot(Audio& audio);
// Replaces them and, with an engine, sends the transport and then every mix.
void restore_practice_state(Audio& audio, const PracticeState& state);

// Every source becomes built-in and every track chain empty (the lists keep their lengths); the
// audio tracks', rigs' and buses' chains and the master chain are forgotten. The next pushes send
// everything again.
void forget_engine_mirror(Audio& audio);
// The same for only what holds the plug-in slot `key`: the chains (of any track, rig, bus or the
// master) with an effect of that slot and the sources that play it; the rest stays as sent, so
// the next push rebuilds nothing else and every other track plays on untouched.
void forget_engine_mirror_of(Audio& audio, std::string_view key);
// The one track's source becomes built-in (nothing past the list's end), so the next source push
// builds it again.
void forget_track_source(Audio& audio, std::size_t track);

// The polymeter regions in the timeline's form: each meter of b beats of 1/u as an accent period
// of 16b/u spaces and a step of 16/u spaces.
std::vector<audio::PolymeterRegion> polymeter_regions(const std::vector<project::Polymeter>& regions);

}  // namespace ortle::desktop
