// The codecs of the project's records that most of the program reads and writes, compiled here
// once for every program (each header says ORTLE_JSON_COMPILED_ONCE of its records).
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/audio/audio_track.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/midi/midi_track.hpp"
#include "ortle/project/payloads/track_patches.hpp"
#include "ortle/project/root/project.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/tracks/track_setup.hpp"

ORTLE_JSON_COMPILE_CODEC(ortle::project::Project)
ORTLE_JSON_COMPILE_CODEC(ortle::project::Arrangement)
ORTLE_JSON_COMPILE_CODEC(ortle::project::ArrangementReply)
ORTLE_JSON_COMPILE_CODEC(ortle::project::MidiTrack)
ORTLE_JSON_COMPILE_CODEC(ortle::project::MidiTrackPatch)
ORTLE_JSON_COMPILE_CODEC(ortle::project::AudioTrack)
ORTLE_JSON_COMPILE_CODEC(ortle::project::EffectSpec)
ORTLE_JSON_COMPILE_CODEC(ortle::project::Session)
ORTLE_JSON_COMPILE_CODEC(ortle::project::TrackSetup)
ORTLE_JSON_COMPILE_CODEC(ortle::project::TrackSetupPatch)
