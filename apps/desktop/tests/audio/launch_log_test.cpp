// The session event drain on hand-made events: launches and stops logged only while logging,
// tracks resolved through the three id lists, finished slot recordings handed on (and kept for
// the session tick when a launch log's start or end read them), and what taking the log gives.

#include <gtest/gtest.h>

#include <cmath>

#include "audio/audio_state.hpp"
#include "audio/launch_log.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::desktop::launch_log_test {
namespace {

using audio::SessionEvent;
using audio::SessionEventKind;

// An audio_kind of 1 makes the index count in the audio tracks, 0 in the tab tracks followed by
// the MIDI tracks. The value is the row of a launch or a recording.
SessionEvent event(SessionEventKind kind, std::uint16_t audio_kind, std::uint16_t index, double tick,
                   std::optional<double> second = std::nullopt, std::uint32_t value = 0) {
    SessionEvent e;
    e.kind = kind;
    e.audio = audio_kind;
    e.index = index;
    e.tick = tick;
    // The flag tells an unknown second from a real 0.0, since the number itself is 0.0 in both
    // cases.
    e.second_known = second ? 1 : 0;
    e.second = second.value_or(0.0);
    e.value = value;
    // Both kinds of recording end carry a buffer, which the drain is expected to hand on with the
    // track and row.
    if (kind == SessionEventKind::RecordingEnded || kind == SessionEventKind::RecordingEndedSecond)
        e.buffer = std::make_unique<audio::RecordingBuffer>();
    return e;
}

// Index 0 is t-1, 1 is t-2 and 2 is m-1, while a-1 is index 0 of its own list. The ring is split:
// the players hold the reading end and the test keeps the writing end, which goes on working after
// the players are moved into a core.
struct Players {
    Players() {
        players.tab_tracks = {"t-1", "t-2"};
        players.midi_tracks = {"m-1"};
        players.audio_tracks = {"a-1"};
        auto ring = new_session_event_ring();
        producer = std::move(ring.producer);
        players.session_events = std::move(ring.consumer);
    }
    // An event can own a recording buffer, so it is moved into the ring. ASSERT_TRUE needs a
    // function returning void, and a full ring would show up here.
    void push(SessionEvent e) { ASSERT_TRUE(producer->push(std::move(e))); }
    SessionPlayers players;
    audio::Owned<audio::RingProducer<SessionEvent>> producer;
};

// Gives track|row|tick|second with six decimals, such as t-2|3|960.000000|2.000000, and a dash for
// no row. NaN is written out by hand because its text from std::to_string can differ between
// platforms.
std::string describe(const LaunchLogEntry& e) {
    std::string out = e.track + "|" + (e.row ? std::to_string(*e.row) : "-") + "|" + std::to_string(e.at) + "|";
    return out + (std::isnan(e.time) ? "nan" : std::to_string(e.time));
}

TEST(LaunchLog, DrainsResolveTracksAndLogOnlyWhileLogging) {
    struct Case {
        const char* name;
        bool logging;
        SessionEvent event;
        std::vector<std::string> entries;
        std::vector<std::string> recordings;
    };
    std::vector<Case> cases;
    // Index 1 is the second tab track, and the value 3 becomes the row.
    cases.push_back({"a tab launch", true, event(SessionEventKind::Launched, 0, 1, 960, 2.0, 3),
                     {"t-2|3|960.000000|2.000000"}, {}});
    // Two tab tracks come first, so index 2 is the first MIDI track. A stop has no row, and the
    // unknown second is logged as NaN.
    cases.push_back({"a MIDI stop after the tab tracks", true, event(SessionEventKind::Stopped, 0, 2, 480),
                     {"m-1|-|480.000000|nan"}, {}});
    cases.push_back({"an audio launch", true, event(SessionEventKind::Launched, 1, 0, 0, 0.5, 7),
                     {"a-1|7|0.000000|0.500000"}, {}});
    // Two tab tracks and one MIDI track end at index 2, so 3 names no track and the event is
    // dropped.
    cases.push_back({"an index past every list", true, event(SessionEventKind::Launched, 0, 3, 0), {}, {}});
    cases.push_back({"an audio index past its list", true, event(SessionEventKind::Stopped, 1, 1, 0), {}, {}});
    // This event concerns no single track: its index 99 is not looked up, and the entry has an
    // empty track and no row.
    cases.push_back({"everything stopped", true, event(SessionEventKind::BackToArrangement, 0, 99, 1920),
                     {"|-|1920.000000|nan"}, {}});
    cases.push_back({"logging off", false, event(SessionEventKind::Launched, 0, 0, 0), {}, {}});
    cases.push_back({"everything stopped, logging off", false, event(SessionEventKind::BackToArrangement, 0, 0, 0),
                     {}, {}});
    cases.push_back({"a recording started", true, event(SessionEventKind::RecordingStarted, 0, 0, 0), {}, {}});
    // Logging decides about launches and stops only; a finished recording is returned even with
    // logging off, and adds no entry to the log.
    cases.push_back({"a finished recording", false, event(SessionEventKind::RecordingEndedSecond, 1, 0, 3840, 1.0, 4),
                     {}, {"a-1|4|3840.000000"}});
    // The index 9 finds no track, so the recording is not returned although it has a buffer.
    cases.push_back({"a finished recording of no track", true, event(SessionEventKind::RecordingEnded, 0, 9, 0), {}, {}});
    for (auto& c : cases) {
        // New players for each case, so that no log entry or event carries over.
        Players p;
        p.players.launch_logging = c.logging;
        p.push(std::move(c.event));
        // Two results come from one drain: the finished recordings are returned, while launches
        // and stops are appended to launch_log.
        const auto recordings = drain_session_events(p.players);
        std::vector<std::string> entries, finished;
        for (const auto& e : p.players.launch_log) entries.push_back(describe(e));
        for (const auto& r : recordings) {
            EXPECT_TRUE(r.recording) << c.name;
            finished.push_back(r.track + "|" + std::to_string(r.row) + "|" + std::to_string(r.at));
        }
        EXPECT_EQ(entries, c.entries) << c.name;
        EXPECT_EQ(finished, c.recordings) << c.name;
        EXPECT_EQ(p.players.session_events->item_count(), 0u) << c.name;  // the ring is empty afterwards
    }
}

TEST(LaunchLog, WithoutARingNothingIsDrained) {
    SessionPlayers players;
    // Logging is on, so the empty log is due to the missing ring alone.
    players.launch_logging = true;
    EXPECT_TRUE(drain_session_events(players).empty());
    EXPECT_TRUE(players.launch_log.empty());
}

// Starting and taking a log both drain the ring, and may meet recordings there that only the
// session tick can use. Those must be kept, in order, for the next drain.
TEST(LaunchLog, RecordingsReadByTheLogsStartAndEndWaitForTheSessionTick) {
    testing::FakeAudio fake;
    testing::run_fake_engine(*fake.opener, fake.audio);
    Players p;
    {
        // The block gives up the core before the calls below, which take the audio state and not a
        // locked core.
        auto core = fake.audio.core.lock();
        core->session_players = std::move(p.players);
    }
    // Pushed before logging starts, so the start of the log is what reads it.
    p.push(event(SessionEventKind::RecordingEnded, 0, 0, 10, std::nullopt, 1));
    record_launches_engine(fake.audio);
    // The launch and the recording are both read when the log is taken; the launch is lost with
    // the log, the recording is not.
    p.push(event(SessionEventKind::Launched, 0, 1, 20, 1.0, 2));
    p.push(event(SessionEventKind::RecordingEnded, 0, 1, 30, std::nullopt, 5));
    // No song timeline yet: the log's entries are dropped.
    EXPECT_FALSE(take_launch_log(fake.audio));
    auto core = fake.audio.core.lock();
    EXPECT_FALSE(core->session_players.launch_logging);
    EXPECT_TRUE(core->session_players.launch_log.empty());
    // The ring is empty by now, so both recordings come from what was kept: first the one met at
    // the start, then the one met at the end.
    const auto kept = drain_session_events(core->session_players);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].track, "t-1");
    EXPECT_EQ(kept[1].track, "t-2");
    EXPECT_EQ(kept[1].row, 5u);
    // Kept recordings are handed over once.
    EXPECT_TRUE(drain_session_events(core->session_players).empty());
}

TEST(LaunchLog, TakingTheLogGivesItsEntriesOnlyWhenItRanAndLoggedSomething) {
    testing::FakeAudio fake;
    testing::run_fake_engine(*fake.opener, fake.audio);
    Players p;
    {
        auto core = fake.audio.core.lock();
        core->session_players = std::move(p.players);
        // The test before this one has no timeline and gets no log; with one in place, the
        // failures below have other causes.
        core->timeline = std::make_shared<audio::TimelinePair>();
    }
    EXPECT_FALSE(take_launch_log(fake.audio));  // logging off
    record_launches_engine(fake.audio);
    EXPECT_FALSE(take_launch_log(fake.audio));  // nothing logged
    // Taking a log ends the logging even when it gives nothing, so it has to be started again.
    record_launches_engine(fake.audio);
    // Index 0 of the audio list with row 2; the second is left unknown and comes out as NaN.
    p.push(event(SessionEventKind::Launched, 1, 0, 20, std::nullopt, 2));
    p.push(event(SessionEventKind::BackToArrangement, 0, 0, 40));
    const auto taken = take_launch_log(fake.audio);
    ASSERT_TRUE(taken);
    ASSERT_EQ(taken->entries.size(), 2u);
    EXPECT_EQ(describe(taken->entries[0]), "a-1|2|20.000000|nan");
    EXPECT_EQ(describe(taken->entries[1]), "|-|40.000000|nan");
    EXPECT_EQ(taken->position, 0.0);
    // The log hands out the timeline that the core holds, not a new one.
    EXPECT_EQ(taken->timeline, fake.audio.core.lock()->timeline);
    EXPECT_FALSE(take_launch_log(fake.audio));  // taken once
    // A new log discards what an old one logged.
    record_launches_engine(fake.audio);
    // The stop still sits in the ring when the log is started anew. The second start has to read
    // and discard it, or it would turn up in the take that follows.
    p.push(event(SessionEventKind::Stopped, 0, 0, 1));
    record_launches_engine(fake.audio);
    EXPECT_FALSE(take_launch_log(fake.audio));
}

}  // namespace
}  // namespace ortle::desktop::launch_log_test
