// Any bytes read as a song timeline (tempo map and play order), an arrangement with slot clips in
// its session and clips on its tracks, and a list of recorded launches, then written with
// write_launches_to_arrangement: the run ends (the pass cap bounds it whatever the lengths say),
// every launch with a track is logged, every track keeps its clips in start order, and no clip id
// is given twice.
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "ortle/audio/timeline/song_clock.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/project/session/launch_writer.hpp"
#include "ortle/project/session/session.hpp"

namespace {

namespace audio = ortle::audio;
namespace project = ortle::project;
using ortle::fuzz::check;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Hands out the input front to back, one cursor for every builder below, so the order of calls
// decides what each byte means: adding, dropping or moving a read changes the song that a saved
// input produces. Reading past the end gives zeros instead of failing, which lets the builders run
// to completion on an empty input.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool left() const { return at < size; }
    std::uint8_t u8() { return at < size ? data[at++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    // A number from a small table of awkward values, or a scaled one.
    double number(double scale) {
        // An exhausted input reads as pick 0, so each number asked for after the last byte is NaN.
        // Picks from 6 up take two more bytes: pick 9 with a 16-bit value of 160 and scale 4 gives
        // 160 * 4 / 16 = 40, plus 1e-10 to put it just off the round value.
        const std::uint8_t pick = u8();
        switch (pick) {
            case 0: return kNaN;
            case 1: return kInf;
            case 2: return -kInf;
            case 3: return -1;
            case 4: return 0;
            case 5: return 1e-12;
            default: return static_cast<double>(u16()) * scale / 16.0 + (pick & 7) * 1e-10;
        }
    }
};

// The launches pick from these seven names, so the modulus in the entry point must follow the
// length of this table. "t-1" can have slots but is neither an audio nor a MIDI track of the
// arrangement, and the empty name makes a launch without a track.
const char* const kTracks[] = {"a-1", "a-2", "m-1", "m-2", "t-1", "a-10", ""};

audio::Timeline timeline_of(Bytes& in) {
    audio::Timeline t;
    t.render.ticks_per_quarter = 960;
    t.tempo_map = {{0, 120, 0}};
    const int tempi = in.u8() % 4;
    std::uint64_t tick = 0;
    for (int i = 0; i < tempi; ++i) {
        const audio::TempoSegment& last = t.tempo_map.back();
        // The added 1 keeps ticks strictly rising even when the 16-bit value is 0, so no two tempo
        // segments share a tick.
        const std::uint64_t next = tick + 1 + in.u16();
        const double bpm = 20 + in.u8() * 2;
        // The start in seconds follows from the segment before, so ticks and seconds agree across
        // the map: from tick 0 at 120 bpm to tick 1920 is 2 quarters, or 1 second. It is worked
        // out before the push_back, which may move the vector's storage and leave `last` dangling.
        const double seconds = last.seconds + static_cast<double>(next - last.tick) / 960.0 * 60.0 / last.bpm;
        t.tempo_map.push_back({next, bpm, seconds});
        tick = next;
    }
    const int segments = 1 + in.u8() % 4;
    std::uint64_t played = 0;
    for (int i = 0; i < segments; ++i) {
        const std::uint64_t from = static_cast<std::uint64_t>(in.u16()) * 4;
        // A segment is at least one tick long, so none is empty, but one may overlap an earlier
        // one or jump back like a repeat. `played` adds up the lengths before it: segments 0 to
        // 961 and 400 to 801 start at played ticks 0 and 961, and the render length is 1362.
        const std::uint64_t to = from + 1 + static_cast<std::uint64_t>(in.u16()) * 4;
        t.render.play_order.push_back({from, to, played});
        played += to - from;
    }
    t.render.length = played;
    return t;
}

project::SlotContent content_of(Bytes& in) {
    switch (in.u8() % 3) {
        // Tracks are given "take-1" alone, so "take-9" is audio content whose take no track holds.
        case 0: return project::AudioContent{in.u8() % 3 == 0 ? "take-9" : "take-1", in.number(1.0), -1.0f, {}};
        case 1: {
            project::MidiContent m;
            const int n = in.u8() % 5;
            for (int i = 0; i < n; ++i) m.notes.push_back({in.number(0.25), in.number(0.25), 60, 100});
            if (in.u8() % 2) m.cc.push_back({in.number(0.25), 7, 90});
            return m;
        }
        default: return project::TabContent{0, 16};
    }
}

project::Arrangement arrangement_of(Bytes& in) {
    project::Arrangement a;
    std::uint64_t audio_id = 0, midi_id = 0;
    for (const char* id : {"a-1", "a-2", "a-10"}) {
        project::AudioTrack t;
        t.id = id;
        project::Take take;
        take.id = "take-1";
        take.length = in.number(4.0);
        t.takes = {take};
        double start = 0;
        const int clips = in.u8() % 4;
        for (int i = 0; i < clips; ++i) {
            project::AudioClip c;
            // The factor of 1 to 3 makes repeated ids possible although the counter rises: counter
            // 2 times 3 and counter 6 times 1 both give "clip-6". The pass further down separates
            // them.
            c.id = "clip-" + std::to_string(++audio_id * (in.u8() % 3 + 1));
            c.take = "take-1";
            // Steps are zero or more, so the clips enter the writer already in start order, ties
            // included. The order check after the run relies on this, which is why starts do not
            // come from number(), where NaN and -1 occur.
            start += static_cast<double>(in.u8()) / 8.0;
            c.start = start;
            c.length = in.number(0.5);
            c.offset = in.number(0.5);
            c.fade_in = in.number(0.5);
            c.fade_out = in.number(0.5);
            c.reversed = in.u8() % 2 != 0;
            t.clips.push_back(c);
        }
        a.audio_tracks.push_back(t);
    }
    for (const char* id : {"m-1", "m-2"}) {
        project::MidiTrack t;
        t.id = id;
        double start = 0;
        const int clips = in.u8() % 4;
        for (int i = 0; i < clips; ++i) {
            project::MidiClip c;
            c.id = "mc-" + std::to_string(++midi_id * (in.u8() % 3 + 1));
            start += static_cast<double>(in.u8());
            c.start = start;
            c.length = in.number(2.0);
            const int notes = in.u8() % 4;
            for (int k = 0; k < notes; ++k) c.notes.push_back({in.number(1.0), in.number(1.0), 62, 90});
            t.clips.push_back(c);
        }
        a.midi_tracks.push_back(t);
    }
    // Ids of one series made unique: a repeated number would stand for a corrupt file, which the
    // project's id repair handles before any edit.
    std::set<std::string> seen;
    // One counter serves both series, so a suffix is used once: a second "clip-6" becomes
    // "clip-6-1". Generated ids have a single dash, so a renamed id cannot meet one of them and
    // need not be added to `seen`.
    std::size_t renamed = 0;
    for (auto& t : a.audio_tracks)
        for (auto& c : t.clips)
            if (!seen.insert(c.id).second) c.id += "-" + std::to_string(++renamed);
    for (auto& t : a.midi_tracks)
        for (auto& c : t.clips)
            if (!seen.insert(c.id).second) c.id += "-" + std::to_string(++renamed);
    for (const char* track : {"a-1", "a-2", "m-1", "m-2", "t-1", "a-10"}) {
        // Rows run from 0 without gaps and stop at 1, while launches ask for rows 0 to 2, so some
        // launches name a row that was given no clip.
        const int slots = in.u8() % 3;
        for (int r = 0; r < slots; ++r) {
            project::SlotClip s;
            s.row = static_cast<std::uint32_t>(r);
            s.length = in.number(0.25);
            s.looping = in.u8() % 4 != 0;
            const std::uint8_t count = in.u8();
            if (count % 3 == 0) s.practice.loop_count = count % 10;
            s.content = content_of(in);
            project::find_track_slots(a.session, track).clips.push_back(std::move(s));
        }
    }
    return a;
}

// Equal starts pass, and so do lists of no or one clip. NaN has a test of its own because every
// `<` comparison with it is false and would let it through.
template <class Clip>
bool sorted_by_start(const std::vector<Clip>& clips) {
    for (std::size_t i = 1; i < clips.size(); ++i)
        if (std::isnan(clips[i].start) || clips[i].start < clips[i - 1].start) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    const audio::Timeline timeline = timeline_of(in);
    project::Arrangement a = arrangement_of(in);
    const double end = in.number(4.0);
    std::vector<project::LaunchEvent> events;
    std::size_t with_track = 0;
    while (in.left() && events.size() < 8) {
        project::LaunchEvent e;
        e.track = kTracks[in.u8() % 7];
        const std::uint8_t row = in.u8();
        // Row bytes of 200 and above leave the event's row as constructed; 7, for example, gives
        // row 1.
        if (row < 200) e.row = row % 3;
        // Times are drawn independently for each launch, so they may be out of order, equal,
        // negative or NaN.
        e.ticks = in.number(4.0);
        e.seconds = in.u8() % 2 ? kNaN : in.number(0.01);
        if (!e.track.empty()) ++with_track;
        events.push_back(std::move(e));
    }

    project::write_launches_to_arrangement(a, events, end, audio::TimelineClock(timeline));

    // Exact equality catches a lost launch as well as one logged twice: tracks "a-1", "" and "t-1"
    // must leave two entries.
    check(a.session.launch_log.size() == with_track);
    // The sets span all tracks of a kind, so an id repeated on two different tracks fails too.
    // Audio and MIDI ids are compared only within their own kind.
    std::set<std::string> audio_ids, midi_ids;
    for (const auto& t : a.audio_tracks) {
        check(sorted_by_start(t.clips));
        for (const auto& c : t.clips) check(audio_ids.insert(c.id).second);
    }
    for (const auto& t : a.midi_tracks) {
        check(sorted_by_start(t.clips));
        for (const auto& c : t.clips) check(midi_ids.insert(c.id).second);
    }
    return 0;
}
