/*
 * Registers the commands that edit tablature and use the document's own clipboard. Each handler
 * decodes its arguments, calls one document function on the shared Docs state and answers the
 * resulting view. The lists of edits and of tracks are decoded with a codec capped at
 * max_list_items, so an overlong list is stopped at the arguments and doesn't reach the document.
 */
#include "commands/edit/edit_commands.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "dispatch/answer.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/clipboard.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/edit_time.hpp"

namespace ortle::desktop {

void register_edit_commands(CommandSet& commands) {
    namespace ej = core::editjson;
    using Ops = std::vector<ej::EditJson>;
    using OpsCodec = json::ListAtMost<ej::max_list_items>;
    using Tracks = std::vector<std::uint64_t>;
    using TracksCodec = json::ListAtMost<ej::max_list_items, json::Usize>;
    // The answer goes before the push of the changed song, which the dispatch sends right after.
    declare(commands, {"edit", Async, Family::SongEditing, View, Writes::Nothing, true},
            make_handler(
                [](Docs& docs, Ops edits, std::optional<bool> merge) {
                    // push_after goes with the trailing true of the declaration: apply_edit_json
                    // leaves the push to the dispatch, so the two have to be changed together. A
                    // left-out merge counts as false.
                    return view_answer(
                        apply_edit_json(docs, std::move(edits), {.merge = merge.value_or(false), .push_after = true}));
                },
                state<Docs>("docs"), arg<Ops, OpsCodec>("edits"), opt<bool>("merge")));
    declare(commands, {"edit_time", Async, Family::SongEditing, View},
            make_handler(
                [](Docs& docs, Ops edits, double at, double length, double at_seconds, double seconds,
                   bool remove) {
                    // The stretch is filled by position, and its first four values are all
                    // doubles, so the compiler won't notice two of them swapped. The page's name
                    // for the last argument is delete, a C++ keyword, hence remove here.
                    return view_answer(edit_time(docs, std::move(edits),
                                                 TimeStretch{at, length, at_seconds, seconds, remove}));
                },
                state<Docs>("docs"), arg<Ops, OpsCodec>("edits"), arg<double>("at"), arg<double>("length"),
                arg<double>("atSeconds"), arg<double>("seconds"), arg<bool>("delete")));
    // From and to are whole space indexes, decoded as Usize like the track indexes in the list.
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
    // The same shape as copy, but from and to are doubles, so a range may begin or end within a
    // space.
    declare(commands, {"copy_plain", Async, Family::SongEditing, View},
            make_handler([](Docs& docs, Tracks tracks, double from, double to,
                            bool cut) { return view_answer(copy_plain(docs, tracks, from, to, cut)); },
                         state<Docs>("docs"), arg<Tracks, TracksCodec>("tracks"), arg<double>("from"),
                         arg<double>("to"), arg<bool>("cut")));
    // The track is still a whole index; the position alone is fractional.
    declare(commands, {"paste_plain", Async, Family::SongEditing, View},
            make_handler([](Docs& docs, std::uint64_t track,
                            double at) { return view_answer(paste_plain(docs, track, at)); },
                         state<Docs>("docs"), arg<std::uint64_t, json::Usize>("track"), arg<double>("at")));
}

}  // namespace ortle::desktop
