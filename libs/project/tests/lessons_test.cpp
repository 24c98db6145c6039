// Video lessons: the video id read from links and bare ids, the lessons tidied against the
// song's bars, the watch link and the lesson that belongs to a song position.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ortle/project/arrangement/lessons.hpp"
#include "song_builder.hpp"

using namespace ortle;
using namespace ortle::project;

namespace {

// Eleven characters, the length of a video id. A later test cuts the id out of a link by that
// length.
constexpr const char* kId = "dQw4w9WgXcQ";

// Four bars of 16 spaces: bars start at 0, 16, 32 and 48; the song is 64 spaces long.
core::Song four_bars() { return core::testing::SongBuilder().bars(4, 16).guitar().build(); }

}  // namespace

TEST(VideoId, LinksAndBareIds) {
    // An empty `id` means that the text must be refused.
    struct Case {
        const char* text;
        std::optional<std::string> id;
    };
    const std::string id = kId;
    // The rows show where case counts: the host may be in capitals, the scheme and the path may
    // not. The host has to match as a whole, so a longer name that only contains youtube.com is
    // refused. With two `v` parameters the first decides, even when it is empty, and a query
    // straight after the host needs a slash before it.
    const Case cases[] = {
        {"dQw4w9WgXcQ", id},
        {"  dQw4w9WgXcQ \t", id},
        {"dQw4w9WgXc-", "dQw4w9WgXc-"},
        {"dQw4w9WgXc_", "dQw4w9WgXc_"},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", id},
        {"https://www.youtube.com/watch?feature=share&v=dQw4w9WgXcQ", id},
        {"https://www.youtube.com/?v=dQw4w9WgXcQ", id},
        {"https://youtube.com/watch?v=dQw4w9WgXcQ#t=30", id},
        {"http://m.youtube.com/watch?v=dQw4w9WgXcQ&list=x", id},
        {"music.youtube.com/watch?v=dQw4w9WgXcQ", id},
        {"WWW.YouTube.COM/watch?v=dQw4w9WgXcQ", id},
        {"youtube.com/embed/dQw4w9WgXcQ", id},
        {"youtube.com/shorts/dQw4w9WgXcQ?x=1", id},
        {"youtube.com/live/dQw4w9WgXcQ", id},
        {"youtube.com/v/dQw4w9WgXcQ", id},
        {"https://youtu.be/dQw4w9WgXcQ?t=5", id},
        {"youtu.be/dQw4w9WgXcQ", id},
        {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", id},
        // Refused.
        {"", std::nullopt},
        {"dQw4w9WgXc", std::nullopt},
        {"dQw4w9WgXcQQ", std::nullopt},
        {"dQw4w9WgXc!", std::nullopt},
        {"https://www.youtube.com/watch?v=&v=dQw4w9WgXcQ", std::nullopt},
        {"https://www.youtube.com/watch?v=dQw4w9WgXc", std::nullopt},
        {"HTTPS://www.youtube.com/watch?v=dQw4w9WgXcQ", std::nullopt},
        {"youtube.com?v=dQw4w9WgXcQ", std::nullopt},
        {"https://www.youtube.com/@channel", std::nullopt},
        {"https://www.youtube.com/channel/UCdQw4w9WgXcQ", std::nullopt},
        {"https://www.youtube.com/Watch?v=dQw4w9WgXcQ", std::nullopt},
        {"https://youtu.be/", std::nullopt},
        {"https://youtube.com/embed", std::nullopt},
        {"https://example.com/watch?v=dQw4w9WgXcQ", std::nullopt},
        {"https://evil.youtube.com.example/watch?v=dQw4w9WgXcQ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_video_id(c.text), c.id) << c.text;
}

TEST(VideoId, WatchLinkAndSeconds) {
    // A start of 0 seconds leaves the time out of the link altogether.
    EXPECT_EQ(watch_link(kId, 0), "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    EXPECT_EQ(watch_link(kId, 65), "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=65s");
    struct Case {
        std::optional<double> at;
        std::uint64_t seconds;
    };
    // Fractions are cut, not rounded, so 65.9 gives 65. A missing time, a negative one and NaN
    // give 0. 1e30 is beyond 64 bits and gives the largest value; a plain cast of it would be
    // undefined.
    const Case cases[] = {{std::nullopt, 0}, {-5.0, 0}, {0.0, 0},  {0.9, 0},
                          {65.7, 65},        {65.9, 65}, {1.0, 1}, {std::numeric_limits<double>::quiet_NaN(), 0},
                          {1e30, std::numeric_limits<std::uint64_t>::max()}};
    // The -1 only labels a missing time in the failure message.
    for (const Case& c : cases) EXPECT_EQ(whole_seconds(c.at), c.seconds) << (c.at ? *c.at : -1);
}

TEST(NormalizeLessons, ChaptersTitlesAndRefusals) {
    const core::Song song = four_bars();
    const std::string long_title(200, 'x');
    // Chapters move to the start of their bar: 37 and 40 both go to 32, 3 and 0 both to 0. One
    // chapter stays per bar, here the one given later, and the result is in song order although
    // the input is not.
    const std::vector<LessonIn> given = {
        {"https://youtu.be/dQw4w9WgXcQ", "  Intro riff ", {{37, 12.5}, {40, 20.0}, {3, -5.0}, {0, 1.0}}},
        {"dQw4w9WgXc_", " \t ", {}},
        {"dQw4w9WgXc-", long_title, {{63, 0.5}}},
    };
    auto lessons = normalize_lessons(song, given);
    // Has to stop the test on an error, because the lines below read the result.
    ASSERT_TRUE(lessons) << lessons.error();
    ASSERT_EQ(lessons->size(), 3u);
    EXPECT_EQ((*lessons)[0], (Lesson{kId, "Intro riff", {{0, 1.0}, {32, 20.0}}}));
    // A title of blanks only becomes "Lesson".
    EXPECT_EQ((*lessons)[1], (Lesson{"dQw4w9WgXc_", "Lesson", {}}));
    EXPECT_EQ((*lessons)[2].title, std::string(120, 'x'));
    EXPECT_EQ((*lessons)[2].chapters, (std::vector<LessonChapter>{{48, 0.5}}));

    // A 121-letter title of two-byte letters keeps 120 letters.
    std::string letters;
    // Each letter is two bytes in UTF-8, so 120 letters are 240 bytes. A cut after 120 bytes would
    // leave only 60 letters.
    for (int i = 0; i < 121; ++i) letters += "é";
    auto wide = normalize_lessons(song, std::vector<LessonIn>{{kId, letters, {}}});
    ASSERT_TRUE(wide);
    EXPECT_EQ((*wide)[0].title.size(), 240u);

    struct Refused {
        std::vector<LessonIn> lessons;
        std::string sentence;
    };
    // The refused link is quoted without its outer blanks. The song has 64 spaces, 0 to 63, so a
    // chapter at 64 is already too late. In the last row the second lesson has a bad link and a
    // late chapter, and the link is reported.
    const Refused refused[] = {
        {{{kId, "a", {}}, {" https://www.youtube.com/@channel ", "b", {}}},
         "\"https://www.youtube.com/@channel\" isn't a YouTube video link."},
        {{{kId, "a", {{64, 0}}}}, "A lesson chapter starts after the end of the song."},
        {{{kId, "a", {{1, 0}}}, {"nope", "b", {{99, 0}}}}, "\"nope\" isn't a YouTube video link."},
    };
    for (const Refused& r : refused) {
        auto out = normalize_lessons(song, r.lessons);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), r.sentence);
    }
}

// The latest chapter at or before the space wins across all lessons. At 40 that is the Second's
// 32, not the First's 16. At 50 two lessons have a chapter at 48 and the earlier lesson is taken.
// Within one lesson the later of two equal starts counts, so space 0 gives 2.0.
TEST(LessonLinkAt, ChoosesTheLatestChapterThenTheEarlierLesson) {
    const std::vector<Lesson> lessons = {
        {kId, "First", {{16, 10.0}, {48, 70.5}}},
        {"dQw4w9WgXc_", "Second", {{32, 30.0}, {48, 5.0}}},
        {"dQw4w9WgXc-", "Third", {{0, 1.0}, {0, 2.0}}},
    };
    struct Case {
        std::uint32_t space;
        const char* title;
        double at;
        const char* url;
    };
    const Case cases[] = {
        {0, "Third", 2.0, "https://www.youtube.com/watch?v=dQw4w9WgXc-&t=2s"},
        {20, "First", 10.0, "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=10s"},
        {40, "Second", 30.0, "https://www.youtube.com/watch?v=dQw4w9WgXc_&t=30s"},
        {50, "First", 70.5, "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=70s"},
    };
    for (const Case& c : cases) {
        auto link = lesson_link_at(lessons, c.space);
        ASSERT_TRUE(link) << c.space;
        // The part before the id is 32 characters long, so the expected id is cut from the
        // expected link. The stored time keeps its fraction, 70.5, while the link carries 70.
        EXPECT_EQ(*link, (LessonLink{c.title, std::string(c.url).substr(32, 11), c.at, c.url})) << c.space;
    }

    // Before every chapter: the first lesson at 0 without a time; without lessons: none.
    const std::vector<Lesson> later = {{kId, "A", {{32, 9.0}}}, {"dQw4w9WgXc_", "B", {}}};
    EXPECT_EQ(lesson_link_at(later, 5), (LessonLink{"A", kId, 0.0, "https://www.youtube.com/watch?v=dQw4w9WgXcQ"}));
    EXPECT_EQ(lesson_link_at({}, 5), std::nullopt);

    // A stored id that fails the check is passed over: never a link built from it.
    const std::vector<Lesson> bad = {{"x\"&cmd", "Bad", {{0, 3.0}}}, {kId, "Good", {}}};
    // The first lesson's chapter at 0 would win at space 10 if its id were valid. The second
    // lesson has no chapters and is still chosen, at 0 and without a time.
    EXPECT_EQ(lesson_link_at(bad, 10), (LessonLink{"Good", kId, 0.0, "https://www.youtube.com/watch?v=dQw4w9WgXcQ"}));
    // When no lesson has a valid id, the answer is none, just as for an empty list.
    EXPECT_EQ(lesson_link_at(std::vector<Lesson>{{"javascript:alert(1)", "Bad", {}}}, 0), std::nullopt);
}
