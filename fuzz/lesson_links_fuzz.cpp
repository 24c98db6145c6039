// Lesson links are pasted by users and lessons come from project files: whatever the text, an id
// read from it passes the id check, tidied lessons keep their promises, and a watch link is only
// ever built on the video site's page from a checked id.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/project/arrangement/lessons.hpp"

namespace {

using namespace ortle;
using ortle::fuzz::check;

const core::Song& fuzz_song() {
    static const core::Song song = [] {
        core::Song s;
        s.bars = core::BarList{{{16}, {16}, {16}, {12}}};  // bars at 0, 16, 32 and 48; 60 spaces
        return s;
    }();
    return song;
}

bool is_watch_link_of(const std::string& url, const std::string& id) {
    return url.starts_with(std::string(project::kVideoWatchPage) + "?v=" + id) && project::is_video_id(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = base::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));

    if (const auto id = project::parse_video_id(text)) check(project::is_video_id(*id));

    // Lessons from the text cut at newlines: each piece a link, its length a chapter position.
    std::vector<project::LessonIn> given;
    std::size_t start = 0;
    while (start <= text.size() && given.size() < 16) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string piece = text.substr(start, end - start);
        given.push_back(project::LessonIn{piece, piece, {{static_cast<std::uint32_t>(piece.size()), -1.0 * static_cast<double>(end)},
                                                         {static_cast<std::uint32_t>(piece.size() / 2), std::nan("")}}});
        start = end + 1;
    }
    const core::Song& song = fuzz_song();
    const std::vector<std::uint32_t> starts = core::bar_start_spaces(song);
    if (auto lessons = project::normalize_lessons(song, given)) {
        check(lessons->size() == given.size());
        for (const project::Lesson& lesson : *lessons) {
            check(project::is_video_id(lesson.video_id));
            check(!lesson.title.empty() && base::count_scalars(lesson.title) <= project::kLessonTitleChars);
            for (std::size_t i = 0; i < lesson.chapters.size(); ++i) {
                const project::LessonChapter& c = lesson.chapters[i];
                check(c.at >= 0);
                check(core::bar_start_at(starts, c.space) == c.space);
                check(i == 0 || lesson.chapters[i - 1].space < c.space);
            }
        }
        for (std::uint32_t space : {0u, 16u, 59u, 1000u})
            if (const auto link = project::lesson_link_at(*lessons, space)) check(is_watch_link_of(link->url, link->video_id));
    }

    // Stored lessons straight from a project file: links only from ids that pass the check.
    const std::vector<project::Lesson> stored = {{text, "a", {{0, 1.5}}}, {text.substr(0, 11), "b", {{0, 2.0}}}};
    if (const auto link = project::lesson_link_at(stored, 0)) check(is_watch_link_of(link->url, link->video_id));
    return 0;
}
