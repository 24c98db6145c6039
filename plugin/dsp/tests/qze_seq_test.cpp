// The pattern step sequencer: steps, swing, gates, ties, slides and holds, pattern changes at the
// wrap, the command ring, MIDI clock follow with its fallback, song position, the event list, and
// long random runs tick for tick against a model in python.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::Engine;

namespace {

// Drives a qze_seq_t through Owner, which posts commands to its ring, delivers MIDI clocks and
// reads back the events it logs. Some tests run it by ticks of 32 frames, where tempo or external
// clock sets the pace; others call qze_seq_advance with an exact position, whose last argument
// says whether an event lying right on the target plays now. Positions count in this unit, one
// clock of 24 a beat, and restart at 0 at the end of each pair of steps. The last test feeds one
// random plan to the sequencer and to a python model and compares their states.
constexpr uint32_t kClock = QZE_SEQ_CLOCK;

// An owner of a sequencer: the record, its event list, and the owner's side of the protocol.
class Owner {
public:
    // The zeroed record needs explicit none values, since 0 is a valid step, a valid note and a
    // valid time: without them it would seem to sound note 0 at step 0. The tempo is posted and
    // ticked here so that a test starts with a known increment and an empty ring; 30720 is 120 BPM
    // times 256. This first tick also moves the sample clock to 32, so tests measure time from a
    // value they read themselves.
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
        // The entry is filled in before the index is published with release order, so a reader
        // that sees the new index also sees the complete entry. The index runs freely through 0 to
        // 255 and is masked to 16 slots, which works across its wrap because 256 is a multiple of
        // 16. A full ring is not detected here: a test may leave at most 16 commands between two
        // ticks.
        s.queue[s.queue_write & 15] = {kind, arg, value};
        std::atomic_ref<uint8_t>(s.queue_write).store(static_cast<uint8_t>(s.queue_write + 1), std::memory_order_release);
    }
    void tick(qze_engine_t *e = nullptr) { qze_seq_tick(seq_.get(), e); }
    // Adds to a running count, stamps the time of the latest clock and sets the spacing in
    // sixteenths of a frame, so 16 * 919 means 919 frames. A count of 0 renews the time stamp
    // without delivering a clock. With a period of 0 the model falls back on the tempo's increment
    // between clocks.
    void clocks(uint8_t n, uint32_t period = 0) {
        seq_->clock_ticks = static_cast<uint8_t>(seq_->clock_ticks + n);
        seq_->last_clock = seq_->sample_clock;
        seq_->clock_period = period;
    }
    // Writes just the steps it is given; later ones keep their zeros, and a gate of 0 is a rest.
    // The length is passed apart from the steps, so a test can make it disagree with their number.
    void pattern(int index, uint8_t length, uint8_t rate, uint8_t swing, std::initializer_list<qze_seq_step_t> steps) {
        qze_seq_pattern_t &p = seq_->pattern[index];
        p.length = length;
        p.rate = rate;
        p.swing = swing;
        int i = 0;
        for (const qze_seq_step_t &s : steps) p.steps[i++] = s;
    }
    std::vector<qze_seq_event_t> events() const {
        // Copies the filled part of the list and leaves out the unused capacity behind it.
        return {events_.begin(), events_.begin() + seq_->event_count};
    }
    void clear_events() { seq_->event_count = 0; }

private:
    std::unique_ptr<qze_seq_t> seq_;
    // The record holds a raw pointer into this vector, so it must not be resized after
    // construction.
    std::vector<qze_seq_event_t> events_;
};

// An event without its sample clock, so that tests can compare what was played without fixing
// when. Kind 1 is a note on, 2 a note off and 3 a slide, where previous is the note it leaves; for
// the other kinds previous is 0.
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
    // Starting only marks a step boundary at position 0. The inclusive advance to 0 is what plays
    // the step there.
    qze_seq_start(o.get(), nullptr);
    qze_seq_advance(o.get(), nullptr, 0, 1);
}

TEST(Sequencer, TempoSetsAnIncrementWithoutDrift) {
    Owner o;
    EXPECT_EQ(o->tempo, 30720u);
    // 30720 * 65536 is 2013265920, and divided by 55125 it gives 36521 with 45795 left over. The
    // tick adds up the remainder and moves one unit further whenever the sum reaches 55125;
    // without that the position would drift behind the beat.
    EXPECT_EQ(o->increment, 30720u * 65536u / 55125u);
    EXPECT_EQ(o->increment_rem, 30720u * 65536u % 55125u);
    o.pattern(0, 16, 0, 50, {});
    o.post(QZE_SEQ_START);
    // 55125 ticks are 40 s: 1920 clocks at 120 BPM, exactly.
    for (int i = 0; i < 55125; ++i) o.tick();
    // The sum over 55125 ticks is exactly 2013265920 units, or 1920 clocks. The extra 1 is the
    // clock counted at the start.
    EXPECT_EQ(o->clock_count, 1u + 1920u);
    // The last advance ends exactly on a pair boundary, which an exclusive advance leaves pending.
    EXPECT_EQ(o->position, 12 * kClock);
    const struct {
        uint16_t value;
        uint32_t stored;
    } clamps[] = {{1, 10240}, {10240, 10240}, {40000, 40000}, {61440, 61440}, {65535, 61440}};
    // The limits are 40 and 240 BPM times 256. At the upper one, 61440 * 65536 = 4026531840 still
    // fits in 32 unsigned bits.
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
    // A pair is two steps of 6, 12 or 3 clocks for rates 0, 1 and 2; other rates play as rate 0.
    // The first step gets swing percent of the pair, with swing held to 50 to 75: a value of 99
    // gives 9 of 12 clocks, and 10 gives an even 6.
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
        // Exclusive: reaching the boundary exactly leaves the second step pending, so the step is
        // still 0.
        qze_seq_advance(o.get(), nullptr, c.first, 0);
        EXPECT_EQ(o->step, 0);
        // The same target again, now inclusive, plays the pending step without moving the
        // position.
        qze_seq_advance(o.get(), nullptr, c.first, 1);
        EXPECT_EQ(o->step, 1);
        EXPECT_EQ(o->step_start, c.first);
        EXPECT_EQ(o->step_length, c.pair - c.first);
        qze_seq_advance(o.get(), nullptr, c.pair, 1);
        EXPECT_EQ(o->step, 2);
        // Closing the pair takes its length off the position, which is why later targets start
        // again from small values.
        EXPECT_EQ(o->position, 0u);
        // The clock count does not restart with the position. It grows by the whole clocks passed,
        // even when the first step ends between two clocks, as in the 60 percent case.
        EXPECT_EQ(o->clock_count, 1 + c.pair / kClock);
    }
}

TEST(Sequencer, GatesEndNotesAtTheirTimes) {
    struct Case {
        uint8_t gate;
        uint32_t off;  // note-off position in the first sixteenth, or none
    };
    // The gate is a percentage of the step, here 6 clocks: 50 ends the note at 3 clocks. From 100
    // to 126 there is no off time and the note lasts until the next step; bit 7 marks a tie, which
    // also removes it.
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
            // An exclusive advance to the off time leaves the note sounding, and the inclusive one
            // ends it.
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
    // A gate of 127 is a hold and a gate of 0 a rest. The first step's gate of 50 would end the
    // note at 3 clocks, but the step looks ahead to the hold and sets no off time.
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
    // The hold itself logs nothing: one note on and one note off cover all three steps.
    EXPECT_EQ(kinds(o.events()), (std::vector<Ev>{{1, 60, 90, 0}, {2, 60, 0, 0}}));
}

TEST(Sequencer, TiesSlideToANewNoteAndContinueTheSame) {
    struct Case {
        const char *what;
        std::initializer_list<qze_seq_step_t> steps;
        std::vector<Ev> events;
    };
    // Bit 7 of the gate ties into the next step and bit 7 of the note accents it, raising the
    // velocity from 90 to 127. A tie into a different note logs a slide, a tie into the same note
    // logs nothing at all. In the hold case the first step has no tie; the hold's own bit is what
    // makes 62 slide from 60.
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
        // Even steps of 6 clocks put the last step at 6 x (steps - 1). Three steps need 12 clocks,
        // which is just the end of the first pair, so no target has to be brought back to 0.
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
    // Two limits apply in turn. The transposition is held to -48 to 48 when the command is taken,
    // and the played note to 0 to 127: 60 is stored as 48 and turns note 10 into 58, while 48 on
    // note 100 would be 148 and plays as 127.
    const Case cases[] = {{48, 100, 48, 127}, {60, 10, 48, 58}, {-48, 30, -48, 0}, {-100, 100, -48, 52}, {5, 60, 5, 65}};
    for (const Case &c : cases) {
        Owner o;
        o.pattern(0, 1, 0, 50, {{c.note, 100}});
        // The command carries an unsigned 16-bit value; a negative transposition travels as two's
        // complement and is turned back on the other side.
        o.post(QZE_SEQ_TRANSPOSE, 0, static_cast<uint16_t>(c.transpose));
        o.tick();
        EXPECT_EQ(o->transpose, c.stored);
        start(o);
        EXPECT_EQ(o->sounding, c.played) << c.transpose;
    }
}

TEST(Sequencer, ShortAndLongPatterns) {
    Owner o;
    // A length of 0 plays as one step, so the second step given here is not reached.
    o.pattern(0, 0, 0, 50, {{60, 100}, {64, 100}});
    start(o);
    for (int i = 1; i <= 4; ++i) {
        // Targets alternate because the position restarts with each pair: odd rounds end the first
        // half at 6 clocks, even rounds close the pair at 12.
        qze_seq_advance(o.get(), nullptr, (i % 2 ? 6 : 12) * kClock, 1);
        EXPECT_EQ(o->step, 0) << i;
    }
    EXPECT_EQ(kinds(o.events()), (std::vector<Ev>{{1, 60, 90, 0}, {2, 60, 0, 0}, {1, 60, 90, 0}, {2, 60, 0, 0},
                                                   {1, 60, 90, 0}, {2, 60, 0, 0}, {1, 60, 90, 0}, {2, 60, 0, 0},
                                                   {1, 60, 90, 0}}));
    Owner big;
    // A length of 200 is cut to the 64 steps a pattern holds. Rate 2 makes a step 3 clocks long.
    big.pattern(0, 200, 2, 50, {});
    for (int i = 0; i < 64; ++i) big->pattern[0].steps[i] = {static_cast<uint8_t>(i), 100};
    start(big);
    // Starts with step 0, already played by start, so the element at index i is the step reached
    // after i moves, and index 64 shows the wrap.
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
    // The choice is stored apart from the playing pattern until step 0 comes round again. Pattern
    // 9 does not exist and leaves the stored 3 as it was.
    EXPECT_EQ(o->queued, 3);
    EXPECT_EQ(o->current, 0);
    std::vector<uint8_t> sounding;
    while (sounding.size() < 6) {
        const uint8_t before = o->step;
        // Runs on ticks and notes the sounding pitch whenever the step number changes. This works
        // since both patterns have more than one step; a pattern of one step would repeat step 0
        // without a visible change.
        o.tick();
        if (o->step != before) sounding.push_back(o->sounding);
    }
    EXPECT_EQ(sounding, (std::vector<uint8_t>{62, 63, 70, 71, 70, 71}));
    // The new pattern has rate 1, so its pair of 24 clocks must have been loaded together with it.
    EXPECT_EQ(o->pair_length, 24 * kClock);
    // Selected while stopped, a pattern takes over at once.
    o.post(QZE_SEQ_STOP);
    o.post(QZE_SEQ_SELECT, 0);
    // Both commands are taken in this one tick and in order, so the selection already finds the
    // sequencer stopped.
    o.tick();
    EXPECT_EQ(o->current, 0);
    EXPECT_EQ(o->next_step, 0);
    EXPECT_EQ(o->running, 0);
    EXPECT_EQ(o->sounding, QZE_SEQ_NONE);
    EXPECT_EQ(o->step, QZE_SEQ_NONE);
}

TEST(Sequencer, CommandsAreTakenInOrderAndUnknownOnesSkipped) {
    Owner o;
    // A rest and a hold, so that entering a note has to change the gate as well before the step
    // can sound.
    o.pattern(0, 2, 0, 50, {{60, 0}, {61, 127}});
    o.post(0);
    o.post(9, 1, 1);
    o.post(QZE_SEQ_START);
    o.post(QZE_SEQ_ENTER_NOTE, 72);  // no step plays yet: nothing entered
    o.post(200);
    // Commands are handled before the tick moves on, so the start has not yet played step 0 when
    // the note after it is read. The tick then plays that step, and the next entry finds it.
    o.tick();
    EXPECT_EQ(o->pattern[0].steps[0].note, 60);
    o.post(QZE_SEQ_ENTER_NOTE, 72);  // into step 0, near its start
    o.tick();
    // Unknown kinds are taken out of the ring too; they do not block the commands behind them.
    EXPECT_EQ(o->queue_read, o->queue_write);
    EXPECT_EQ(o->pattern[0].steps[0].note, 72);
    // The rest's gate of 0 has become 50, or the entered note would stay silent.
    EXPECT_EQ(o->pattern[0].steps[0].gate, 50);
    // Past the middle of a step, the note goes to the next one; its hold becomes a gate of 50.
    qze_seq_advance(o.get(), nullptr, 4 * kClock, 0);
    // At 4 of 6 clocks the step is more than half over. Bit 7 of the entered value is dropped: the
    // step keeps its own accent bit, which is clear here, and so reads 75.
    o.post(QZE_SEQ_ENTER_NOTE, 0x80 | 75);
    o.tick();
    EXPECT_EQ(o->pattern[0].steps[1].note, 75);
    EXPECT_EQ(o->pattern[0].steps[1].gate, 50);
    // Not running: entered notes change nothing.
    o.post(QZE_SEQ_STOP);
    o.post(QZE_SEQ_ENTER_NOTE, 40);
    o.tick();
    // Still the note entered earlier, as 40 arrived after the stop in the same tick.
    EXPECT_EQ(o->pattern[0].steps[0].note, 72);
    // The ring wraps: 40 commands, at most 16 outstanding at a time.
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 4; ++i) o.post(QZE_SEQ_TRANSPOSE, 0, static_cast<uint16_t>(round * 4 + i));
        o.tick();
        // With four commands per tick the last one wins, so round 9 ends at 39.
        EXPECT_EQ(o->transpose, std::min(48, round * 4 + 3));
    }
    // Sixteen commands fill the ring exactly, and the last must still be read correctly as -15.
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
    // No pair length has been loaded in a sequencer that never ran, so the continue turns into a
    // full start and is counted as one.
    EXPECT_EQ(o->start_count, 1u);
    qze_seq_advance(o.get(), nullptr, 6 * kClock, 1);
    o.post(QZE_SEQ_STOP);
    o.tick();
    // Stopping keeps the position, which is what a later continue builds on.
    const uint32_t at = o->position;
    o.post(QZE_SEQ_CONTINUE);
    o.post(QZE_SEQ_CONTINUE);  // ignored while running
    o.tick();
    EXPECT_EQ(o->start_count, 1u);
    // The tick that takes the continue also moves on, so the position is already past the stored
    // one.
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
    // Real-time status bytes of MIDI: 0xFA is start, 0xFB continue and 0xFC stop. The owner leaves
    // one here and the next tick takes it.
    o->realtime = 0xFA;  // start
    o.clocks(0);
    o.tick();
    EXPECT_EQ(o->external, 1);
    EXPECT_EQ(o->running, 1);
    // Running but waiting: after a start from outside, step 0 is not played until the first clock
    // arrives.
    EXPECT_EQ(o->resync, 1);
    // The first clock realigns and plays step 0; the sequencer never runs ahead of the clocks.
    o.clocks(1, 16 * 919);  // a clock every 919 frames: 120 BPM
    o.tick();
    EXPECT_EQ(o->resync, 0);
    EXPECT_EQ(o->step, 0);
    // The target lies one clock ahead of the last one received. Between clocks the position glides
    // towards it at the speed the period gives.
    EXPECT_EQ(o->ext_target, kClock);
    // A clock of 919 frames lasts about 29 ticks, so 200 ticks without a new one would run far
    // past the target if it did not hold the position.
    for (int i = 0; i < 200; ++i) {
        o.tick();
        EXPECT_LE(o->position, o->ext_target);
    }
    EXPECT_EQ(o->position, kClock);
    // Eleven more clocks: the second step has played at 6.
    o.clocks(11, 16 * 919);
    o.tick();
    EXPECT_EQ(o->step, 1);
    // The clock that played step 0 and the eleven delivered together make 12.
    EXPECT_EQ(o->clock_count, 12u);
    EXPECT_GE(o->position, 11 * kClock);
    // The eleven clocks bring the position to 11, and the rest of the same tick adds a fraction of
    // the next clock.
    EXPECT_LT(o->position, o->ext_target);
    EXPECT_EQ(o->ext_target, 12 * kClock);
    // The twelfth clock closes the pair: step 2 plays and the targets move back with the position.
    o.clocks(1, 16 * 919);
    o.tick();
    EXPECT_EQ(o->step, 2);
    // The position reached 12 and went back to 0. The target had to lose the same 12 clocks, or it
    // would stay a whole pair ahead.
    EXPECT_EQ(o->ext_target, kClock);
    EXPECT_EQ(o->clock_count, 13u);
    // No clock for 22051 frames: the sequencer falls back to its own tempo and moves on.
    const uint32_t last = o->last_clock;
    // The tick tests for loss with the sample clock it starts from. Counting in 32s, the first
    // value to reach 22051 is 22080, so the loop ends there and one more tick makes the switch.
    while (o->sample_clock - last < QZE_SEQ_LOSS_FRAMES) {
        EXPECT_EQ(o->external, 1);
        o.tick();
    }
    o.tick();
    EXPECT_EQ(o->external, 0);
    const uint32_t count = o->clock_count;
    for (int i = 0; i < 200; ++i) o.tick();
    // At 120 BPM 200 ticks cover almost 7 clocks.
    EXPECT_GT(o->clock_count, count + 5);
    // Clock follow off: external clock and resync are cleared.
    o->realtime = 0xFB;
    // Without a recent clock time the same tick would notice the loss and clear the external flag
    // again.
    o->last_clock = o->sample_clock;
    o.tick();
    EXPECT_EQ(o->external, 1);
    o.post(QZE_SEQ_CLOCK_FOLLOW, 0);
    o.tick();
    EXPECT_EQ(o->external, 0);
    EXPECT_EQ(o->follow, 0);
    o->realtime = 0xFC;  // stop
    // A stop status ends playback even though clock follow is off.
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
    // 100 ticks make about 3.48 clocks, which leaves a target of 0 clearly behind the position.
    ASSERT_GT(at, 3 * kClock);
    o->realtime = 0xFB;
    o->last_clock = o->sample_clock;
    o.tick();
    EXPECT_EQ(o->external, 1);
    EXPECT_EQ(o->position, at);
    // An advance to a target behind it must leave both position and clock count alone.
    EXPECT_EQ(o->clock_count, count);
    // The target grows by one clock each time. The first three stay behind the position; from the
    // fourth on it leads again, and 30 ticks are enough to reach it, as a clock lasts about 29.
    // Eight clocks end short of the pair's 12, so the final position can be read off directly.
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
    // A sixteenth is 6 clocks. Position 5 at rate 0 is 30 clocks: two pairs and 6 left, exactly on
    // the second half, so step 5 is due at once, or step 1 in a pattern of 4. With swing 75 the
    // first step lasts 9 clocks, so position 1 falls inside it and step 1 waits without a
    // boundary. At rate 2, 18 clocks are three whole pairs, which makes step 6 next.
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
        // Stored one higher than the position, because 0 means that none is waiting.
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
    // The tick moves by the normal increment, with one unit more when the remainder carries over,
    // and not to the song position.
    EXPECT_GE(o->position, at + o->increment);
    EXPECT_LE(o->position, at + o->increment + 1);
}

TEST(Sequencer, FullEventListStillPlaysNotes) {
    Engine e;
    Owner o(3);
    o.pattern(0, 4, 0, 50, {{60, 50}, {62, 50}, {64, 50}, {65, 50}});
    o.post(QZE_SEQ_START);
    // Step 2 falls at tick 345 and its gate of 50 would end near tick 431, so after 400 ticks its
    // note is still held. A much shorter or longer run would miss it.
    for (int i = 0; i < 400; ++i) o.tick(e.get());  // a sixteenth is 172.3 ticks
    EXPECT_EQ(o->event_count, 3u);
    // The list fills at the third event. The note off of 62 and the note on of 64 are not logged
    // but still reach the engine.
    EXPECT_EQ(kinds(o.events()), (std::vector<Ev>{{1, 60, 90, 0}, {2, 60, 0, 0}, {1, 62, 90, 0}}));
    EXPECT_GT(o->clock_count, 6u);
    bool found = false;
    for (const qze_voice_t &v : e->voice) found = found || (v.active && v.gate && v.note == 64);
    EXPECT_TRUE(found);
    // No list at all: the sequencer still plays.
    Owner none(0);
    // Capacity 0 and no list at all: the sequencer must not write through the pointer.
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
    // The engine now ticks the record itself from qze_render, so the test no longer calls tick.
    e->seq = o.get();
    o.post(QZE_SEQ_START);
    const uint32_t begin = o->sample_clock;
    std::vector<int32_t> out(256);
    qze_render(e.get(), out.data());
    // Four ticks of 32 frames make one block of 128.
    EXPECT_EQ(o->sample_clock, begin + 128u);
    EXPECT_EQ(qze_active_voices(e.get()), 1);
    EXPECT_EQ(e->voice[0].note, 57);
    int64_t energy = 0;
    // Together with the first block this renders 7808 frames, past the second step at 5512.5 but
    // short of the third at 11025.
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
        // Events take the clock of the tick that plays them and are therefore spaced in steps of
        // 32 frames, not at the exact sample of the beat.
        EXPECT_EQ(ev[i].clock % 32, 0u);
    }
    // A sixteenth at 120 BPM is 5512.5 frames: step 1 plays in the tick at or after that.
    for (const auto &x : ev) {
        if (x.kind == QZE_SEQ_NOTE_ON && x.note == 64) {
            // 5504 is 172 ticks of 32 frames; the next tick would start at 5536, already after the
            // step.
            EXPECT_EQ(x.clock - begin, 5504u) << "the tick that starts before 5512.5 ends past it";
        }
    }
    // The Owner is declared after the Engine and so is destroyed before it. Detaching keeps the
    // engine from holding a pointer to a freed record.
    e->seq = nullptr;
}

// The sequencer written out again in python from its description. One deliberate difference from
// the text is followed: an advance never moves the position back to a target behind it (a stale
// external target). Input: the eight patterns (4 + 128 bytes each), the event capacity, and per
// tick what the owner delivers before it: up to three commands (kind, argument, value), a
// real-time status, a number of clocks (with last clock time and clock period) and a song
// position. Output per tick: the state the tick leaves; and the event list.
constexpr const char *kSequencerModel = R"PY(
U32 = 0xFFFFFFFF
NONE = 0xFF
NOTIME = 0xFFFFFFFF
RATES = [6, 12, 3]
raw = [int(v) for v in load('patterns')]
patterns = [{'length': raw[132 * i], 'rate': raw[132 * i + 1], 'swing': raw[132 * i + 2],
             'note': raw[132 * i + 4:132 * i + 132:2], 'gate': raw[132 * i + 5:132 * i + 132:2]} for i in range(8)]
capacity = int(load('capacity')[0])
plan = load('plan').reshape(-1, 15)
events = []

def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v
def plen(p):
    return 1 if p['length'] == 0 else min(p['length'], 64)
def pclocks(p):
    return RATES[p['rate'] if p['rate'] < 3 else 0]

class S: pass
s = S()
s.running = 0; s.current = 0; s.external = 0; s.step = NONE; s.queued = 0; s.clock_count = 0; s.start_count = 0
s.next_step = 0; s.second_half = 0; s.boundary = 0; s.follow = 0; s.sounding = NONE; s.tie = 0; s.resync = 0
s.transpose = 0; s.position = 0; s.pair = 0; s.first = 0; s.off = NOTIME; s.step_start = 0; s.step_length = 0
s.inc = 0; s.rem = 0; s.rem_acc = 0; s.tempo = 0; s.period = 0; s.ext_target = 0; s.sample_clock = 0; s.last_clock = 0

def pat():
    return patterns[s.current & 7]
def load_lengths():
    p = pat()
    s.pair = (pclocks(p) << 21) & U32
    s.first = (s.pair * clamp(p['swing'], 50, 75) // 100) & U32
def append(kind, note, velocity, previous):
    if len(events) < capacity: events.append((s.sample_clock, kind, note, velocity, previous))
def end_note():
    if s.sounding != NONE: append(2, s.sounding, 0, 0)
    s.sounding = NONE; s.off = NOTIME
def stop():
    end_note(); s.running = 0; s.tie = 0; s.step = NONE; s.resync = 0
def start():
    end_note()
    s.current = s.queued if s.queued <= 7 else 0
    load_lengths()
    s.position = 0; s.next_step = 0; s.second_half = 0; s.boundary = 1; s.tie = 0; s.step_start = 0
    s.step_length = s.first; s.rem_acc = 0; s.clock_count = 1; s.start_count = (s.start_count + 1) & U32
    s.running = 1; s.resync = s.external
def play_step():
    if s.next_step >= plen(pat()): s.next_step = 0
    if s.next_step == 0 and s.queued != s.current and s.queued <= 7:
        s.current = s.queued
        if not s.second_half:
            load_lengths(); s.step_length = s.first
    p = pat(); length = plen(p)
    i = s.next_step if s.next_step < length else 0
    s.step = i; s.next_step = (i + 1) % length; s.off = NOTIME
    note_byte = p['note'][i]; gate_byte = p['gate'][i]; next_gate = p['gate'][(i + 1) % length] & 0x7F
    gate = gate_byte & 0x7F; tied = (gate_byte & 0x80) != 0
    if gate == 127:
        s.tie = 1 if (s.sounding != NONE and tied) else 0
        return
    if gate == 0:
        end_note(); s.tie = 0
        return
    note = clamp((note_byte & 0x7F) + s.transpose, 0, 127)
    velocity = 127 if note_byte & 0x80 else 90
    if s.sounding != NONE and s.tie:
        if note != s.sounding: append(3, note, velocity, s.sounding)
    else:
        end_note(); append(1, note, velocity, 0)
    s.sounding = note; s.tie = 1 if tied else 0
    if not tied and next_gate != 127 and gate <= 99:
        s.off = (s.step_start + gate * s.step_length // 100) & U32
def advance(target, inclusive):
    if target < s.position: target = s.position
    while True:
        if s.boundary:
            s.boundary = 0; play_step()
        half_end = s.pair if s.second_half else s.first
        event = min(half_end, s.off)
        if not (event < target or (inclusive and event == target)): break
        s.clock_count = (s.clock_count + (event >> 20) - (s.position >> 20)) & U32
        s.position = event
        if event == s.off:
            end_note(); continue
        if s.second_half:
            pair = s.pair
            s.position = 0; target = (target - pair) & U32; s.ext_target = (s.ext_target - pair) & U32
            load_lengths(); s.second_half = 0; s.step_start = 0; s.step_length = s.first
        else:
            s.second_half = 1; s.step_start = s.first; s.step_length = (s.pair - s.first) & U32
        play_step()
    s.clock_count = (s.clock_count + (target >> 20) - (s.position >> 20)) & U32
    s.position = target
def reposition(sixteenths):
    p = pat(); r = pclocks(p); load_lengths(); length = plen(p)
    clocks = sixteenths * 6
    pairs = clocks // (2 * r); within = clocks % (2 * r)
    s.position = within << 20
    s.second_half = 1 if s.position >= s.first else 0
    s.step_start = s.first if s.second_half else 0
    s.step_length = (s.pair - s.first) if s.second_half else s.first
    s.boundary = 1 if (within == 0 or s.position == s.first) else 0
    s.next_step = (2 * pairs + (2 if s.second_half else 1) - s.boundary) % length
    s.step = NONE
def command(kind, arg, value):
    if kind == 1: start()
    elif kind == 2: stop()
    elif kind == 3:
        if s.running: return
        s.running = 1; s.resync = s.external
        if s.external: s.ext_target = s.position
        if s.pair == 0: start()
    elif kind == 4:
        s.tempo = clamp(value, 10240, 61440)
        s.inc = s.tempo * 65536 // 55125; s.rem = s.tempo * 65536 % 55125
    elif kind == 5:
        if arg > 7: return
        s.queued = arg
        if not s.running: s.current = arg; s.next_step = 0
    elif kind == 6:
        v = value - 65536 if value >= 32768 else value
        s.transpose = clamp(v, -48, 48)
    elif kind == 7:
        if not s.running or s.step == NONE: return
        into = (s.position - s.step_start) & U32
        target = s.step if into < s.step_length // 2 else (s.step + 1) & 63
        p = pat()
        p['note'][target] = (p['note'][target] & 0x80) | (arg & 0x7F)
        if p['gate'][target] & 0x7F in (0, 127): p['gate'][target] = (p['gate'][target] & 0x80) | 50
    elif kind == 8:
        s.follow = 1 if arg != 0 else 0
        if arg == 0: s.external = 0; s.resync = 0

states = []
for row in plan:
    row = [int(v) for v in row]
    for c in range(row[0]): command(row[1 + 3 * c], row[2 + 3 * c], row[3 + 3 * c])
    status, ticks, song, period, last = row[10], row[11], row[12], row[13], row[14]
    if ticks: s.last_clock = last; s.period = period
    if status:
        s.external = 1
        if status == 0xFA: start()
        elif status == 0xFC: stop()
        elif not s.running:
            s.running = 1; s.resync = 1
            if s.pair == 0: start()
    if song and not s.running: reposition(song - 1)
    if ticks:
        if not s.external and s.running: s.ext_target = s.position
        s.external = 1
        for _ in range(ticks):
            if not s.running: break
            if s.resync:
                s.resync = 0; s.ext_target = s.position; advance(s.ext_target, 1)
            elif s.ext_target >= s.position:
                advance(s.ext_target, 1)
            s.ext_target = (s.ext_target + (1 << 20)) & U32
    if s.external and ((s.sample_clock - s.last_clock) & U32) >= 22051:
        s.external = 0; s.resync = 0
    if s.running and not s.resync:
        if s.external:
            step = (1 << 29) // s.period if s.period else s.inc
            target = (s.position + step) & U32
            if target >= s.ext_target: advance(s.ext_target, 1)
            else: advance(target, 0)
        else:
            target = (s.position + s.inc) & U32
            s.rem_acc += s.rem
            if s.rem_acc >= 55125:
                s.rem_acc -= 55125; target = (target + 1) & U32
            advance(target, 0)
    s.sample_clock = (s.sample_clock + 32) & U32
    states.extend([s.position, s.step, s.next_step, s.sounding, s.clock_count, s.running, s.external, s.resync,
                   s.off, s.current, s.tie, s.second_half, s.ext_target, s.transpose, s.start_count])
save('states', states)
save('events', [v for e in events for v in e])
)PY";

// A long run of a randomly made owner: commands of every kind (and unknown ones), tempo changes,
// an internal clock, then an external one with starts, stops and continues, its loss, and song
// positions while stopped; the engine's state and events after every tick as in the model.
TEST(Sequencer, LongRandomRunsMatchAModelInPython) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    // The large capacity keeps the whole event history, the small one fills up early. The capacity
    // also seeds the generator, which makes each run repeatable and the two different.
    for (const uint32_t capacity : {100000u, 40u}) {
        std::mt19937 rng(capacity);
        // Takes the remainder of the raw generator output, which the C++ standard fixes, while the
        // results of the library's distributions may differ between implementations.
        const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
        Owner o(capacity);  // its first tick set the tempo to 120 BPM
        std::vector<int64_t> patterns;
        for (int p = 0; p < 8; ++p) {
            qze_seq_pattern_t &pat = o->pattern[p];
            pat.length = static_cast<uint8_t>(pick(5) == 0 ? pick(3) * 40 : pick(20));  // 0, 40 and 80 among them
            pat.rate = static_cast<uint8_t>(pick(5));
            // Swing from 40 to 84 and rates up to 4 go beyond the valid ranges, so the clamps and
            // the fallback rate are compared as well.
            pat.swing = static_cast<uint8_t>(40 + pick(45));
            for (qze_seq_step_t &st : pat.steps) {
                const uint32_t g = pick(10);
                // Of ten draws, two give a rest, one a hold, two a gate of 100 to 126 and five an
                // ordinary gate of 1 to 99. The tie bit is added afterwards and can fall on rests
                // and holds too.
                const uint8_t gate = g < 2 ? 0 : g < 3 ? 127 : g < 5 ? static_cast<uint8_t>(100 + pick(27)) : static_cast<uint8_t>(1 + pick(99));
                st.gate = static_cast<uint8_t>(gate | (pick(4) == 0 ? 0x80 : 0));
                st.note = static_cast<uint8_t>(pick(256));
            }
            // Four header bytes and 64 steps of two bytes make 132 numbers per pattern, the stride
            // the model unpacks with. They are copied now because entered notes will change the
            // record during the run.
            patterns.insert(patterns.end(), {pat.length, pat.rate, pat.swing, pat.reserved});
            for (const qze_seq_step_t &st : pat.steps) patterns.insert(patterns.end(), {st.note, st.gate});
        }
        // The model starts from the record as the owner left it after its first tick: replay that tick.
        std::vector<int64_t> plan = {1, QZE_SEQ_TEMPO, 0, 30720, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const size_t first_events = o->event_count;
        std::vector<uint32_t> states;
        // Appends 15 values in the order in which the model saves its own; the names used for the
        // failure message follow the same order. The signed transposition is widened before it
        // becomes unsigned, so that its sign can be recovered later.
        const auto record = [&] {
            const qze_seq_t &q = *o.get();
            states.insert(states.end(), {q.position, q.step, q.next_step, q.sounding, q.clock_count, q.running,
                                         q.external, q.resync, q.off_time, q.current, q.tie, q.second_half,
                                         q.ext_target, static_cast<uint32_t>(static_cast<int32_t>(q.transpose)),
                                         q.start_count});
        };
        // State 0 is the one left by the constructor's tick and matches the plan's first row.
        record();
        const int ticks = 12000;
        uint32_t period = 0;
        for (int n = 1; n < ticks; ++n) {
            // Row layout: the number of commands, three commands of three values, then status,
            // clocks, song position, clock period and time of the last clock.
            std::vector<int64_t> row(15, 0);
            const bool external_phase = n >= 4000 && n < 9000;
            // Commands: a start early on, then now and then any kind, unknown kinds included.
            int commands = 0;
            // Sends a command to the sequencer and writes it to the plan in one place, so the two
            // sides cannot receive different ones. The row has room for three.
            const auto post = [&](uint8_t kind, uint8_t arg, uint16_t value) {
                o.post(kind, arg, value);
                row[1 + 3 * commands] = kind;
                row[2 + 3 * commands] = arg;
                row[3 + 3 * commands] = value;
                ++commands;
            };
            if (n == 2) post(QZE_SEQ_START, 0, 0);
            // Another command is tried only while the draws succeed, with a chance of 1 in 60, or
            // 1 in 400 while the external clock runs, where frequent commands would keep breaking
            // it up.
            for (int c = commands; c < 3 && pick(external_phase ? 400 : 60) == 0; ++c) {
                // Entered notes often, so that entered steps are played again.
                const auto kind = static_cast<uint8_t>(pick(3) == 0 ? uint32_t{QZE_SEQ_ENTER_NOTE} : pick(10));
                // Three quarters of the stops and follow changes are dropped, or the run would
                // spend much of its time stopped or without its clock. A dropped one leaves no gap
                // in the row, because the row is indexed by the commands actually posted.
                if ((kind == QZE_SEQ_STOP || kind == QZE_SEQ_CLOCK_FOLLOW) && pick(4) != 0) continue;
                // Most arguments are 0 to 8, close to the valid pattern numbers, and a quarter use
                // the whole byte. For a transposition the unsigned subtraction wraps, and the cast
                // leaves the two's complement of -100 to 99.
                post(kind, static_cast<uint8_t>(pick(4) == 0 ? pick(256) : pick(9)),
                     static_cast<uint16_t>(kind == QZE_SEQ_TRANSPOSE ? pick(200) - 100 : pick(70000)));
            }
            row[0] = commands;
            if (external_phase) {
                // A clock of 24 a beat at a drifting tempo, with starts, stops and continues.
                if (n % 250 == 0) o->realtime = static_cast<uint8_t>(std::array{0xFA, 0xFB, 0xFC, 0xFB}[pick(4)]);
                // Clocks come on average every four ticks, or 128 frames, while the stated period
                // says 600 to 1399 frames. The position therefore often has to catch up on the
                // clocks themselves.
                if (pick(6) == 0) {
                    const auto count = static_cast<uint8_t>(1 + pick(2));
                    period = 16 * (600 + pick(800));
                    o.clocks(count, period);
                    row[11] = count;
                    row[13] = period;
                    // The same time that clocks() has just stamped. Rows without clocks keep 0
                    // here, and the model ignores it then.
                    row[14] = o->sample_clock;
                }
            }
            // The value includes the offset of one. It moves a stopped sequencer, and a running
            // one has to drop it.
            if (n > 9500 && n % 300 == 0 && pick(2) == 0) o->song_position = static_cast<uint16_t>(1 + pick(600));
            // Revives a stopped sequencer at ticks 10000 and 11000. The last clock is then at
            // least 1001 ticks or 32032 frames old, more than the loss limit, so the external
            // clock is given up in the same tick and the tempo takes over.
            if (n > 9500 && n % 1000 == 0) o->realtime = 0xFB;
            // Status and song position are read before the tick, which consumes them.
            row[10] = o->realtime;
            row[12] = o->song_position;
            plan.insert(plan.end(), row.begin(), row.end());
            o.tick();
            record();
        }
        std::vector<int64_t> events;
        // Five numbers an event, in the order of the model's tuples.
        for (const qze_seq_event_t &e : o.events()) events.insert(events.end(), {e.clock, e.kind, e.note, e.velocity, e.previous});

        const auto r = qze_test::numpy(kSequencerModel, {{"patterns", patterns},
                                                          {"capacity", {static_cast<int64_t>(capacity)}},
                                                          {"plan", plan}});
        ASSERT_TRUE(r.ran) << r.error;
        const std::vector<double> &theirs = r.array("states");
        ASSERT_EQ(theirs.size(), states.size()) << capacity;
        static const char *const names[15] = {"position", "step", "next step", "sounding", "clock count", "running",
                                              "external", "resync", "off time", "pattern", "tie", "second half",
                                              "external target", "transpose", "start count"};
        bool same = true;
        // Stops at the first difference, since a state that has parted from the model makes the
        // later ones differ as well. The index gives the tick by division by 15 and the field by
        // the remainder.
        for (size_t i = 0; i < states.size() && same; ++i) {
            // Field 13 is the transposition, the one signed value: -5 was stored as 4294967291 and
            // is turned back before the comparison.
            const double ours = i % 15 == 13 ? static_cast<double>(static_cast<int32_t>(states[i])) : states[i];
            if (theirs[i] != ours) {
                ADD_FAILURE() << "capacity " << capacity << ": tick " << i / 15 << ", " << names[i % 15] << " is " << ours
                              << ", the model has " << theirs[i];
                same = false;
            }
        }
        const std::vector<double> &their_events = r.array("events");
        EXPECT_EQ(their_events.size(), events.size()) << capacity;
        // Compares the common part even when the counts differ, so the first event that departs is
        // still named.
        for (size_t i = 0; i < std::min(their_events.size(), events.size()); ++i)
            ASSERT_EQ(their_events[i], static_cast<double>(events[i])) << "capacity " << capacity << ", event " << i / 5;
        // Five values an event: the run plays notes, and a short list stops at its capacity.
        EXPECT_GT(events.size() / 5, first_events + 30) << capacity;
        // The list must be exactly full: the run logs more than 40 events, and those beyond are
        // dropped without overwriting earlier ones.
        if (capacity == 40u) {
            EXPECT_EQ(events.size() / 5, 40u);
        }
    }
}

}  // namespace
