#include "commands/edit/edit_commands.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/document_names.hpp"
#include "dispatch/answer.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/base/format.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/editjson/to_core.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/install.hpp"
#include "ortle/project/clips/time_edit.hpp"

namespace ortle::desktop {

namespace {

namespace ej = core::editjson;

constexpr std::string_view kClipboardEmpty = "The clipboard is empty.";
constexpr std::string_view kNoStretch = "Choose a stretch of time first.";

bool is_stretch(const TimeStretch& s) {
    const bool finite = std::isfinite(s.at) && std::isfinite(s.length) && std::isfinite(s.at_seconds) && std::isfinite(s.seconds);
    return finite && s.at >= 0 && s.at_seconds >= 0 && s.seconds >= 0 && s.length > 0;
}

// Applies clearing or pasting edits as one step of their own and answers as every clipboard
// command does.
base::Result<DocumentView> apply_and_reply(OpenDocument& d, DocumentEngine& engine, const std::vector<core::Edit>& edits) {
    const std::uint64_t change_before = d.change;
    const base::Result<bool> applied = apply_edits(d, edits, false);
    return edit_reply(d, engine, change_before, applied);
}

std::string fit_sentence(std::size_t clips, std::size_t tracks, std::uint64_t track) {
    const std::uint64_t fitting = track < tracks ? tracks - track : 0;
    return base::fill("The clipboard holds {} tracks but only {} fit from track {}; paste on an earlier track.", clips,
                      fitting, track + 1);
}

}  // namespace

base::Result<DocumentView> edit_time(Docs& docs, std::vector<ej::EditJson> ops, const TimeStretch& stretch) {
    if (!is_stretch(stretch)) return base::fail(std::string(kNoStretch));
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        auto edits = convert_edit_json(std::move(ops), d.song());
        if (!edits) return base::fail(std::move(edits).error());
        project::Arrangement shifted = d.project.arrangement;
        project::shift_clips_for_time_edit(
            shifted, project::TimeEdit{stretch.at, stretch.length, stretch.at_seconds, stretch.seconds, stretch.remove});
        const std::uint64_t change_before = d.change;
        if (auto applied = apply_edits_with_arrangement(d, *edits, std::move(shifted)); !applied) {
            if (d.change != change_before) sync_song_to_engine(d, docs.engine());
            return base::fail(applied.error());
        }
        return push_song_to_engine(d, docs.engine());
    });
}

base::Result<DocumentView> copy_tracks(Docs& docs, const std::vector<std::uint64_t>& tracks, std::uint64_t from,
                                       std::uint64_t to, bool cut) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        auto clips = core::copy_clip(d.session, tracks, from, to);
        if (!clips) return base::fail(std::move(clips).error());
        d.clipboard = std::move(*clips);
        if (!cut) return document_view(d, docs.engine().catalogue());
        std::vector<core::Edit> edits;
        for (const std::uint64_t t : tracks)
            for (core::Edit& e : ej::clear_range_edits(t, d.song().tracks[t], from, to, false)) edits.push_back(std::move(e));
        return apply_and_reply(d, docs.engine(), edits);
    });
}

base::Result<DocumentView> paste_tracks(Docs& docs, std::uint64_t track, std::uint64_t at) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        if (d.clipboard.empty()) return base::fail(std::string(kClipboardEmpty));
        return apply_and_reply(d, docs.engine(), {core::Edit::Paste{track, at, d.clipboard}});
    });
}

base::Result<DocumentView> copy_plain(Docs& docs, const std::vector<std::uint64_t>& tracks, double from, double to,
                                      bool cut) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        const core::Song& song = d.song();
        std::vector<core::Clip> clips;
        std::vector<core::Edit> edits;
        for (const std::uint64_t t : tracks) {
            auto found = core::track_for_edit(song.tracks, t);
            if (!found) return base::fail(std::move(found).error());
            const core::SongTrack& track = **found;
            const std::uint64_t s = ej::plain_space_index(track, from);
            const std::uint64_t e = ej::plain_space_index(track, to);
            auto clip = core::copy_track_clip(song, t, s, e);
            if (!clip) return base::fail(std::move(clip).error());
            clips.push_back(std::move(*clip));
            for (core::Edit& edit : ej::clear_range_edits(t, track, s, e, false)) edits.push_back(std::move(edit));
        }
        d.clipboard = std::move(clips);
        if (!cut) return document_view(d, docs.engine().catalogue());
        return apply_and_reply(d, docs.engine(), edits);
    });
}

base::Result<DocumentView> paste_plain(Docs& docs, std::uint64_t track, double at) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        const std::size_t n = d.clipboard.size();
        if (n == 0) return base::fail(std::string(kClipboardEmpty));
        const std::size_t count = d.song().tracks.size();
        if (track >= count || n > count - track) return base::fail(fit_sentence(n, count, track));
        std::vector<core::Edit> edits;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint64_t t = track + k;
            const std::uint64_t s = ej::plain_space_index(d.song().tracks[t], at);
            edits.push_back(core::Edit::Paste{t, s, {d.clipboard[k]}});
        }
        return apply_and_reply(d, docs.engine(), edits);
    });
}

void register_edit_commands(CommandSet& commands) {
    using Ops = std::vector<ej::EditJson>;
    using OpsCodec = json::ListAtMost<ej::max_list_items>;
    using Tracks = std::vector<std::uint64_t>;
    using TracksCodec = json::ListAtMost<ej::max_list_items, json::Usize>;
    declare(commands, {"edit", Async, Family::SongEditing, View},
            make_handler(
                [](Docs& docs, Ops edits, std::optional<bool> merge) {
                    return view_answer(apply_edit_json(docs, std::move(edits), {.merge = merge.value_or(false)}));
                },
                state<Docs>("docs"), arg<Ops, OpsCodec>("edits"), opt<bool>("merge")));
    declare(commands, {"edit_time", Async, Family::SongEditing, View},
            make_handler(
                [](Docs& docs, Ops edits, double at, double length, double at_seconds, double seconds,
                   bool remove) {
                    return view_answer(edit_time(docs, std::move(edits),
                                                 TimeStretch{at, length, at_seconds, seconds, remove}));
                },
                state<Docs>("docs"), arg<Ops, OpsCodec>("edits"), arg<double>("at"), arg<double>("length"),
                arg<double>("atSeconds"), arg<double>("seconds"), arg<bool>("delete")));
    declare(commands, {"copy", Async, Family::SongEditing, View},
            make_handler([](Docs& docs, Tracks tracks, std::uint64_t from, std::uint64_t to,
                            bool cut) { return view_answer(copy_tracks(docs, tracks, from, to, cut)); },
                         state<Docs>("docs"), arg<Tracks, TracksCodec>("tracks"),
                         arg<std::uint64_t, json::Usize>("from"), arg<std::uint64_t, json::Usize>("to"),
                         arg<bool>("cut")));
    declare(commands, {"paste", Async, Family::SongEditing, View},
            make_handler([](Docs& docs, std::uint64_t track,
                            std::uint64_t at) { return view_answer(paste_tracks(docs, track, at)); },
                         state<Docs>("docs"), arg<std::uint64_t, json::Usize>("track"),
                         arg<std::uint64_t, json::Usize>("at")));
    declare(commands, {"copy_plain", Async, Family::SongEditing, View},
            make_handler([](Docs& docs, Tracks tracks, double from, double to,
                            bool cut) { return view_answer(copy_plain(docs, tracks, from, to, cut)); },
                         state<Docs>("docs"), arg<Tracks, TracksCodec>("tracks"), arg<double>("from"),
                         arg<double>("to"), arg<bool>("cut")));
    declare(commands, {"paste_plain", Async, Family::SongEditing, View},
            make_handler([](Docs& docs, std::uint64_t track,
                            double at) { return view_answer(paste_plain(docs, track, at)); },
                         state<Docs>("docs"), arg<std::uint64_t, json::Usize>("track"), arg<double>("at")));
}

}  // namespace ortle::desktop
