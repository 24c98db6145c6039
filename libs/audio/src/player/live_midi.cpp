// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/player/live_midi.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::audio {
namespace {

// Marks an empty slot in note lists and in the note table; real keys stop at 127.
constexpr std::uint8_t kNoKey = 255;
// A call fires at most this many arpeggio events; the rest of a block too long for its grid (a
// huge tick rate or position) is dropped, and the next call snaps back onto the grid.
constexpr int kMaxEventsPerCall = 256;

bool in_scale(int key, std::uint8_t root, std::uint16_t mask) {
    // The second modulo handles keys below the root: key 0 with root 2 gives -2, then 10. Bit 10
    // of the mask then decides.
    const int pc = ((key - root) % 12 + 12) % 12;
    return ((mask >> pc) & 1u) != 0;
}

// round(x) clamped to lo..hi; NaN gives lo.
int rounded_within(double x, int lo, int hi) {
    // std::clamp would let a NaN through, and converting that to int is undefined.
    if (!(x == x)) return lo;
    return static_cast<int>(std::clamp(std::round(x), double(lo), double(hi)));
}

// Edits the list in place, so each record works on the result of the one before. Kinds without a
// case here, the arpeggiator among them, leave the notes alone.
void apply_record(const LiveMidiEffect& fx, LiveNoteList& notes, std::uint32_t& random_state) {
    switch (fx.kind) {
        case LiveMidiEffect::kChord: {
            // Intervals count from the first note only, even if an earlier chord record has
            // already added others.
            const LiveNote first = notes[0];
            if (first.key == kNoKey) return;
            int added = rounded_within(double(first.velocity) * double(fx.chord_velocity), 0, 255);
            // Velocity 0 would turn the added note into a note-off in send_note, so 1 is the
            // least.
            if (added == 0) added = 1;
            if (added > 127) added = 127;
            for (const std::int8_t interval : fx.intervals) {
                if (interval == 0) continue;
                const int key = int(first.key) + interval;
                // Counted anew for each interval, since the last one may have filled a slot. Slots
                // fill from the front, so the count is also the index of the next free one.
                std::size_t count = 0;
                bool present = false;
                for (const LiveNote& n : notes) {
                    if (n.key == kNoKey) continue;
                    ++count;
                    present = present || n.key == key;
                }
                if (count < 4 && key >= 0 && key <= 127 && !present) {
                    notes[count] = {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(added)};
                }
            }
            return;
        }
        case LiveMidiEffect::kScale:
            for (LiveNote& n : notes) {
                if (n.key == kNoKey || in_scale(n.key, fx.root, fx.mask)) continue;
                // Looks outwards from the key and tries the lower side first, so a tie goes down:
                // key 61 with root 0 and a major scale becomes 60. Six steps each way reach all
                // twelve pitch classes; with an empty mask the key stays as it is.
                for (int distance = 1; distance <= 6; ++distance) {
                    const int lower = int(n.key) - distance;
                    const int upper = int(n.key) + distance;
                    if (lower >= 0 && in_scale(lower, fx.root, fx.mask)) {
                        n.key = static_cast<std::uint8_t>(lower);
                        break;
                    }
                    if (upper <= 127 && in_scale(upper, fx.root, fx.mask)) {
                        n.key = static_cast<std::uint8_t>(upper);
                        break;
                    }
                }
            }
            return;
        case LiveMidiEffect::kVelocity: {
            const double curve = fx.curve;
            // Curve 0 is linear. Curve 1 gives power 0.25, which lifts soft notes, and curve -1
            // gives power 4, which lowers them: velocity 64 has base 0.5, which becomes about 0.84
            // or 0.06.
            const double power = curve >= 0 ? 1.0 / (1.0 + 3.0 * curve) : 1.0 - 3.0 * curve;
            for (LiveNote& n : notes) {
                if (n.key == kNoKey) continue;
                // One step of a linear congruential generator, taken for each note even when
                // fx.random is 0. The upper 24 bits give r in 0..1, with 1 excluded; the low bits
                // of such a generator repeat quickly and are left out.
                random_state = random_state * 1664525u + 1013904223u;
                const double r = double(random_state >> 8) * (1.0 / 16777216.0);
                const double base = std::max(double(n.velocity) - 1.0, 0.0) / 126.0;
                // The random part moves the result by up to fx.random either way. The clamp below
                // starts at 1, so no note turns into a note-off.
                const double v = std::pow(base, power) * (double(fx.maximum) - double(fx.minimum)) +
                                 double(fx.minimum) + (2.0 * r - 1.0) * double(fx.random);
                n.velocity = static_cast<std::uint8_t>(rounded_within(v, 1, 127));
            }
            return;
        }
        default: return;
    }
}

void note_off(const LiveMidiTarget& target, std::uint8_t key) {
    target.rack->rack_midi(target.track, target.channel, kNoteOffStatus, key, 0);
}

void send_note(const LiveMidiTarget& target, LiveNote note) {
    if (note.velocity > 0) {
        target.rack->rack_note(target.track, target.channel, note.key, note.velocity, 0);
    } else {
        note_off(target, note.key);
    }
}

void remove_held(ArpState& arp, std::uint8_t key) {
    // The count is limited to the array's size before it is used as an index.
    const std::size_t count = std::min<std::uint64_t>(arp.held_count, kLiveHeldNotes);
    for (std::size_t i = 0; i < count; ++i) {
        if (arp.held[i].note != key) continue;
        // Closes the gap by shifting, so the other notes keep the order in which they were held.
        for (std::size_t j = i + 1; j < count; ++j) arp.held[j - 1] = arp.held[j];
        arp.held_count = count - 1;
        return;
    }
}

// Ends the notes that this key's last press produced, as stored in its table row, and empties the
// row. With an arpeggiator they only leave the held list; the note it is sounding is ended by the
// clock part of live_midi_block.
void release_key(LivePlayer& player, std::uint8_t key, bool arpeggiated, const LiveMidiTarget& target) {
    auto& entry = player.note_table[key];
    const auto stored = entry;
    entry.fill(kNoKey);
    for (const std::uint8_t k : stored) {
        if (k == kNoKey) continue;
        if (arpeggiated) {
            remove_held(player.arp, k);
        } else {
            note_off(target, k);
        }
    }
}

}  // namespace

// Splits the chain at the first arpeggiator. Records before it shape the notes that are held,
// records after it shape each step it plays: chord, arpeggiator, scale gives a held chord whose
// steps are fitted to the scale. Later arpeggiators are dropped, and without one all records go
// into `before`.
LivePlayer new_live_midi_player(std::span<const LiveMidiEffect> records, double step_unit_ticks) {
    LivePlayer player;
    player.arpeggiator = LiveMidiEffect{};
    const auto arp = std::find_if(records.begin(), records.end(),
                                  [](const LiveMidiEffect& r) { return r.kind == LiveMidiEffect::kArpeggiator; });
    if (arp == records.end()) {
        player.before.assign(records.begin(), records.end());
    } else {
        player.before.assign(records.begin(), arp);
        player.arpeggiator = *arp;
        for (auto it = arp + 1; it != records.end(); ++it) {
            if (it->kind != LiveMidiEffect::kEmpty && it->kind != LiveMidiEffect::kArpeggiator) player.after.push_back(*it);
        }
    }
    for (auto& entry : player.note_table) entry.fill(kNoKey);
    // NaN means that no step is scheduled yet; live_midi_block picks the first one.
    player.next_step_at = std::numeric_limits<double>::quiet_NaN();
    player.step_unit_ticks = step_unit_ticks;
    return player;
}

LiveNoteList live_midi_note_fx(std::span<const LiveMidiEffect> records, std::uint8_t key, std::uint8_t velocity,
                               std::uint32_t& random_state) {
    LiveNoteList notes{};
    notes[0] = {key, velocity};
    for (const LiveMidiEffect& fx : records) apply_record(fx, notes, random_state);
    return notes;
}

// Works in two stages: the messages update the note table and either sound directly or change the
// held notes, then the arpeggiator plays the steps that fall in this block. It must be called for
// blocks without messages too, or the arpeggiator stands still.
void live_midi_block(LivePlayer& player, std::span<const LiveMidiMessage> messages, std::uint32_t frames,
                     bool transport, double position, double ticks_per_frame, const LiveMidiTarget& target) {
    const bool arpeggiated = player.arpeggiator.kind == LiveMidiEffect::kArpeggiator;
    // Messages over the limit are ignored, releases included.
    messages = messages.first(std::min(messages.size(), kLiveMessagesPerCall));
    for (const LiveMidiMessage& message : messages) {
        const std::uint8_t type = message.status & 0xF0;
        const std::uint8_t key = message.data1 & 0x7F;
        // Data bytes are 7 bits; a device's stray top bit is dropped, as it is from the key.
        const std::uint8_t velocity = message.data2 & 0x7F;
        // A note-on with velocity 0 is a release by MIDI convention.
        const bool on = type == 0x90 && velocity > 0;
        if (!on && type != 0x80 && type != 0x90) continue;
        // Done for a press as well, so that a key pressed twice without a release doesn't lose
        // track of its earlier notes when the row is overwritten.
        release_key(player, key, arpeggiated, target);
        if (!on) continue;
        const LiveNoteList notes = live_midi_note_fx(player.before, key, velocity, player.arp.rng);
        auto& entry = player.note_table[key];
        for (std::size_t i = 0; i < notes.size(); ++i) entry[i] = notes[i].key;
        for (const LiveNote& note : notes) {
            if (note.key == kNoKey) continue;
            if (arpeggiated) {
                const std::size_t count = std::min<std::uint64_t>(player.arp.held_count, kLiveHeldNotes);
                const bool held = std::any_of(player.arp.held.begin(), player.arp.held.begin() + count,
                                              [&](const ArpNote& h) { return h.note == note.key; });
                // A note already held keeps its place and velocity, and a full list takes no more.
                if (!held && count < kLiveHeldNotes) {
                    player.arp.held[count] = {note.key, note.velocity};
                    player.arp.held_count = count + 1;
                }
            } else {
                // Without an arpeggiator new_live_midi_player leaves `after` empty, so the note
                // passes unchanged.
                for (const LiveNote& out : live_midi_note_fx(player.after, note.key, note.velocity, player.arp.rng)) {
                    if (out.key != kNoKey) send_note(target, out);
                }
            }
        }
    }
    if (!arpeggiated) return;

    // While the transport stands still the arpeggiator runs on its own clock, which advances by
    // each block's length.
    double clock = transport ? position : player.idle_clock;
    // The two clocks are unrelated, so a step scheduled on one means nothing on the other.
    if (transport != player.was_running) {
        player.next_step_at = std::numeric_limits<double>::quiet_NaN();
        player.was_running = transport;
    }
    const double block_end = ticks_per_frame * double(frames) + clock;
    if (!transport) player.idle_clock = block_end;

    // With the last key gone the sounding note ends at once, without waiting for its gate, and the
    // pattern begins again from step 0 next time.
    if (player.arp.held_count == 0) {
        if (player.sounding) note_off(target, player.key);
        player.sounding = false;
        player.arp.step = 0;
        player.next_step_at = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const LiveMidiEffect& arp = player.arpeggiator;
    const double u = std::max(arp.step_length * player.step_unit_ticks, 1.0);
    // The very first step plays at once; a pattern already under way waits for the next grid line.
    // With u = 24 and clock = 50, that is 50 in the first case and 72 in the second. The same
    // happens when the schedule lies more than one step behind.
    if (std::isnan(player.next_step_at) || player.next_step_at < clock - u) {
        if (player.sounding || player.arp.step > 0) clock = std::ceil(clock / u) * u;
        player.next_step_at = clock;
    }
    // The next event is the note's end or the next step, whichever comes first.
    double at = player.sounding && player.note_off_at < player.next_step_at ? player.note_off_at : player.next_step_at;
    if (!(at < block_end)) return;
    const double gate = std::max(arp.gate * u, 1.0);
    for (int events = 0; at < block_end && events < kMaxEventsPerCall; ++events) {
        // Only an end that comes before the next step is handled alone. If both fall together, or
        // the gate is longer than a step, the other branch ends the old note before it starts the
        // new one.
        if (player.sounding && player.note_off_at == at && player.next_step_at > at) {
            note_off(target, player.key);
            player.sounding = false;
        } else {
            if (player.sounding) note_off(target, player.key);
            player.sounding = false;
            const ArpNote chosen = arp_step_note(player.arp, arp.mode, arp.octaves);
            const LiveNoteList notes = live_midi_note_fx(player.after, chosen.note, chosen.velocity, player.arp.rng);
            for (const LiveNote& note : notes) {
                if (note.key == kNoKey) continue;
                send_note(target, note);
                player.sounding = true;
                player.key = note.key;
                player.note_off_at = at + gate;
                // One key is remembered as sounding, so only the first note that the later records
                // return is played.
                break;
            }
            ++player.arp.step;
            // The grid line after this step, not at + u, so a step played off the grid at 50 with
            // u = 24 is followed by one at 72.
            player.next_step_at = std::floor(at / u) * u + u;
        }
        at = player.sounding ? std::min(player.note_off_at, player.next_step_at) : player.next_step_at;
    }
}

// Unpacks one setting: kind in the lowest byte, then the value, then the two extra bytes. A kind
// outside kEventPan..kEventController is sent as a program change.
void track_setting_message(RackOps& send, std::uint16_t track, std::uint8_t channel, std::uint32_t setting) {
    const auto kind = static_cast<std::uint8_t>(setting & 0xFF);
    const auto value = static_cast<std::uint8_t>((setting >> 8) & 0xFF);
    const auto extra_low = static_cast<std::uint8_t>((setting >> 16) & 0xFF);
    const auto extra_high = static_cast<std::uint8_t>((setting >> 24) & 0xFF);
    const std::uint8_t event = kind >= kEventPan && kind <= kEventController ? kind : kEventProgram;
    send_timeline_setting(send, track, channel, event, value, extra_low, extra_high);
}

std::uint8_t velocity_scale(std::uint8_t velocity, float gain_db) {
    if (gain_db == 0.0f) return velocity;
    // Single precision throughout, as the mixer's level rule is stated.
    const float scaled = float(velocity) * std::pow(10.0f, gain_db / 40.0f);
    // A NaN gain gives 0, since converting a NaN to an integer is undefined.
    if (!(scaled == scaled)) return 0;
    return static_cast<std::uint8_t>(std::clamp(std::round(scaled), 0.0f, 127.0f));
}

}  // namespace ortle::audio
