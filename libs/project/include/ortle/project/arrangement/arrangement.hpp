#pragma once
// The arrangement: everything of a project that lies beside the tablature (audio and MIDI
// tracks, lanes, buses, master, groups, sections, lessons, polymeters, the clip-launcher
// session) with its JSON form in project.json.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/arrangement/annotations.hpp"
#include "ortle/project/arrangement/lane.hpp"
#include "ortle/project/arrangement/section.hpp"
#include "ortle/project/audio/audio_track.hpp"
#include "ortle/project/midi/midi_track.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/json/record/compiled.hpp"

namespace ortle::project {

struct Arrangement {
    std::vector<AudioTrack> audio_tracks;
    std::vector<Lane> lanes;                  // display order as stored; see sync_lanes
    std::optional<std::string> media_folder;  // none: "<project name> Audio" beside the file
    std::vector<Bus> buses;
    std::vector<Section> sections;
    std::vector<Lesson> lessons;
    std::vector<MidiTrack> midi_tracks;
    MasterBus master;
    std::vector<TrackGroup> groups;
    Session session;
    std::vector<Polymeter> polymeters;

    friend bool operator==(const Arrangement&, const Arrangement&) = default;
};

inline auto describe_json(json::Tag<Arrangement>) {
    return json::record<Arrangement>(
               "Arrangement", json::field("audioTracks", &Arrangement::audio_tracks),
               json::field("lanes", &Arrangement::lanes), json::field("mediaFolder", &Arrangement::media_folder),
               json::field("buses", &Arrangement::buses), json::field("sections", &Arrangement::sections),
               json::field("lessons", &Arrangement::lessons), json::field("midiTracks", &Arrangement::midi_tracks),
               json::field("master", &Arrangement::master), json::field("groups", &Arrangement::groups),
               json::field("session", &Arrangement::session).omit_when(session_is_default),
               json::field("polymeters", &Arrangement::polymeters).omit_when_empty())
        .all_defaulted();
}

// What the get_arrangement command returns (written only): the arrangement's tracks, lanes in
// display order, buses, the routing of each tab track by id, master, groups and polymeters.
struct ArrangementReply {
    std::vector<AudioTrack> audio_tracks;
    std::vector<Lane> lanes;
    std::optional<std::string> media_folder;
    std::vector<Bus> buses;
    std::map<std::string, Routing> tab_routing;  // by set-up id, in byte order
    std::vector<MidiTrack> midi_tracks;
    MasterBus master;
    std::vector<TrackGroup> groups;
    std::vector<Polymeter> polymeters;  // written also when empty

    friend bool operator==(const ArrangementReply&, const ArrangementReply&) = default;
};

inline auto describe_json(json::Tag<ArrangementReply>) {
    return json::record<ArrangementReply>(
               "ArrangementReply", json::field("audioTracks", &ArrangementReply::audio_tracks),
               json::field("lanes", &ArrangementReply::lanes),
               json::field("mediaFolder", &ArrangementReply::media_folder),
               json::field("buses", &ArrangementReply::buses),
               json::field("tabRouting", &ArrangementReply::tab_routing),
               json::field("midiTracks", &ArrangementReply::midi_tracks),
               json::field("master", &ArrangementReply::master), json::field("groups", &ArrangementReply::groups),
               json::field("polymeters", &ArrangementReply::polymeters))
        .all_defaulted();
}

}  // namespace ortle::project

// Read and written by most of the program: compiled once, in project_codecs.cpp.
ORTLE_JSON_COMPILED_ONCE(ortle::project::Arrangement)
ORTLE_JSON_COMPILED_ONCE(ortle::project::ArrangementReply)
