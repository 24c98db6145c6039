/*
 * Registers the commands that make, open, inspect and save the open document, each as a
 * declaration paired with a handler built from a lambda and its argument sources. The handlers
 * keep no state: they receive the shared Docs (or the App), decode the page's named arguments,
 * call a document function and shape its answer. The View commands pass their result through
 * view_answer. The Plain ones give their own value, and current_document builds view pieces itself
 * because it may also answer null.
 */
#include "commands/document/document_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "dispatch/answer.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/document/demo_song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/files.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::desktop {

namespace {

// Without a data folder there is nowhere to keep the song, so the command refuses; a failure of
// ensure_demo_song is passed on as it is. The answer is text, so a path that isn't valid UTF-8
// comes back altered.
base::Result<std::string> demo_song_path(App& app) {
    const auto folder = app_data_folder(app.environment());
    if (!folder) return base::fail(std::string(kNoDataFolderText));
    ORTLE_TAKE(path, ensure_demo_song(*folder));
    return base::decode_utf8_lossy(path.native());
}

}  // namespace

void register_document_commands(CommandSet& commands) {
    declare(commands, {"demo_song", Sync, Family::OpenDocument, Plain},
            make_handler([](App& app) { return demo_song_path(app); }, app_handle()));
    declare(commands, {"open_song", Sync, Family::OpenDocument, Plain},
            make_handler(
                [](Docs& docs, std::string path) -> base::Result<std::optional<WrittenAs<WrittenSongView>>> {
                    using SongValue = WrittenAs<WrittenSongView>;
                    // open_document below calls the same function without the flag. Here just the
                    // song value is kept and the rest of the view is dropped.
                    ORTLE_TAKE(view, open_document_file(docs, path, true));
                    // The song view's value form (members sorted by key), written when the
                    // document was opened: the view's song member, described as the view's.
                    if (!view.song_value) return std::optional<SongValue>{};
                    // Moved out of the local view, so a long song isn't copied on its way to the
                    // answer.
                    return std::optional<SongValue>{SongValue{std::move(*view.song_value)}};
                },
                state<Docs>("docs"), arg<std::string>("path")));
    declare(commands, {"current_document", Async, Family::OpenDocument, Plain},
            make_handler(
                [](Docs& docs) -> std::optional<AnswerPieces> {
                    // An empty view is an ordinary answer here, not a failure.
                    const std::optional<DocumentView> view = optional_view(docs);
                    if (!view)
                        return std::nullopt; // answers null
                    return view_answer(*view);
                },
                state<Docs>("docs")));
    // The part revisions alone, for a page told of a change by `document-changed` (whose payload
    // does not carry them) that wants to know which parts to read again.
    declare(commands, {"document_parts", Async, Family::OpenDocument, Plain},
            make_handler(
                [](Docs& docs) {
                    return with_open_document(docs, [](OpenDocument& d) { return part_revisions(d); });
                },
                state<Docs>("docs")));
    declare(
        commands, {"document_status", Async, Family::OpenDocument, Plain},
        make_handler([](Docs& docs) { return optional_status(docs); },
                     state<Docs>("docs")));
    declare(commands, {"new_document", Async, Family::OpenDocument, View},
            make_handler(
                [](Docs& docs, std::optional<std::uint32_t> bars, std::optional<std::uint32_t> spaces) {
                    // Left-out arguments travel on as empty optionals; no default is filled in
                    // here.
                    return view_answer(create_new_document(docs, bars, spaces));
                },
                state<Docs>("docs"), opt<std::uint32_t>("bars"), opt<std::uint32_t>("spaces")));
    declare(
        commands, {"open_document", Async, Family::OpenDocument, View},
        make_handler([](Docs& docs, std::string path) { return view_answer(open_document_file(docs, path)); },
                     state<Docs>("docs"), arg<std::string>("path")));
    declare(commands, {"project_settings", Async, Family::OpenDocument, Plain},
            make_handler(
                [](Docs& docs) { return project_settings(docs); },
                state<Docs>("docs")));
    // The path is optional and an absent one is handed on as such, so save_document decides what
    // it means.
    declare(commands, {"save", Async, Family::OpenDocument, Plain},
            make_handler(
                [](Docs& docs, std::optional<std::string> path) { return save_document(docs, std::move(path)); },
                state<Docs>("docs"), opt<std::string>("path")));
    // The answer is Plain, so the mark WritesProject is what tells the dispatch that this command
    // changes the project.
    declare(commands, {"set_view_state", Async, Family::OpenDocument, Plain, WritesProject},
            make_handler([](Docs& docs, json::Value view) { return set_view_state(docs, std::move(view)); },
                         state<Docs>("docs"), arg<json::Value>("view")));
}

}  // namespace ortle::desktop
