// The pattern step sequencer: runs inside the render, once per 32-frame tick, on the render's
// thread. It allocates nothing and takes no lock: the command queue is a single-producer,
// single-consumer ring, and the fields its owner writes are read (and the pending ones cleared)
// with atomic operations.

#include <atomic>
#include <cstdint>

#include "qze.h"

namespace {

// MIDI clocks per step, indexed by the pattern's rate. Rates past the table fall back to the first
// entry.
constexpr uint32_t kStepClocks[3] = {6, 12, 3};
constexpr uint32_t kTempoMin = 10240;
constexpr uint32_t kTempoMax = 61440;
constexpr uint32_t kTempoDivisor = 55125;

template <typename T>
T load_acquire(T &field) {
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

// Reads a pending field and zeroes it in one operation, so a value written meanwhile is not lost
// between the two. Zero therefore has to mean that nothing is pending.
template <typename T>
T take(T &field) {
    return std::atomic_ref<T>(field).exchange(T{0}, std::memory_order_acq_rel);
}

const qze_seq_pattern_t &current_pattern(const qze_seq_t *s) { return s->pattern[s->current & 7]; }

uint32_t pattern_length(const qze_seq_pattern_t &p) {
    if (p.length == 0) return 1;
    return p.length > 64 ? 64 : p.length;
}

uint32_t step_clocks(const qze_seq_pattern_t &p) { return kStepClocks[p.rate < 3 ? p.rate : 0]; }

// Lengths are fixed point with 20 fractional bits per clock, and two steps form a pair that swing
// divides unevenly. With 6 clocks a step the pair is 12582912, and swing 60 gives the first step
// 7549747 of it. Even 12 clocks at swing 75 keeps the product within 32 bits.
void load_lengths(qze_seq_t *s) {
    const qze_seq_pattern_t &p = current_pattern(s);
    const uint32_t swing = p.swing < 50 ? 50 : (p.swing > 75 ? 75 : p.swing);
    s->pair_length = step_clocks(p) << 21;
    s->first_length = s->pair_length * swing / 100;
}

// Logs an event for the owner, dropping it if the list is absent or full. Events of one tick share
// a time stamp, since sample_clock moves only at the tick's end.
void append(qze_seq_t *s, uint8_t kind, uint8_t note, uint8_t velocity, uint8_t previous) {
    if (s->events == nullptr || s->event_count >= s->event_capacity) return;
    s->events[s->event_count] = {s->sample_clock, kind, note, velocity, previous};
    s->event_count += 1;
}

void end_note(qze_seq_t *s, qze_engine_t *e) {
    if (s->sounding != QZE_SEQ_NONE) {
        if (e != nullptr) qze_note_off(e, s->sounding);
        append(s, QZE_SEQ_NOTE_OFF, s->sounding, 0, 0);
    }
    s->sounding = QZE_SEQ_NONE;
    // Cleared even when nothing sounds: the advance loop would otherwise meet the same off time
    // again and never get past it.
    s->off_time = QZE_SEQ_NO_TIME;
}

// Position and next_step are left alone, which lets a later continue pick up where playback
// halted.
void stop(qze_seq_t *s, qze_engine_t *e) {
    end_note(s, e);
    s->running = 0;
    s->tie = 0;
    s->step = QZE_SEQ_NONE;
    s->resync = 0;
}

void set_tempo(qze_seq_t *s, uint32_t tempo) {
    tempo = tempo < kTempoMin ? kTempoMin : (tempo > kTempoMax ? kTempoMax : tempo);
    s->tempo = tempo;
    // The clamp above keeps tempo * 65536 within 32 bits. The division's remainder is kept for the
    // tick to carry: tempo 30720 gives increment 36521 and remainder 45795.
    s->increment = tempo * 65536u / kTempoDivisor;
    s->increment_rem = tempo * 65536u % kTempoDivisor;
}

// Records a played note into the nearest step: the first half of a step writes to that step, the
// second half to the one after. Nothing is recorded while stopped or before a step has played.
void enter_note(qze_seq_t *s, uint8_t note) {
    if (!s->running || s->step == QZE_SEQ_NONE) return;
    const uint32_t into = s->position - s->step_start;
    const unsigned target = into < s->step_length / 2 ? s->step : (s->step + 1u) & 63u;
    qze_seq_step_t &st = s->pattern[s->current & 7].steps[target];
    // Bit 7 of the note is the accent and bit 7 of the gate is the tie; both survive the edit. A
    // rest (0) or hold (127) gets gate 50, as the new note would not sound otherwise.
    st.note = static_cast<uint8_t>((st.note & 0x80) | (note & 0x7F));
    const uint8_t gate = st.gate & 0x7F;
    if (gate == 0 || gate == 127) st.gate = static_cast<uint8_t>((st.gate & 0x80) | 50);
}

void apply(qze_seq_t *s, qze_engine_t *e, const qze_seq_command_t &c) {
    switch (c.kind) {
        case QZE_SEQ_START: qze_seq_start(s, e); break;
        case QZE_SEQ_STOP: stop(s, e); break;
        case QZE_SEQ_CONTINUE:
            if (s->running) break;
            s->running = 1;
            // Under an external clock, playback waits for the next clock to arrive before it
            // moves.
            s->resync = s->external;
            if (s->external) s->ext_target = s->position;
            // A zero pair length means no pattern lengths were ever loaded. The advance loop could
            // not make progress with it, so playback begins from the top instead.
            if (s->pair_length == 0) qze_seq_start(s, e);
            break;
        case QZE_SEQ_TEMPO: set_tempo(s, c.value); break;
        case QZE_SEQ_SELECT:
            if (c.arg > 7) break;
            // While running, the choice waits until the pattern wraps to its first step; when
            // stopped it applies at once.
            s->queued = c.arg;
            if (!s->running) {
                s->current = c.arg;
                s->next_step = 0;
            }
            break;
        case QZE_SEQ_TRANSPOSE: {
            // The cast recovers the sign from the low 16 bits: 65534 becomes -2.
            const int v = static_cast<int16_t>(c.value);
            s->transpose = static_cast<int8_t>(v < -48 ? -48 : (v > 48 ? 48 : v));
            break;
        }
        case QZE_SEQ_ENTER_NOTE: enter_note(s, c.arg); break;
        case QZE_SEQ_CLOCK_FOLLOW:
            s->follow = c.arg != 0;
            if (c.arg == 0) {
                s->external = 0;
                s->resync = 0;
            }
            break;
        default: break;
    }
}

// Places the stopped sequencer at a MIDI song position (sixteenth notes).
void reposition(qze_seq_t *s, uint32_t sixteenths) {
    const qze_seq_pattern_t &p = current_pattern(s);
    const uint32_t r = step_clocks(p);
    load_lengths(s);
    const uint32_t length = pattern_length(p);
    const uint64_t clocks = uint64_t{sixteenths} * 6;
    const uint64_t pairs = clocks / (2 * r);
    const uint32_t within = static_cast<uint32_t>(clocks % (2 * r));
    // Position counts from the start of the current pair, not of the song. At 6 clocks a step,
    // sixteenth 5 is clock 30: two whole pairs and 6 clocks, so position is 6291456.
    s->position = within << 20;
    s->second_half = s->position >= s->first_length;
    s->step_start = s->second_half ? s->first_length : 0;
    s->step_length = s->second_half ? s->pair_length - s->first_length : s->first_length;
    s->boundary = within == 0 || s->position == s->first_length;
    // On a boundary the step there is still to be played; past it, the following one is next. For
    // sixteenth 5, swing 50 puts the position exactly on the second half and gives 4 + 2 - 1 = 5.
    // Swing 60 leaves it inside the first half, and 4 + 1 - 0 is also 5, due later.
    s->next_step = static_cast<uint8_t>((2 * pairs + (s->second_half ? 2 : 1) - s->boundary) % length);
    s->step = QZE_SEQ_NONE;
}

}  // namespace

extern "C" {

// Rewinds to the first step of the queued pattern without playing it. The boundary flag makes the
// next advance play it, which under an external clock happens when the first clock arrives.
void qze_seq_start(qze_seq_t *s, qze_engine_t *e) {
    end_note(s, e);
    s->current = s->queued <= 7 ? s->queued : 0;
    load_lengths(s);
    s->position = 0;
    s->next_step = 0;
    s->second_half = 0;
    s->boundary = 1;
    s->tie = 0;
    s->step_start = 0;
    s->step_length = s->first_length;
    s->rem_acc = 0;
    s->clock_count = 1;
    s->start_count += 1;
    s->running = 1;
    s->resync = s->external;
}

void qze_seq_step(qze_seq_t *s, qze_engine_t *e) {
    if (s->next_step >= pattern_length(current_pattern(s))) s->next_step = 0;
    if (s->next_step == 0 && s->queued != s->current && s->queued <= 7) {
        s->current = s->queued;
        // In the second half of a pair the old lengths stay, because changing them would move the
        // boundary the position is heading for. The advance loop reloads them when the next pair
        // begins.
        if (!s->second_half) {
            load_lengths(s);
            s->step_length = s->first_length;
        }
    }
    const qze_seq_pattern_t &p = current_pattern(s);
    const uint32_t length = pattern_length(p);
    const uint32_t index = s->next_step < length ? s->next_step : 0;
    s->step = static_cast<uint8_t>(index);
    s->next_step = static_cast<uint8_t>((index + 1) % length);
    s->off_time = QZE_SEQ_NO_TIME;
    const qze_seq_step_t st = p.steps[index];
    const uint8_t next_gate = p.steps[(index + 1) % length].gate & 0x7F;
    const uint8_t gate = st.gate & 0x7F;
    const bool tied_out = (st.gate & 0x80) != 0;

    // A hold lets the sounding note run on, with no off time, and passes on a tie only if there is
    // a note to tie.
    if (gate == 127) {
        s->tie = s->sounding != QZE_SEQ_NONE && tied_out;
        return;
    }
    if (gate == 0) {
        end_note(s, e);
        s->tie = 0;
        return;
    }
    int n = (st.note & 0x7F) + s->transpose;
    n = n < 0 ? 0 : (n > 127 ? 127 : n);
    const auto note = static_cast<uint8_t>(n);
    const uint8_t velocity = (st.note & 0x80) ? 127 : 90;
    // A tied note slides to a new pitch without a note-off. At the same pitch nothing is sent and
    // the note simply continues.
    if (s->sounding != QZE_SEQ_NONE && s->tie) {
        if (note != s->sounding) {
            const uint8_t from = s->sounding;
            if (e != nullptr) qze_note_slide(e, from, note, velocity);
            append(s, QZE_SEQ_SLIDE, note, velocity, from);
        }
    } else {
        end_note(s, e);
        if (e != nullptr) qze_note_on(e, note, velocity);
        append(s, QZE_SEQ_NOTE_ON, note, velocity, 0);
    }
    s->sounding = note;
    s->tie = tied_out;
    // Gate is a percentage of the step: 50 of a 6291456 step ends the note 3145728 after its
    // start. A tie, a following hold or a gate from 100 to 126 sets no off time, leaving the next
    // step to decide.
    if (!tied_out && next_gate != 127 && gate <= 99)
        s->off_time = s->step_start + gate * s->step_length / 100;
}

// Moves the position to target, playing each note-off and step boundary on the way in time order.
// An event exactly on target is handled only if inclusive is set; otherwise it waits for a later
// call.
void qze_seq_advance(qze_seq_t *s, qze_engine_t *e, uint32_t target, int inclusive) {
    // The position never moves backwards, whatever target an external clock left behind.
    if (target < s->position) target = s->position;
    for (;;) {
        if (s->boundary) {
            s->boundary = 0;
            qze_seq_step(s, e);
        }
        const uint32_t half_end = s->second_half ? s->pair_length : s->first_length;
        const uint32_t event = s->off_time < half_end ? s->off_time : half_end;
        if (!(event < target || (inclusive && event == target))) break;
        s->clock_count += (event >> 20) - (s->position >> 20);
        s->position = event;
        if (event == s->off_time) {
            end_note(s, e);
            continue;
        }
        if (s->second_half) {
            const uint32_t pair = s->pair_length;
            s->position = 0;
            // Both targets are relative to the pair, so they shift back with the position when it
            // returns to zero.
            target -= pair;
            s->ext_target -= pair;
            load_lengths(s);
            s->second_half = 0;
            s->step_start = 0;
            s->step_length = s->first_length;
        } else {
            s->second_half = 1;
            s->step_start = s->first_length;
            s->step_length = s->pair_length - s->first_length;
        }
        qze_seq_step(s, e);
    }
    s->clock_count += (target >> 20) - (s->position >> 20);
    s->position = target;
}

void qze_seq_tick(qze_seq_t *s, qze_engine_t *e) {
    const uint8_t write = load_acquire(s->queue_write);
    while (s->queue_read != write) {
        const qze_seq_command_t c = s->queue[s->queue_read & 15];
        // The slot is released only after its command has been copied, as the producer may then
        // overwrite it.
        std::atomic_ref<uint8_t>(s->queue_read).store(static_cast<uint8_t>(s->queue_read + 1),
                                                      std::memory_order_release);
        apply(s, e, c);
    }

    if (const uint8_t status = take(s->realtime); status != 0) {
        s->external = 1;
        if (status == 0xFA) {
            qze_seq_start(s, e);
        } else if (status == 0xFC) {
            stop(s, e);
        } else if (!s->running) {
            s->running = 1;
            s->resync = 1;
            if (s->pair_length == 0) qze_seq_start(s, e);
        }
    }

    // The field holds the position plus one, which lets song position 0 differ from nothing
    // pending. It is taken even while running, but then has no effect.
    if (const uint16_t song = take(s->song_position); song != 0 && !s->running) reposition(s, song - 1u);

    if (const uint8_t ticks = take(s->clock_ticks); ticks != 0) {
        if (!s->external && s->running) s->ext_target = s->position;
        s->external = 1;
        for (unsigned i = 0; i < ticks && s->running; ++i) {
            if (s->resync) {
                s->resync = 0;
                s->ext_target = s->position;
                qze_seq_advance(s, e, s->ext_target, 1);
            } else if (s->ext_target >= s->position) {
                // Catches up to where this clock belongs. If the position already got there
                // between clocks, the steps on it have been played and are not repeated.
                qze_seq_advance(s, e, s->ext_target, 1);
            }
            s->ext_target += QZE_SEQ_CLOCK;
        }
    }

    // When clocks stop arriving, playback goes on at the internal tempo from the same position.
    if (s->external && s->sample_clock - load_acquire(s->last_clock) >= QZE_SEQ_LOSS_FRAMES) {
        s->external = 0;
        s->resync = 0;
    }

    if (s->running && !s->resync) {
        if (s->external) {
            const uint32_t period = load_acquire(s->clock_period);
            const uint32_t step = period != 0 ? (1u << 29) / period : s->increment;
            uint32_t target = s->position + step;
            int inclusive = 0;
            // Between clocks the position glides at the measured rate but stops at the next
            // clock's place, so a late clock holds it there.
            if (target >= s->ext_target) {
                target = s->ext_target;
                inclusive = 1;
            }
            qze_seq_advance(s, e, target, inclusive);
        } else {
            uint32_t target = s->position + s->increment;
            s->rem_acc += s->increment_rem;
            // Carries the tempo's remainder so that rounding does not accumulate: with 45795 a
            // tick, the second tick reaches 91590, adds one unit and keeps 36465.
            if (s->rem_acc >= kTempoDivisor) {
                s->rem_acc -= kTempoDivisor;
                target += 1;
            }
            qze_seq_advance(s, e, target, 0);
        }
    }
    s->sample_clock += QZE_TICK;
}

}  // extern "C"
