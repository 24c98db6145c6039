#pragma once
// Video lessons: the video id a pasted link or id names, the lessons set_lessons receives tidied
// against the song's bars, the watch link, and the lesson and chapter that belong to a song
// position. Links are only ever built here, from ids that passed the id check, on the video
// site's hosts named below.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/arrangement/annotations.hpp"
#include "ortle/project/payloads/practice_payloads.hpp"

namespace ortle::project {

// The video site's hosts (after a leading "www.", "m." or "music." is taken off) and its watch page.
inline constexpr std::string_view kVideoMainHost = "youtube.com";
inline constexpr std::string_view kVideoShortHost = "youtu.be";
inline constexpr std::string_view kVideoNoCookieHost = "youtube-nocookie.com";
inline constexpr std::string_view kVideoWatchPage = "https://www.youtube.com/watch";

// Titles keep at most this many characters.
inline constexpr std::size_t kLessonTitleChars = 120;

// Exactly 11 characters from A–Z, a–z, 0–9, "-" and "_".
bool is_video_id(std::string_view text);

// The video id that the text (trimmed) names: a bare id, or a watch, short, embed, live,
// shorts or v/ link of the video site with or without "https://" or "http://"; none otherwise.
std::optional<std::string> parse_video_id(std::string_view text);

// The watch link of a video id that passes is_video_id, with "&t={seconds}s" when seconds > 0.
std::string watch_link(std::string_view video_id, std::uint64_t seconds);

// The whole seconds of a time in the video: 0 for none, a negative time or not a number;
// saturated past the 64-bit range.
std::uint64_t whole_seconds(std::optional<double> at);

// The lessons as stored: each link read to its id ("\"{url}\" isn't a YouTube video link."),
// each chapter moved back to its bar's start with a negative time taken as 0, the later of two
// chapters in one bar kept, chapters sorted by space, the title trimmed and cut to 120
// characters ("Lesson" when empty). A chapter at or past the song's end refuses the whole list
// with "A lesson chapter starts after the end of the song.". Changes nothing.
base::Result<std::vector<Lesson>> normalize_lessons(const core::Song& song, std::span<const LessonIn> lessons);

// The answer of lesson_at_space.
struct LessonLink {
    std::string title;
    std::string video_id;
    double at = 0;
    std::string url;
    friend bool operator==(const LessonLink&, const LessonLink&) = default;
};

inline auto describe_json(json::Tag<LessonLink>) {
    return json::record<LessonLink>("LessonLink", json::field("title", &LessonLink::title),
                                    json::field("videoId", &LessonLink::video_id), json::field("at", &LessonLink::at),
                                    json::field("url", &LessonLink::url));
}

// The lesson that belongs to `space`: the one whose latest chapter at or before it starts
// latest (the earlier lesson on a tie, the later chapter of equal spaces), with that chapter's
// time; else the first lesson at 0 without a time; none without lessons. A lesson whose stored
// id fails the id check (a project file can hold anything) is passed over as if absent.
std::optional<LessonLink> lesson_link_at(std::span<const Lesson> lessons, std::uint32_t space);

}  // namespace ortle::project
