/*
 * Turns typed video links into checked ids, tidies a song's lessons and picks the lesson link for
 * a place in the song. Links pass through parse_video_id, which hands main-host addresses to
 * helpers that look in the path or the query, and is_video_id has the last word on each candidate.
 * normalize_lessons uses it to build lessons with sorted chapters; lesson_link_at searches such a
 * list and builds its link with watch_link.
 */
#include "ortle/project/arrangement/lessons.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/song/queries.hpp"

namespace ortle::project {

namespace {

constexpr std::string_view kNoChapterPastEnd = "A lesson chapter starts after the end of the song.";

bool is_id_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::optional<std::string> id_of(std::string_view candidate) {
    if (!is_video_id(candidate)) return std::nullopt;
    return std::string(candidate);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool take_prefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

std::string_view up_to_any(std::string_view text, std::string_view stops) {
    // With no stop character find_first_of gives npos, and the min turns that into the whole text.
    return text.substr(0, std::min(text.find_first_of(stops), text.size()));
}

// The id in the query of a watch page: the first piece "v=…" of two or more characters.
std::optional<std::string> id_from_query(std::string_view query) {
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        // The first such piece decides: if its id is malformed the answer is none, without trying
        // a later "v=".
        if (piece.size() >= 2 && piece.starts_with("v=")) return id_of(up_to_any(piece.substr(2), "#"));
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

std::optional<std::string> id_from_main_host(std::string_view rest) {
    const std::size_t question = rest.find('?');
    const std::string_view path = rest.substr(0, question);
    const std::string_view query = question == std::string_view::npos ? std::string_view{} : rest.substr(question + 1);
    // An address whose query follows the host's slash directly is read like a watch page.
    if (path.empty() || path == "watch") return id_from_query(query);
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view first = path.substr(0, slash);
    if (first != "v" && first != "live" && first != "embed" && first != "shorts") return std::nullopt;
    // The segment runs up to the next "/" of the path, or to "?" or "#" (the query is cut off already).
    return id_of(up_to_any(path.substr(slash + 1), "/?#"));
}

}  // namespace

bool is_video_id(std::string_view text) { return text.size() == 11 && std::all_of(text.begin(), text.end(), is_id_char); }

// Accepts a bare id, or a link with or without its scheme. The host is compared in lower case,
// while the rest keeps its case because upper and lower case letters make different ids.
std::optional<std::string> parse_video_id(std::string_view text) {
    std::string_view rest = base::trim_white_space(text);
    if (is_video_id(rest)) return std::string(rest);
    if (!take_prefix(rest, "https://")) take_prefix(rest, "http://");
    const std::size_t slash = rest.find('/');
    std::string host = ascii_lower(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    for (std::string_view label : {"www.", "m.", "music."})
        if (host.starts_with(label)) {
            host.erase(0, label.size());
            break;
        }
    if (host == kVideoShortHost) {
        const std::string_view candidate = up_to_any(rest, "?#&/");
        if (candidate.empty()) return std::nullopt;
        return id_of(candidate);
    }
    if (host == kVideoMainHost || host == kVideoNoCookieHost) return id_from_main_host(rest);
    return std::nullopt;
}

std::string watch_link(std::string_view video_id, std::uint64_t seconds) {
    std::string url = base::fill("{}?v={}", kVideoWatchPage, video_id);
    if (seconds > 0) url += base::fill("&t={}s", seconds);
    return url;
}

std::uint64_t whole_seconds(std::optional<double> at) {
    // Written as a negated comparison so that NaN also gives 0; 0.9 gives 0 and 75.9 gives 75.
    if (!at || !(*at >= 1)) return 0;
    return base::saturate_cast<std::uint64_t>(std::trunc(*at));
}

// All or nothing: the first bad link or chapter refuses the whole list.
base::Result<std::vector<Lesson>> normalize_lessons(const core::Song& song, std::span<const LessonIn> lessons) {
    const std::uint32_t total = core::song_space_count(song);
    const std::vector<std::uint32_t> starts = core::bar_start_spaces(song);
    std::vector<Lesson> out;
    out.reserve(lessons.size());
    for (const LessonIn& in : lessons) {
        std::optional<std::string> id = parse_video_id(in.url);
        if (!id) return base::fail(base::fill("\"{}\" isn't a YouTube video link.", base::trim_white_space(in.url)));
        std::vector<LessonChapter> chapters;
        for (const LessonChapter& given : in.chapters) {
            if (given.space >= total) return base::fail(std::string(kNoChapterPastEnd));
            // The chapter snaps to its bar's start, and a later chapter in the same bar replaces
            // the earlier one: with bars starting at 0 and 16, chapters at 18 and 20 both become
            // 16 and the second stays. A negative or NaN time becomes 0.
            LessonChapter chapter{core::bar_start_at(starts, given.space), given.at > 0 ? given.at : 0.0};
            std::erase_if(chapters, [&](const LessonChapter& c) { return c.space == chapter.space; });
            chapters.push_back(chapter);
        }
        std::stable_sort(chapters.begin(), chapters.end(),
                         [](const LessonChapter& a, const LessonChapter& b) { return a.space < b.space; });
        std::string title(base::truncate_scalars(base::trim_white_space(in.title), kLessonTitleChars));
        if (title.empty()) title = "Lesson";
        out.push_back(Lesson{std::move(*id), std::move(title), std::move(chapters)});
    }
    return out;
}

// Among chapters that start at or before `space`, the latest start wins: with chapters at 0 and 32
// in one lesson and 16 in another, space 20 picks the one at 16. Without such a chapter the first
// lesson with a valid id is linked from its start; without such a lesson the answer is none.
std::optional<LessonLink> lesson_link_at(std::span<const Lesson> lessons, std::uint32_t space) {
    const Lesson* first = nullptr;
    const Lesson* best = nullptr;
    const LessonChapter* best_chapter = nullptr;
    for (const Lesson& lesson : lessons) {
        if (!is_video_id(lesson.video_id)) continue;
        if (!first) first = &lesson;
        const LessonChapter* chapter = nullptr;
        // On equal starts the later chapter within a lesson wins here, while the strict comparison
        // below keeps the earlier lesson.
        for (const LessonChapter& c : lesson.chapters)
            if (c.space <= space && (!chapter || c.space >= chapter->space)) chapter = &c;
        if (chapter && (!best_chapter || chapter->space > best_chapter->space)) {
            best = &lesson;
            best_chapter = chapter;
        }
    }
    if (best) return LessonLink{best->title, best->video_id, best_chapter->at, watch_link(best->video_id, whole_seconds(best_chapter->at))};
    if (first) return LessonLink{first->title, first->video_id, 0.0, watch_link(first->video_id, 0)};
    return std::nullopt;
}

}  // namespace ortle::project
