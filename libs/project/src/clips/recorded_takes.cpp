#include "ortle/project/clips/recorded_takes.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_copy.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/project/automation/lane_writes.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/upkeep/ids.hpp"

namespace ortle::project {

namespace {

constexpr double kShortestComp = 0.001;
constexpr double kOverlapTolerance = 1e-9;
constexpr double kLongestCutFade = 0.005;
constexpr double kShortestPunch = 0.01;
// The shortest piece of a cut clip that stays: long enough for a whole cut fade at each end, so
// its fades are never squeezed into a few samples that play as a tick. Within a billionth the
// length counts as whole (the edges are sums of seconds).
constexpr double kShortestPiece = 2 * kLongestCutFade * (1.0 - 1e-9);

void sort_clips(AudioTrack& track) {
    std::stable_sort(track.clips.begin(), track.clips.end(), [](const AudioClip& a, const AudioClip& b) {
        return std::strong_order(a.start, b.start) < 0;
    });
}

bool name_in_use(const std::filesystem::path& path) {
    std::error_code ec;
    (void)std::filesystem::symlink_status(path, ec);
    return !ec;  // free only when the query fails
}

}  // namespace

std::string utc_timestamp(std::optional<std::int64_t> unix_seconds) {
    std::int64_t seconds = unix_seconds.value_or(std::chrono::duration_cast<std::chrono::seconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count());
    if (seconds < 0) seconds = 0;
    const std::chrono::sys_days day{std::chrono::days{seconds / 86400}};
    const std::chrono::year_month_day date{day};
    const std::int64_t rest = seconds % 86400;
    return base::fill("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), rest / 3600,
                      rest / 60 % 60, rest % 60);
}

namespace {

// Letters and digits of any script and the characters of `kept` stay; every other character,
// and every byte that is no UTF-8, becomes "_".
std::string safe_name_keeping(std::string_view name, std::u32string_view kept) {
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const auto decoded = base::decode_utf8_at(name, at);
        if (!decoded) {
            out += '_';
            ++at;
            continue;
        }
        const char32_t c = decoded->scalar;
        const bool keep = kept.find(c) != std::u32string_view::npos || u_isalpha(static_cast<UChar32>(c)) ||
                          u_isdigit(static_cast<UChar32>(c));
        if (keep) base::append_utf8(out, c);
        else out += '_';
        at += decoded->length;
    }
    return out;
}

}  // namespace

std::string file_safe_name(std::string_view name) { return safe_name_keeping(name, U"- "); }

std::string free_sample_name(const std::filesystem::path& folder, const std::filesystem::path& source) {
    const std::string stem =
        source.has_filename() ? base::decode_utf8_lossy(source.filename().stem().native()) : std::string("sample");
    const std::string clean = safe_name_keeping(stem, U" ()-_");
    std::string name = "Sample - " + clean + ".wav";
    for (std::uint64_t k = 2; name_in_use(folder / name); ++k) name = "Sample - " + clean + " " + std::to_string(k) + ".wav";
    return name;
}

base::Result<void> check_track_clips(const AudioTrack& track) {
    Arrangement alone;
    alone.audio_tracks = {track};
    const auto problems = check_clips(alone);
    if (problems.empty()) return {};
    std::string text;
    for (const auto& p : problems) text += (text.empty() ? "" : " ") + p;
    return base::fail(std::move(text));
}

base::Result<void> comp_range_op(Arrangement& arrangement, const std::string& track_id, const std::string& take_id,
                                 double from, double to) {
    std::vector<std::string> ids = audio_clip_ids(arrangement.audio_tracks);
    AudioTrack* track = find_audio_track(arrangement, track_id);
    if (!track) return base::fail(no_audio_track(track_id));
    AudioTrack copy = *track;
    const auto take = std::find_if(copy.takes.begin(), copy.takes.end(), [&](const Take& t) { return t.id == take_id; });
    if (take == copy.takes.end()) return base::fail("No take " + take_id + ".");
    const double t = std::max(from, take->start);
    const double u = std::min(to, take->start + take->length);
    if (!(u - t >= kShortestComp)) return base::fail("That range is outside the take.");

    // A piece left of a cut clip too short to carry a whole cut fade at each end would play as a
    // tick: it goes, leaving a gap shorter than two fades at the clip's own edge.
    std::vector<AudioClip> clips;
    for (const AudioClip& clip : copy.clips) {
        const double s0 = clip.start;
        const double s1 = clip.start + clip.length;
        if (!(s0 < u - kOverlapTolerance && s1 > t + kOverlapTolerance)) {
            clips.push_back(clip);
            continue;
        }
        bool left = false;
        if (t - s0 >= kShortestPiece) {
            AudioClip piece = clip;
            piece.length = t - s0;
            if (clip.reversed) piece.offset = clip.offset + clip.length - (t - s0);
            const double h = (t - s0) / 2;
            piece.fade_in = std::min(clip.fade_in, h);
            piece.fade_out = std::min(h, kLongestCutFade);
            clips.push_back(std::move(piece));
            left = true;
        }
        if (s1 - u >= kShortestPiece) {
            AudioClip piece = clip;
            piece.id = left ? next_audio_clip_id(ids) : clip.id;
            piece.start = u;
            piece.length = s1 - u;
            piece.offset = clip.reversed ? clip.offset : clip.offset + (u - s0);
            const double h = (s1 - u) / 2;
            piece.fade_in = std::min(h, kLongestCutFade);
            piece.fade_out = std::min(clip.fade_out, h);
            clips.push_back(std::move(piece));
        }
    }
    AudioClip comp;
    comp.id = next_audio_clip_id(ids);
    comp.take = take->id;
    comp.start = t;
    comp.offset = t - take->start;
    comp.length = u - t;
    comp.fade_in = comp.fade_out = std::min((u - t) / 2, kLongestCutFade);
    clips.push_back(std::move(comp));
    copy.clips = std::move(clips);
    sort_clips(copy);
    ORTLE_TRY(check_track_clips(copy));
    *track = std::move(copy);
    return {};
}

base::Result<std::string> add_take(Arrangement& arrangement, const std::string& track_id, std::string file,
                                   double start, double length, std::uint32_t sample_rate, std::uint16_t channels,
                                   TakeSource source, std::optional<TimeRange> range) {
    std::vector<std::string> take_ids;
    for (const auto& t : arrangement.audio_tracks)
        for (const auto& take : t.takes) take_ids.push_back(take.id);
    AudioTrack* track = find_audio_track(arrangement, track_id);
    if (!track) return base::fail(no_audio_track(track_id));
    Take take;
    take.id = next_free_id(take_ids, "take-");
    take.file = std::move(file);
    take.start = start > 0.0 ? start : 0.0;  // NaN compares false and gives 0
    // On the take's own sample grid: a start a fraction of a sample off a grid point (the clock
    // fit places takes microseconds after 0) is put on it, so the comp below leaves no sliver.
    if (sample_rate > 0 && std::isfinite(take.start)) {
        const double rate = static_cast<double>(sample_rate);
        take.start = std::round(take.start * rate) / rate;
    }
    take.length = length;
    take.sample_rate = sample_rate;
    take.channels = channels == 0 ? 1 : channels;
    take.source = std::move(source);
    take.created = utc_timestamp();
    const TimeRange over = range.value_or(TimeRange{take.start, take.start + length});
    const std::string id = take.id;
    const Arrangement before = arrangement;
    track->takes.push_back(std::move(take));
    if (auto comped = comp_range_op(arrangement, track_id, id, over.first, over.second); !comped) {
        arrangement = before;
        return base::fail(std::move(comped).error());
    }
    return id;
}

base::Result<bool> place_recorded_take(Arrangement& arrangement, const std::string& track_id,
                                       const std::filesystem::path& recording, std::uint64_t frames,
                                       std::uint32_t sample_rate, double start,
                                       const std::filesystem::path& media_folder, std::optional<TimeRange> punch) {
    if (frames == 0) return base::fail("Nothing was recorded.");
    const double length = static_cast<double>(frames) / static_cast<double>(sample_rate);
    std::optional<TimeRange> range;
    if (punch) {
        const double from = std::max(punch->first, start);
        const double to = std::min(punch->second, start + length);
        if (!(to - from >= kShortestPunch)) return false;
        range = TimeRange{from, to};
    }
    std::error_code ec;
    std::filesystem::create_directories(media_folder, ec);
    if (ec) return base::fail("Could not create " + media_folder.string() + ": " + base::os_error_text(ec.value()));
    const AudioTrack* track = find_audio_track(arrangement, track_id);
    if (!track) return base::fail(no_audio_track(track_id));

    std::size_t takes = 0;
    for (const auto& t : arrangement.audio_tracks) takes += t.takes.size();
    const std::string number = base::fill("{:03}", takes + 1);
    const std::string safe = file_safe_name(track->name);
    std::string name = number + " " + safe + ".wav";
    for (std::uint64_t k = 2; name_in_use(media_folder / name); ++k)
        name = number + " " + safe + " (" + std::to_string(k) + ").wav";
    const std::filesystem::path target = media_folder / name;
    if (auto moved = move_file(recording, target); !moved) return base::fail("Could not write " + name + ": " + moved.error());
    auto added = add_take(arrangement, track_id, name, start, length, sample_rate, 1, RecordedTake{}, range);
    if (!added) {
        // The take is not in the arrangement, so its file goes back where it came from.
        (void)move_file(target, recording);
        return base::fail(std::move(added).error());
    }
    return true;
}

base::Result<void> move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (!ec) return {};
    // Another file system: a copy piece by piece through a temporary file (a full disk leaves no
    // partial file and reads as such), then the original goes.
    if (auto copied = base::copy_file_safely(from, to, false); !copied) return base::fail(copied.error().text);
    std::error_code remove_error;
    std::filesystem::remove(from, remove_error);
    if (remove_error) {
        std::error_code ignored;
        if (std::filesystem::exists(from, ignored)) std::filesystem::remove(to, ignored);
        return base::fail(base::os_error_text(remove_error.value()));
    }
    return {};
}

}  // namespace ortle::project
