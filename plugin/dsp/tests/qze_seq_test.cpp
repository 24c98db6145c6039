// The pattern step sequencer: steps, swing, gates, ties, slides and holds, pattern changes at the
// wrap, the command ring, MIDI clock follow with its fallback, song position and the event list.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::Engine;

namespace {

constexpr uint32_t kClock = QZE_SEQ_CLOCK;

// An owner of a sequencer: the record, its event list, and the owner's side of the protocol.
class Owner {
public:
    explicit Owner(uint32_t capacity = 1024) : events_(capacity) {
        seq_ = std::make_unique<qze_seq_t>();
        std::memset(seq_.get(), 0, sizeof *seq_);
        seq_->step = QZE_SEQ_NONE;
        seq_->sounding = QZE_SEQ_NONE;
        seq_->off_time = QZE_SEQ_NO_TIME;
        seq_->events = events_.data();
        seq_->event_capacity = capacity;
        post(QZE_SEQ_TEMPO, 0, 30720);
        tick();
    }
    qze_seq_t *operator->() { return seq_.get(); }
    qze_seq_t *get() { return seq_.get(); }

    void post(uint8_t kind, uint8_t arg = 0, uint16_t value = 0) {
        qze_seq_t &s = *seq_;
        s.queue[s.queue_write & 15] = {kind, arg, value};
        std::atomic_ref<uint8_t>(s.queue_write).store(static_cast<uint8_t>(s.queue_write + 1), std::memory_order_release);
    }
    void tick(qze_engine_t *e = nullptr) { qze_seq_tick(seq_.get(), e); }
    void clocks(uint8_t n, uint32_t period = 0) {
        seq_->clock_ticks = static_cast<uint8_t>(seq_->clock_ticks + n);
        seq_->last_clock = seq_->sample_clock;
        seq_->clock_period = period;
    }
    void pattern(int index, uint8_t length, uint8_t rate, uint8_t swing, std::initializer_list<qze_seq_step_t> steps) {
        qze_seq_pattern_t &p = seq_->pattern[index];
        p.length = length;
        p.rate = rate;
        p.swing = swing;
        int i = 0;
        for (const qze_seq_step_t &s : steps) p.steps[i++] = s;
    }
    std::vector<qze_seq_event_t> events() const {
        return {events_.begin(), events_.begin() + seq_->event_count};
    }
    void clear_events() { seq_->event_count = 0; }

private:
    std::unique_ptr<qze_seq_t> seq_;
    std::vector<qze_seq_event_t> events_;
};

struct Ev {
    uint8_t kind, note, velocity, previous;
    bool operator==(const Ev &) const = default;
};

std::vector<Ev> kinds(const std::vector<qze_seq_event_t> &events) {
    std::vector<Ev> out;
    for (const auto &e : events) out.push_back({e.kind, e.note, e.velocity, e.previous});
    return out;
}

// Starts the sequencer and plays its first step, at position 0.
void start(Owner &o) {
    qze_seq_start(o.get(), nullptr);
    qze_seq_advance(o.get(), nullptr, 0, 1);
}

TEST(Sequencer, TempoSetsAnIncrementWithoutDrift) {
    Owner o;
    EXPECT_EQ(o->tempo, 30720u);
    EXPECT_EQ(o->increment, 30720u * 65536u / 55125u);
    EXPECT_EQ(o->increment_rem, 30720u * 65536u % 55125u);
    o.pattern(0, 16, 0, 50, {});
    o.post(QZE_SEQ_START);
    // 55125 ticks are 40 s: 1920 clocks at 120 BPM, exactly.
    for (int i = 0; i < 55125; ++i) o.tick();
    EXPECT_EQ(o->clock_count, 1u + 1920u);
    // The last advance ends exactly on a pair boundary, which an exclusive advance leaves pending.
    EXPECT_EQ(o->position, 12 * kClock);
    const struct {
        uint16_t value;
        uint32_t stored;
    } clamps[] = {{1, 10240}, {10240, 10240}, {40000, 40000}, {61440, 61440}, {65535, 61440}};
    for (const auto &c : clamps) {
        o.post(QZE_SEQ_TEMPO, 0, c.value);
        o.tick();
        EXPECT_EQ(o->tempo, c.stored) << c.value;
    }
}

TEST(Sequencer, SwingSplitsThePair) {
    struct Case {
        uint8_t rate, swing;
        uint32_t pair, first;
    };
    const Case cases[] = {
        {0, 75, 12 * kClock, 9 * kClock},  {0, 50, 12 * kClock, 6 * kClock}, {0, 10, 12 * kClock, 6 * kClock},
        {0, 99, 12 * kClock, 9 * kClock},  {1, 60, 24 * kClock, 24 * kClock * 60 / 100},
        {2, 50, 6 * kClock, 3 * kClock},   {3, 50, 12 * kClock, 6 * kClock}, {200, 75, 12 * kClock, 9 * kClock},
    };
    for (const Case &c : cases) {
        Owner o;
        o.pattern(0, 4, c.rate, c.swing, {{60, 90}, {62, 90}, {64, 90}, {65, 90}});
        start(o);
        EXPECT_EQ(o->pair_length, c.pair) << int(c.rate) << " " << int(c.swing);
        EXPECT_EQ(o->first_length, c.first);
        // The second step plays at the first length, the third at the pair's end.
        qze_seq_advance(o.get(), nullptr, c.first - 1, 1);
        EXPECT_EQ(o->step, 0);
        qze_seq_advance(o.get(), nullptr, c.first, 0);
        EXPECT_EQ(o->step, 0);
        qze_seq_advance(o.get(), nullptr, c.first, 1);
        EXPECT_EQ(o->step, 1);
        EXPECT_EQ(o->step_start, c.first);
        EXPECT_EQ(o->step_length, c.pair - c.first);
        qze_seq_advance(o.get(), nullptr, c.pair, 1);
        EXPECT_EQ(o->step, 2);
        EXPECT_EQ(o->position, 0u);
        EXPECT_EQ(o->clock_count, 1 + c.pair / kClock);
    }
}

TEST(Sequencer, GatesEndNotesAtTheirTimes) {
    struct Case {
        uint8_t gate;
        uint32_t off;  // note-off position in the first sixteenth, or none
    };
    const Case cases[] = {
        {50, 3 * kClock},  {1, 6 * kClock / 100},        {99, 6 * kClock * 99 / 100},
        {100, QZE_SEQ_NO_TIME}, {126, QZE_SEQ_NO_TIME}, {50 | 0x80, QZE_SEQ_NO_TIME},
    };
    for (const Case &c : cases) {
        Owner o;
        o.pattern(0, 2, 0, 50, {{60, c.gate}, {67, 50}});
        start(o);
        EXPECT_EQ(o->off_time, c.off) << int(c.gate);
        if (c.off != QZE_SEQ_NO_TIME) {
            qze_seq_advance(o.get(), nullptr, c.off, 0);
            EXPECT_EQ(o->sounding, 60);
            qze_seq_advance(o.get(), nullptr, c.off, 1);
            EXPECT_EQ(o->sounding, QZE_SEQ_NONE);
        }
        // The next step ends whatever still sounds.
        qze_seq_advance(o.get(), nullptr, 6 * kClock, 1);
        EXPECT_EQ(o->sounding, 67);
    }
    // A gate before a hold step does not end the note: the hold continues it.
    Owner o;
    o.pattern(0, 3, 0, 50, {{60, 50}, {0, 127}, {0, 0}});
    start(o);
    EXPECT_EQ(o->off_time, QZE_SEQ_NO_TIME);
    qze_seq_advance(o.get(), nullptr, 6 * kClock, 1);
    EXPECT_EQ(o->step, 1);
    EXPECT_EQ(o->sounding, 60);
    qze_seq_advance(o.get(), nullptr, 12 * kClock - 1, 1);
    EXPECT_EQ(o->sounding, 60);
    qze_seq_advance(o.get(), nullptr, 12 * kClock, 1);  // the pair closes: step 2 is a rest
    EXPECT_EQ(o->step, 2);
    EXPECT_EQ(o->sounding, QZE_SEQ_NONE);
    EXPECT_EQ(kinds(o.events()), (std::vector<Ev>{{1, 60, 90, 0}, {2, 60, 0, 0}}));
}

TEST(Sequencer, TiesSlideToANewNoteAndContinueTheSame) {
    struct Case {
        const char *what;
        std::initializer_list<qze_seq_step_t> steps;
        std::vector<Ev> events;
    };
    const Case cases[] = {
        {"tie into another note", {{60, 50 | 0x80}, {64, 50}}, {{1, 60, 90, 0}, {3, 64, 90, 60}}},
        {"tie into the same note", {{60, 50 | 0x80}, {60, 50}}, {{1, 60, 90, 0}}},
        {"no tie", {{60, 50}, {64, 50}}, {{1, 60, 90, 0}, {2, 60, 0, 0}, {1, 64, 90, 0}}},
        {"accent", {{60 | 0x80, 100}, {64, 100}}, {{1, 60, 127, 0}, {2, 60, 0, 0}, {1, 64, 90, 0}}},
        {"tie through a hold", {{60, 100}, {0, 127 | 0x80}, {62, 100}}, {{1, 60, 90, 0}, {3, 62, 90, 60}}},
        {"rest", {{60, 100}, {64, 0}}, {{1, 60, 90, 0}, {2, 60, 0, 0}}},
    };
    for (const Case &c : cases) {
        Owner o;
        o.pattern(0, static_cast<uint8_t>(c.steps.size()), 0, 50, c.steps);
        start(o);
        qze_seq_advance(o.get(), nullptr, 6 * kClock * (static_cast<uint32_t>(c.steps.size()) - 1), 1);
        EXPECT_EQ(kinds(o.events()), c.events) << c.what;
    }
}

TEST(Sequencer, TransposeIsClampedAndHeldToTheNoteRange) {
    struct Case {
        int16_t transpose;
        uint8_t note;
        int8_t stored;
        uint8_t played;
    };
    const Case cases[] = {{48, 100, 48, 127}, {60, 10, 48, 58}, {-48, 30, -48, 0}, {-100, 100, -48, 52}, {5, 60, 5, 65}};
    for (const Case &c : cases) {
        Owner o;
        o.pattern(0, 1, 0, 50, {{c.note, 100}});
        o.post(QZE_SEQ_TRANSPOSE, 0, static_cast<uint16_t>(c.transpose));
        o.tick();
        EXPECT_EQ(o->transpose, c.stored);
        start(o);
        EXPECT_EQ(o->sounding, c.played) << c.transpose;
    }
}

TEST(Sequencer, ShortAndLongPatterns) {
    Owner o;
    o.pattern(0, 0, 0, 50, {{60, 100}, {64, 100}});
    start(o);
    for (int i = 1; i <= 4; ++i) {
        qze_seq_advance(o.get(), nullptr, (i % 2 ? 6 : 12) * kClock, 1);
        EXPECT_EQ(o->step, 0) << i;
    }
    EXPECT_EQ(kinds(o.events()), (std::vector<Ev>{{1, 60, 90, 0}, {2, 60, 0, 0}, {1, 60, 90, 0}, {2, 60, 0, 0},
                                                   {1, 60, 90, 0}, {2, 60, 0, 0}, {1, 60, 90, 0}, {2, 60, 0, 0},
                                                   {1, 60, 90, 0}}));
    Owner big;
    big.pattern(0, 200, 2, 50, {});
    for (int i = 0; i < 64; ++i) big->pattern[0].steps[i] = {static_cast<uint8_t>(i), 100};
    start(big);
    std::vector<uint8_t> seen = {big->step};
    for (int i = 1; i < 66; ++i) {
        qze_seq_advance(big.get(), nullptr, (i % 2 ? 3 : 6) * kClock, 1);
        seen.push_back(big->step);
    }
    EXPECT_EQ(seen[63], 63);
    EXPECT_EQ(seen[64], 0);
    EXPECT_EQ(seen[65], 1);
}

TEST(Sequencer, PatternChangeWaitsForTheWrap) {
    Owner o;
    o.pattern(0, 4, 0, 50, {{60, 100}, {61, 100}, {62, 100}, {63, 100}});
    o.pattern(3, 2, 1, 50, {{70, 100}, {71, 100}});
    o.post(QZE_SEQ_START);
    o.tick();
    qze_seq_advance(o.get(), nullptr, 6 * kClock, 1);  // step 1
    o.post(QZE_SEQ_SELECT, 3);
    o.post(QZE_SEQ_SELECT, 9);  // ignored
    o.tick();
    EXPECT_EQ(o->queued, 3);
    EXPECT_EQ(o->current, 0);
    std::vector<uint8_t> sounding;
    while (sounding.size() < 6) {
        const uint8_t before = o->step;
        o.tick();
        if (o->step != before) sounding.push_back(o->sounding);
    }
    EXPECT_EQ(sounding, (std::vector<uint8_t>{62, 63, 70, 71, 70, 71}));
    EXPECT_EQ(o->pair_length, 24 * kClock);
    // Selected while stopped, a pattern takes over at once.
    o.post(QZE_SEQ_STOP);
    o.post(QZE_SEQ_SELECT, 0);
    o.tick();
    EXPECT_EQ(o->current, 0);
    EXPECT_EQ(o->next_step, 0);
    EXPECT_EQ(o->running, 0);
    EXPECT_EQ(o->sounding, QZE_SEQ_NONE);
    EXPECT_EQ(o->step, QZE_SEQ_NONE);
}

TEST(Sequencer, CommandsAreTakenInOrderAndUnknownOnesSkipped) {
    Owner o;
    o.pattern(0, 2, 0, 50, {{60, 0}, {61, 127}});
    o.post(0);
    o.post(9, 1, 1);
    o.post(QZE_SEQ_START);
    o.post(QZE_SEQ_ENTER_NOTE, 72);  // no step plays yet: nothing entered
    o.post(200);
    o.tick();
    EXPECT_EQ(o->pattern[0].steps[0].note, 60);
    o.post(QZE_SEQ_ENTER_NOTE, 72);  // into step 0, near its start
    o.tick();
    EXPECT_EQ(o->queue_read, o->queue_write);
    EXPECT_EQ(o->pattern[0].steps[0].note, 72);
    EXPECT_EQ(o->pattern[0].steps[0].gate, 50);
    // Past the middle of a step, the note goes to the next one; its hold becomes a gate of 50.
    qze_seq_advance(o.get(), nullptr, 4 * kClock, 0);
    o.post(QZE_SEQ_ENTER_NOTE, 0x80 | 75);
    o.tick();
    EXPECT_EQ(o->pattern[0].steps[1].note, 75);
    EXPECT_EQ(o->pattern[0].steps[1].gate, 50);
    // Not running: entered notes change nothing.
    o.post(QZE_SEQ_STOP);
    o.post(QZE_SEQ_ENTER_NOTE, 40);
    o.tick();
    EXPECT_EQ(o->pattern[0].steps[0].note, 72);
    // The ring wraps: 40 commands, at most 16 outstanding at a time.
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 4; ++i) o.post(QZE_SEQ_TRANSPOSE, 0, static_cast<uint16_t>(round * 4 + i));
        o.tick();
        EXPECT_EQ(o->transpose, std::min(48, round * 4 + 3));
    }
    for (int i = 0; i < 16; ++i) o.post(QZE_SEQ_TRANSPOSE, 0, static_cast<uint16_t>(-i));
    o.tick();
    EXPECT_EQ(o->transpose, -15);
}

TEST(Sequencer, ContinueResumesWithoutRestart) {
    Owner o;
    o.pattern(0, 4, 0, 50, {{60, 100}, {61, 100}, {62, 100}, {63, 100}});
    o.post(QZE_SEQ_CONTINUE);  // never started: continue starts
    o.tick();
    EXPECT_EQ(o->running, 1);
    EXPECT_EQ(o->start_count, 1u);
    qze_seq_advance(o.get(), nullptr, 6 * kClock, 1);
    o.post(QZE_SEQ_STOP);
    o.tick();
    const uint32_t at = o->position;
    o.post(QZE_SEQ_CONTINUE);
    o.post(QZE_SEQ_CONTINUE);  // ignored while running
    o.tick();
    EXPECT_EQ(o->start_count, 1u);
    EXPECT_GT(o->position, at);
    EXPECT_EQ(o->running, 1);
}

TEST(Sequencer, FollowsAnExternalClockAndFallsBackAfterItsLoss) {
    Owner o;
    o.pattern(0, 16, 0, 50, {});
    for (int i = 0; i < 16; ++i) o->pattern[0].steps[i] = {static_cast<uint8_t>(40 + i), 100};
    o.post(QZE_SEQ_CLOCK_FOLLOW, 1);
    o.tick();
    EXPECT_EQ(o->follow, 1);
    o->realtime = 0xFA;  // start
    o.clocks(0);
    o.tick();
    EXPECT_EQ(o->external, 1);
    EXPECT_EQ(o->running, 1);
    EXPECT_EQ(o->resync, 1);
    // The first clock realigns and plays step 0; the sequencer never runs ahead of the clocks.
    o.clocks(1, 16 * 919);  // a clock every 919 frames: 120 BPM
    o.tick();
    EXPECT_EQ(o->resync, 0);
    EXPECT_EQ(o->step, 0);
    EXPECT_EQ(o->ext_target, kClock);
    for (int i = 0; i < 200; ++i) {
        o.tick();
        EXPECT_LE(o->position, o->ext_target);
    }
    EXPECT_EQ(o->position, kClock);
    // Eleven more clocks: the second step has played at 6.
    o.clocks(11, 16 * 919);
    o.tick();
    EXPECT_EQ(o->step, 1);
    EXPECT_EQ(o->clock_count, 12u);
    EXPECT_GE(o->position, 11 * kClock);
    EXPECT_LT(o->position, o->ext_target);
    EXPECT_EQ(o->ext_target, 12 * kClock);
    // The twelfth clock closes the pair: step 2 plays and the targets move back with the position.
    o.clocks(1, 16 * 919);
    o.tick();
    EXPECT_EQ(o->step, 2);
    EXPECT_EQ(o->ext_target, kClock);
    EXPECT_EQ(o->clock_count, 13u);
    // No clock for 22051 frames: the sequencer falls back to its own tempo and moves on.
    const uint32_t last = o->last_clock;
    while (o->sample_clock - last < QZE_SEQ_LOSS_FRAMES) {
        EXPECT_EQ(o->external, 1);
        o.tick();
    }
    o.tick();
    EXPECT_EQ(o->external, 0);
    const uint32_t count = o->clock_count;
    for (int i = 0; i < 200; ++i) o.tick();
    EXPECT_GT(o->clock_count, count + 5);
    // Clock follow off: external clock and resync are cleared.
    o->realtime = 0xFB;
    o->last_clock = o->sample_clock;
    o.tick();
    EXPECT_EQ(o->external, 1);
    o.post(QZE_SEQ_CLOCK_FOLLOW, 0);
    o.tick();
    EXPECT_EQ(o->external, 0);
    EXPECT_EQ(o->follow, 0);
    o->realtime = 0xFC;  // stop
    o.tick();
    EXPECT_EQ(o->running, 0);
}

// A continue status while running on the internal clock turns the external clock on with a target
// that was never set; the position waits for the clocks to catch up instead of jumping back.
TEST(Sequencer, NeverMovesBackToAStaleExternalTarget) {
    Owner o;
    o.pattern(0, 16, 0, 50, {});
    o.post(QZE_SEQ_START);
    for (int i = 0; i < 100; ++i) o.tick();
    const uint32_t at = o->position;
    const uint32_t count = o->clock_count;
    ASSERT_GT(at, 3 * kClock);
    o->realtime = 0xFB;
    o->last_clock = o->sample_clock;
    o.tick();
    EXPECT_EQ(o->external, 1);
    EXPECT_EQ(o->position, at);
    EXPECT_EQ(o->clock_count, count);
    for (int c = 0; c < 8; ++c) {
        o.clocks(1, 16 * 919);
        for (int i = 0; i < 30; ++i) {
            const uint32_t before = o->clock_count;
            o.tick();
            EXPECT_GE(o->clock_count, before);
        }
    }
    EXPECT_EQ(o->position, 8 * kClock);
}

TEST(Sequencer, SongPositionPlacesTheStoppedSequencer) {
    struct Case {
        uint8_t rate, swing, length;
        uint16_t sixteenths;
        uint32_t position;
        uint8_t second, boundary, next;
    };
    const Case cases[] = {
        {0, 50, 16, 0, 0, 0, 1, 0},           {0, 50, 16, 1, 6 * kClock, 1, 1, 1},
        {0, 50, 16, 5, 6 * kClock, 1, 1, 5},  {0, 50, 4, 5, 6 * kClock, 1, 1, 1},
        {0, 75, 16, 1, 6 * kClock, 0, 0, 1},  {0, 75, 16, 3, 6 * kClock, 0, 0, 3},
        {1, 50, 16, 1, 6 * kClock, 0, 0, 1},  {1, 50, 16, 2, 12 * kClock, 1, 1, 1},
        {1, 50, 16, 3, 18 * kClock, 1, 0, 2}, {2, 50, 16, 3, 0, 0, 1, 6},
    };
    for (const Case &c : cases) {
        Owner o;
        o.pattern(0, c.length, c.rate, c.swing, {});
        o->song_position = static_cast<uint16_t>(c.sixteenths + 1);
        o.tick();
        EXPECT_EQ(o->song_position, 0);
        EXPECT_EQ(o->position, c.position) << c.sixteenths;
        EXPECT_EQ(o->second_half, c.second) << c.sixteenths;
        EXPECT_EQ(o->boundary, c.boundary) << c.sixteenths;
        EXPECT_EQ(o->next_step, c.next) << int(c.rate) << "/" << int(c.swing) << " at " << c.sixteenths;
        EXPECT_EQ(o->step, QZE_SEQ_NONE);
    }
    // While running, a song position is dropped.
    Owner o;
    o.pattern(0, 16, 0, 50, {});
    o.post(QZE_SEQ_START);
    o.tick();
    const uint32_t at = o->position;
    o->song_position = 9;
    o.tick();
    EXPECT_EQ(o->song_position, 0);
    EXPECT_GE(o->position, at + o->increment);
    EXPECT_LE(o->position, at + o->increment + 1);
}

TEST(Sequencer, FullEventListStillPlaysNotes) {
    Engine e;
    Owner o(3);
    o.pattern(0, 4, 0, 50, {{60, 50}, {62, 50}, {64, 50}, {65, 50}});
    o.post(QZE_SEQ_START);
    for (int i = 0; i < 400; ++i) o.tick(e.get());  // a sixteenth is 172.3 ticks
    EXPECT_EQ(o->event_count, 3u);
    EXPECT_EQ(kinds(o.events()), (std::vector<Ev>{{1, 60, 90, 0}, {2, 60, 0, 0}, {1, 62, 90, 0}}));
    EXPECT_GT(o->clock_count, 6u);
    bool found = false;
    for (const qze_voice_t &v : e->voice) found = found || (v.active && v.gate && v.note == 64);
    EXPECT_TRUE(found);
    // No list at all: the sequencer still plays.
    Owner none(0);
    none->events = nullptr;
    none.pattern(0, 1, 0, 50, {{50, 100}});
    none.post(QZE_SEQ_START);
    none.tick();
    EXPECT_EQ(none->sounding, 50);
}

TEST(Sequencer, TheRenderTicksItFourTimesABlockAndTheEngineHearsIt) {
    Engine e;
    Owner o;
    o.pattern(0, 2, 0, 50, {{57, 100}, {64, 50 | 0x80}});
    e->seq = o.get();
    o.post(QZE_SEQ_START);
    const uint32_t begin = o->sample_clock;
    std::vector<int32_t> out(256);
    qze_render(e.get(), out.data());
    EXPECT_EQ(o->sample_clock, begin + 128u);
    EXPECT_EQ(qze_active_voices(e.get()), 1);
    EXPECT_EQ(e->voice[0].note, 57);
    int64_t energy = 0;
    for (int b = 0; b < 60; ++b) {
        qze_render(e.get(), out.data());
        for (int32_t s : out) energy += int64_t{s} * s;
    }
    EXPECT_GT(energy, 0);
    EXPECT_EQ(o->sample_clock, begin + 61u * 128u);
    // Each event carries the sample clock of the tick that played it; the engine calls mirror it.
    const auto ev = o.events();
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev[0].clock, begin);
    EXPECT_EQ(kinds({ev.begin(), ev.begin() + 3}), (std::vector<Ev>{{1, 57, 90, 0}, {2, 57, 0, 0}, {1, 64, 90, 0}}));
    for (size_t i = 1; i < ev.size(); ++i) {
        EXPECT_GE(ev[i].clock, ev[i - 1].clock);
        EXPECT_EQ(ev[i].clock % 32, 0u);
    }
    // A sixteenth at 120 BPM is 5512.5 frames: step 1 plays in the tick at or after that.
    for (const auto &x : ev) {
        if (x.kind == QZE_SEQ_NOTE_ON && x.note == 64) {
            EXPECT_EQ(x.clock - begin, 5504u) << "the tick that starts before 5512.5 ends past it";
        }
    }
    e->seq = nullptr;
}

}  // namespace
