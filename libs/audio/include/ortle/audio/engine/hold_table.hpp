#pragma once
// Automation holds: values the user is moving (or lanes switched off) that win over recorded
// automation at once. Desktop threads write the table under its lock; the audio thread reads
// it with `held_value`, which takes no lock, never allocates and never sees a torn value.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace ortle::audio {

// What a hold is for. The kinds cover the engine's index spaces: 64 tab and MIDI track slots,
// 128 audio tracks, 64 buses, the master, and 64 send entries shared by both send kinds.
enum class HoldKind : std::uint8_t {
    TrackSend,   // a send of a tab or MIDI track: index = track, parameter = destination bus
    AudioSend,   // a send of an audio track: index = audio track, parameter = destination bus
    AudioTrack,  // index 0..127, parameter volume or pan
    TabTrack,    // index 0..63 (tab tracks first, then MIDI tracks), parameter volume or pan
    Bus,         // index 0..63, parameter volume or pan
    Master,      // the master volume; index and parameter unused
};

inline constexpr std::uint16_t kHoldVolume = 0;
inline constexpr std::uint16_t kHoldPan = 1;

struct HoldTarget {
    HoldKind kind = HoldKind::Master;
    std::uint32_t index = 0;
    std::uint16_t parameter = 0;
};

// A writer's request: hold this value, switch the automation off, or let go.
enum class HoldMode : std::uint8_t { Value, Off, Release };

// What the audio thread reads: no hold (automation in charge), off (the parameter keeps its
// static value), or a held value in the parameter's unit.
enum class HoldState : std::uint8_t { None, Off, Held };
struct HeldValue {
    HoldState state = HoldState::None;
    float value = 0.0f;
};

class HoldTable {
public:
    static constexpr std::size_t tab_tracks = 64;
    static constexpr std::size_t audio_tracks = 128;
    static constexpr std::size_t buses = 64;
    static constexpr std::size_t send_entries = 64;
    // Slot patterns: two NaNs that no held value can have (a held NaN is stored as −∞).
    static constexpr std::uint32_t no_hold_bits = 0x7FC00000u;
    static constexpr std::uint32_t off_bits = 0x7FC00001u;

    HoldTable();  // every slot without a hold, the count 0
    HoldTable(const HoldTable&) = delete;
    HoldTable& operator=(const HoldTable&) = delete;

private:
    friend HeldValue held_value(const HoldTable& table, HoldTarget target) noexcept;
    friend bool set_automation_hold(HoldTable& table, HoldTarget target, HoldMode mode, float value);
    friend void clear_automation_holds(HoldTable& table);
    friend std::uint32_t hold_count(const HoldTable& table) noexcept;

    std::atomic<std::uint32_t>* slot_of(HoldTarget target) noexcept;
    const std::atomic<std::uint32_t>* slot_of(HoldTarget target) const noexcept;

    std::array<std::atomic<std::uint32_t>, tab_tracks * 2> tab_;
    std::array<std::atomic<std::uint32_t>, audio_tracks * 2> audio_;
    std::array<std::atomic<std::uint32_t>, buses * 2> bus_;
    std::atomic<std::uint32_t> master_;
    // Send entries: key 0 marks a free entry. A key changes only while its entry's generation
    // is odd, so a reader that sees the same even generation before and after has read a key
    // and a value that belong together.
    std::array<std::atomic<std::uint64_t>, send_entries> send_keys_;
    std::array<std::atomic<std::uint32_t>, send_entries> send_values_;
    std::array<std::atomic<std::uint32_t>, send_entries> send_generations_;
    std::atomic<std::uint32_t> count_{0};  // slots and entries that hold something
    std::mutex writers_;
};

// The key of a send hold: ((code + 1) × 2^56) + (index × 2^16) + parameter, with code 0 for a
// track's send and 1 for an audio track's send; 0 for targets of the other kinds.
std::uint64_t hold_key(HoldTarget target) noexcept;

// The hold of a target: None at once when nothing is held anywhere, for a target outside the
// table (an index beyond its kind's range, a parameter other than volume or pan) and for a
// send entry that is being changed while it is read. Audio thread; no lock.
HeldValue held_value(const HoldTable& table, HoldTarget target) noexcept;

// Stores a request under the table's lock (a NaN value is held as −∞). False for a target
// outside the table and for a new send hold when all 64 entries are in use; releasing a send
// hold that does not exist is true and changes nothing.
bool set_automation_hold(HoldTable& table, HoldTarget target, HoldMode mode, float value);

// Releases every hold.
void clear_automation_holds(HoldTable& table);

// The number of slots and send entries that hold something.
std::uint32_t hold_count(const HoldTable& table) noexcept;

}  // namespace ortle::audio
