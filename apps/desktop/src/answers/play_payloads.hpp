#pragma once
// Written shapes of the play-along game (one judgement, the result of a game), of the answers of
// MIDI step entry, MIDI recording and the clip batch, and of the rig entries of the section
// listing. Each is written compactly with its keys in the order given; the answers that changed
// the document carry its view in `update`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "answers/replies.hpp"
#include "app/document_names.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/play/judge/judge.hpp"

namespace ortle::desktop {

// What one judgement of a played note says.
enum class JudgementKind : std::uint8_t { Hit, Wrong, Miss };
enum class HitGrade : std::uint8_t { Perfect, Good, Ok };

inline auto describe_json(json::Tag<JudgementKind>) {
    return json::names<JudgementKind>("JudgementKind",
                                      {{JudgementKind::Hit, "hit"}, {JudgementKind::Wrong, "wrong"}, {JudgementKind::Miss, "miss"}});
}
inline auto describe_json(json::Tag<HitGrade>) {
    return json::names<HitGrade>("HitGrade", {{HitGrade::Perfect, "perfect"}, {HitGrade::Good, "good"}, {HitGrade::Ok, "ok"}});
}

// The payload of the `play-along` event.
struct PlayJudgement {
    JudgementKind kind = JudgementKind::Hit;
    std::optional<std::uint64_t> note;  // the chart note judged; null for a wrong note
    std::optional<HitGrade> grade;      // hits only
    std::optional<double> offset_ms;    // hits only, signed, a tenth of a millisecond at most
    std::uint32_t points = 0;
    std::uint64_t score = 0;
    std::uint32_t streak = 0;
    std::uint32_t multiplier = 1;
    friend bool operator==(const PlayJudgement&, const PlayJudgement&) = default;
};

inline auto describe_json(json::Tag<PlayJudgement>) {
    using P = PlayJudgement;
    return json::record<P>("PlayJudgement", json::field("kind", &P::kind), json::field("note", &P::note),
                           json::field("grade", &P::grade), json::field("offsetMs", &P::offset_ms),
                           json::field("points", &P::points), json::field("score", &P::score),
                           json::field("streak", &P::streak), json::field("multiplier", &P::multiplier));
}

}  // namespace ortle::desktop

namespace ortle::play {

// The result of a game (play_along_stop, and play_along_state while a game exists): the judge's
// summary itself, under the name the page knows it by.
inline auto describe_json(json::Tag<GameSummary>) {
    using P = GameSummary;
    return json::record<P>(
        "PlayResult", json::field("score", &P::score), json::field("streak", &P::streak),
        json::field("bestStreak", &P::best_streak), json::field("perfect", &P::perfect), json::field("good", &P::good),
        json::field("ok", &P::ok), json::field("misses", &P::misses), json::field("wrong", &P::wrong),
        json::field("accuracy", &P::accuracy), json::field("meanOffsetMs", &P::mean_offset_ms),
        json::field("total", &P::total), json::field("hits", &P::hits), json::field("early", &P::early),
        json::field("late", &P::late), json::field("maxScore", &P::max_score), json::field("stars", &P::stars),
        json::field("rank", &P::rank), json::field("difficulty", &P::difficulty));
}

}  // namespace ortle::play

namespace ortle::desktop {

using PlayResult = play::GameSummary;

// The answer of midi_step_write.
struct StepWriteReply {
    DocumentView update;
    std::uint64_t next = 0;     // the space the next step goes to
    std::uint64_t skipped = 0;  // chord notes that found no string
};

inline auto describe_json(json::Tag<StepWriteReply>) {
    using R = StepWriteReply;
    return json::record<R>("StepWriteReply", json::field("update", &R::update), json::field("next", &R::next),
                           json::field("skipped", &R::skipped));
}

// The answer of midi_record_stop.
struct MidiRecordReply {
    DocumentView update;
    std::uint64_t notes = 0;
    std::uint64_t skipped = 0;
    std::optional<std::string> clip;  // the MIDI clip that took the notes; null for the tablature
};

inline auto describe_json(json::Tag<MidiRecordReply>) {
    using R = MidiRecordReply;
    return json::record<R>("MidiRecordReply", json::field("update", &R::update), json::field("notes", &R::notes),
                           json::field("skipped", &R::skipped), json::field("clip", &R::clip));
}

// The answer of clip_ops: the view and the clips the batch produced or changed.
struct ClipOpsReply {
    DocumentView update;
    std::vector<ClipRefView> clips;
};

inline auto describe_json(json::Tag<ClipOpsReply>) {
    return json::record<ClipOpsReply>("ClipOpsReply", json::field("update", &ClipOpsReply::update),
                                      json::field("clips", &ClipOpsReply::clips));
}

// One rig stored for a section, in the section listing.
struct SectionRigView {
    std::string track;
    std::string name;
    friend bool operator==(const SectionRigView&, const SectionRigView&) = default;
};

inline auto describe_json(json::Tag<SectionRigView>) {
    return json::record<SectionRigView>("SectionRigView", json::field("track", &SectionRigView::track),
                                        json::field("name", &SectionRigView::name));
}

}  // namespace ortle::desktop
