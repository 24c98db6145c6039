// A mixer rig whose song's audio track a-1 holds given takes and clips, with the song's media
// folder made and sox at hand to write take files into it.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "mixer_rig.hpp"
#include "programs.hpp"

namespace ortle::desktop::testing {

struct MediaTakeRig {
    MixerRig rig;
    std::filesystem::path media;
    std::optional<std::filesystem::path> sox = base::testing::find_program("sox");

    // Opens the song with audio track a-1 holding the takes and clips.
    void open(core::Song song, std::vector<project::Take> takes, std::vector<project::AudioClip> clips) {
        project::Project p = mixer_project();
        auto& a = p.arrangement.audio_tracks[0];
        a.takes = std::move(takes);
        a.clips = std::move(clips);
        rig.open(std::move(song), p);
        auto guard = rig.docs().lock();
        media = rig.docs().engine().media_folder(**guard);
        std::filesystem::create_directories(media);
    }

    // sox, quiet and without dither (dithered silence is noise a detector can hear).
    bool run_sox(std::vector<std::filesystem::path> args) {
        args.insert(args.begin(), {"-V1", "-D"});
        return base::testing::run_program(*sox, args) == 0;
    }
};

}  // namespace ortle::desktop::testing
