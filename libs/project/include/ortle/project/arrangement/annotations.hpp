#pragma once
// Annotations of the song kept in the arrangement: video lessons with their chapters and
// polymeter passages with one meter per tab track; with their JSON form. Positions are spaces.

#include <cstdint>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

// A point at which a lesson's video and the tab meet.
struct LessonChapter {
    std::uint32_t space = 0;  // the space this point of the video plays
    double at = 0.0;          // seconds into the video

    bool operator==(const LessonChapter&) const = default;
};

inline auto describe_json(json::Tag<LessonChapter>) {
    return json::record<LessonChapter>("LessonChapter", json::field("space", &LessonChapter::space),
                                       json::field("at", &LessonChapter::at))
        .all_defaulted();
}

// A video lesson tied to the tab.
struct Lesson {
    std::string video_id;  // the video's id at the video site
    std::string title;
    std::vector<LessonChapter> chapters;

    bool operator==(const Lesson&) const = default;
};

inline auto describe_json(json::Tag<Lesson>) {
    return json::record<Lesson>("Lesson", json::field("videoId", &Lesson::video_id),
                                json::field("title", &Lesson::title), json::field("chapters", &Lesson::chapters))
        .all_defaulted();
}

// The meter of one tab track within a polymeter passage (beats / unit).
struct TrackMeter {
    std::string track;       // id of the tab track's set-up
    std::uint8_t beats = 0;
    std::uint8_t unit = 0;

    bool operator==(const TrackMeter&) const = default;
};

inline auto describe_json(json::Tag<TrackMeter>) {
    return json::record<TrackMeter>("TrackMeter", json::field("track", &TrackMeter::track),
                                    json::field("beats", &TrackMeter::beats), json::field("unit", &TrackMeter::unit))
        .all_defaulted();
}

// A passage, from `start` up to but not including `end`, in which the tab tracks play in
// different meters.
struct Polymeter {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::vector<TrackMeter> meters;

    bool operator==(const Polymeter&) const = default;
};

inline auto describe_json(json::Tag<Polymeter>) {
    return json::record<Polymeter>("Polymeter", json::field("start", &Polymeter::start),
                                   json::field("end", &Polymeter::end), json::field("meters", &Polymeter::meters))
        .all_defaulted();
}

}  // namespace ortle::project
