// The written shapes of the play-along judgements and results, the step-entry, recording and
// clip-batch answers, and the section rig entries; every text is also read back by Python.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "answers/play_payloads.hpp"
#include "document_fixture.hpp"
#include "ortle/json/record/io.hpp"
#include "programs.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace play_payloads_test {

using namespace ortle;
using namespace ortle::desktop;
namespace bt = ortle::base::testing;

namespace {

// For each text (one JSON text a line), the keys of every object in it, in order, as Python's
// json reads them (objects joined by "|", innermost first); none without python3.
std::optional<std::vector<std::string>> python_keys(const std::vector<std::string>& texts) {
    const auto python = bt::find_program("python3");
    // A missing interpreter gives nullopt, which the tests turn into a skip. A script that fails
    // to run gives an empty list instead, which their size check turns into a failure.
    if (!python) return std::nullopt;
    bt::TempFolder dir("play_payloads");
    {
        // The inner block closes the stream, so the whole file is written before Python opens it.
        // The script reads line by line, so a text must not hold a raw line break.
        std::ofstream in(dir.path / "in.jsonl");
        for (const std::string& t : texts) in << t << "\n";
    }
    // Python calls object_pairs_hook as each object closes, so inner keys are noted before outer
    // ones: {"a":{"b":1}} prints b|a. Working on pairs rather than a finished dict keeps a key
    // that was written twice visible.
    std::ofstream(dir.path / "keys.py")
        << "import json, sys\n"
           "for line in open(sys.argv[1], encoding='utf-8'):\n"
           "    out = []\n"
           "    def keep(pairs):\n"
           "        out.append(','.join(k for k, _ in pairs))\n"
           "        return dict(pairs)\n"
           "    json.loads(line, object_pairs_hook=keep)\n"
           "    print('|'.join(out))\n";
    const auto printed = bt::program_output(*python, {dir.path / "keys.py", dir.path / "in.jsonl"});
    std::vector<std::string> lines;
    if (!printed) return lines;
    std::string line;
    // Python's print ends every line with a line break, so nothing is left over after the loop. A
    // text without objects still yields an empty line, which keeps answer i beside text i.
    for (const char ch : *printed) {
        if (ch != '\n') {
            line += ch;
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    return lines;
}

struct Case {
    std::string written;
    std::string want;
    std::string keys;
};

}  // namespace

TEST(PlayPayloads, WrittenFormsAndPythonsReading) {
    PlayJudgement hit{JudgementKind::Hit, 7, HitGrade::Good, -12.3, 100, 5400, 12, 2};
    // Fields not set below keep their defaults, and the expected text shows them: streak, good,
    // ok, wrong, early and late as 0, rank as an empty string.
    PlayResult stopped;
    stopped.score = 1200;
    stopped.best_streak = 9;
    stopped.perfect = 3;
    stopped.misses = 1;
    stopped.accuracy = 0.75;
    stopped.mean_offset_ms = -4.5;
    stopped.total = 8;
    stopped.hits = 3;
    stopped.max_score = 2400;
    stopped.stars = 2;
    stopped.difficulty = "easy";
    const std::string judgement_keys = "kind,note,grade,offsetMs,points,score,streak,multiplier";
    // An absent optional is written as null with its key kept, so every judgement has the same
    // eight keys. JSON has no NaN, so the NaN offset of the perfect hit becomes null too. The rig
    // list holds two objects, hence track,name on both sides of the |.
    const Case cases[] = {
        {json::write_compact(PlayJudgement{JudgementKind::Wrong, std::nullopt, std::nullopt, std::nullopt, 0, 5400, 0, 1}),
         R"({"kind":"wrong","note":null,"grade":null,"offsetMs":null,"points":0,"score":5400,"streak":0,"multiplier":1})",
         judgement_keys},
        {json::write_compact(PlayJudgement{JudgementKind::Miss, 41, std::nullopt, std::nullopt, 0, 0, 0, 1}),
         R"({"kind":"miss","note":41,"grade":null,"offsetMs":null,"points":0,"score":0,"streak":0,"multiplier":1})",
         judgement_keys},
        {json::write_compact(hit),
         R"({"kind":"hit","note":7,"grade":"good","offsetMs":-12.3,"points":100,"score":5400,"streak":12,"multiplier":2})",
         judgement_keys},
        {json::write_compact(PlayJudgement{JudgementKind::Hit, 1, HitGrade::Perfect, std::numeric_limits<double>::quiet_NaN(), 1, 1, 1, 4}),
         R"({"kind":"hit","note":1,"grade":"perfect","offsetMs":null,"points":1,"score":1,"streak":1,"multiplier":4})",
         judgement_keys},
        {json::write_compact(stopped),
         R"({"score":1200,"streak":0,"bestStreak":9,"perfect":3,"good":0,"ok":0,"misses":1,"wrong":0,"accuracy":0.75,)"
         R"("meanOffsetMs":-4.5,"total":8,"hits":3,"early":0,"late":0,"maxScore":2400,"stars":2,"rank":"","difficulty":"easy"})",
         "score,streak,bestStreak,perfect,good,ok,misses,wrong,accuracy,meanOffsetMs,total,hits,early,late,maxScore,stars,rank,difficulty"},
        {json::write_compact(std::vector<SectionRigView>{{"t-1", "Clean"}, {"a-2", "Lead \"x\""}}),
         R"([{"track":"t-1","name":"Clean"},{"track":"a-2","name":"Lead \"x\""}])", "track,name|track,name"},
    };
    std::vector<std::string> texts;
    for (const Case& c : cases) {
        EXPECT_EQ(c.written, c.want);
        texts.push_back(c.written);
    }
    const auto keys = python_keys(texts);
    // The skip comes after the comparisons above, so a machine without Python still checks the
    // written texts.
    if (!keys) GTEST_SKIP() << "python3 is not installed";
    // This has to stop the test when the counts differ, because the loop below indexes the keys by
    // the position of the text.
    ASSERT_EQ(keys->size(), texts.size()) << "Python read every text";
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ((*keys)[i], cases[i].keys) << texts[i];
}

// Each answer holds the full document view under update, followed by its own fields. The view is
// written once by itself and pasted into every expectation, so only the tails need spelling out.
TEST(PlayPayloads, AnswersCarryTheDocumentView) {
    ortle::desktop::testing::DocumentFixture f;
    const DocumentView view = f.open(core::testing::SongBuilder().bars(1, 1).guitar().build());
    const std::string update = json::write_compact(view);
    // With position 0, rfind can match only at the very start of the text.
    ASSERT_EQ(update.rfind(R"({"song":{)", 0), 0u);
    struct Answer {
        std::string written;
        std::string tail;
        // Only the outermost object's keys are compared, since those inside the view depend on the
        // song.
        std::string last_keys;
    };
    const Answer answers[] = {
        {json::write_compact(StepWriteReply{view, 17, 1}), R"(,"next":17,"skipped":1})", "update,next,skipped"},
        {json::write_compact(MidiRecordReply{view, 12, 0, std::nullopt}), R"(,"notes":12,"skipped":0,"clip":null})",
         "update,notes,skipped,clip"},
        {json::write_compact(MidiRecordReply{view, 3, 2, "mc-4"}), R"(,"notes":3,"skipped":2,"clip":"mc-4"})",
         "update,notes,skipped,clip"},
        {json::write_compact(ClipOpsReply{view, {{"audio", "a-1", "clip-3"}, {"midi", "m-1", "mc-2"}}}),
         R"(,"clips":[{"kind":"audio","track":"a-1","clip":"clip-3"},{"kind":"midi","track":"m-1","clip":"mc-2"}]})",
         "update,clips"},
        {json::write_compact(ClipOpsReply{view, {}}), R"(,"clips":[]})", "update,clips"},
    };
    std::vector<std::string> texts;
    for (const Answer& a : answers) {
        EXPECT_EQ(a.written, R"({"update":)" + update + a.tail);
        texts.push_back(a.written);
    }
    const auto keys = python_keys(texts);
    if (!keys) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(keys->size(), texts.size()) << "Python read every text";
    // Takes what follows the last |, so "kind,track,clip|update,clips" gives update,clips. With no
    // | at all, rfind returns npos, adding 1 wraps to 0 and the whole line is taken.
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ((*keys)[i].substr((*keys)[i].rfind('|') + 1), answers[i].last_keys) << "the outermost object comes last";
}

}  // namespace play_payloads_test
