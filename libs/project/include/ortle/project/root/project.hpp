#pragma once
// The project: everything that surrounds one song (tab-track set-ups, practice settings,
// arrangement, the view state of the user interface and the saved plug-in states), with the
// JSON form of project.json. The plug-in states are not part of that JSON: the project file
// keeps each as an entry of its own.

#include <cstdint>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/container/project_error.hpp"
#include "ortle/project/root/practice.hpp"
#include "ortle/project/tracks/track_setup.hpp"
#include "ortle/json/record/compiled.hpp"

namespace ortle::project {

struct Project {
    std::uint32_t format = 1;        // kept and written back as read
    std::string app;                 // the program that last wrote the project
    std::vector<TrackSetup> tracks;  // set-up i belongs to the song's track i
    Practice practice;
    Arrangement arrangement;
    json::Value view;                // the user interface's view state, never interpreted
    PluginStates plugin_states;      // saved plug-in states by name; not in project.json

    friend bool operator==(const Project&, const Project&) = default;
};

inline auto describe_json(json::Tag<Project>) {
    return json::record<Project>("Project", json::field("format", &Project::format),
                                 json::field("app", &Project::app), json::field("tracks", &Project::tracks),
                                 json::field("practice", &Project::practice),
                                 json::field("arrangement", &Project::arrangement),
                                 json::field("view", &Project::view))
        .all_defaulted();
}

// The text of project.json: the project in the pretty layout.
std::string write_project_json(const Project& project);

// The project of a project.json text (plug-in states empty); the sentence of a failure is the
// JSON reader's, with its line and column, or, for more automation points than a project may
// hold (kMaxAutomationPoints, counted over all lanes before each point is kept), the limit's
// sentence alone; and for records that would take more than 128 MiB of memory (charged as each
// is read, so that a list of empty records in a few bytes of text cannot ask for gigabytes), "This
// project's settings ask for more than 128 MiB of memory, more than Tunvale opens."
base::Result<Project> read_project_json(std::string_view text);

}  // namespace ortle::project

// Read and written by most of the program: compiled once, in project_codecs.cpp.
ORTLE_JSON_COMPILED_ONCE(ortle::project::Project)
