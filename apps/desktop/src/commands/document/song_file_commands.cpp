/*
 * Registers the commands that bring song files in and write them out. Four imports share one
 * handler shape through add_import and differ in name and format alone, while pasted text has its
 * own. Imports answer the view of the resulting document; exports are Plain and give back what the
 * export function returns. The work itself is done by the document functions called on the shared
 * Docs state.
 */
#include "commands/document/song_file_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "dispatch/answer.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/song_files.hpp"

namespace ortle::desktop {

namespace {

// The format is captured by value because the handler runs long after this call has returned.
void add_import(CommandSet& commands, Declaration declaration, core::ImportFormat format) {
    declare(
        commands, declaration,
        make_handler([format](Docs& docs,
                              std::string path) { return view_answer(import_song_file(docs, format, path)); },
                     state<Docs>("docs"), arg<std::string>("path")));
}

}  // namespace

void register_song_file_commands(CommandSet& commands) {
    add_import(commands, {"import_midi", Async, Family::OpenDocument, View}, core::ImportFormat::Midi);
    add_import(commands, {"import_musicxml", Async, Family::OpenDocument, View},
               core::ImportFormat::MusicXml);
    add_import(commands, {"import_guitar_pro", Async, Family::OpenDocument, View},
               core::ImportFormat::GuitarPro);
    add_import(commands, {"import_text_file", Async, Family::OpenDocument, View},
               core::ImportFormat::TextTab);
    // Pasted text has no path or format to pass on, so add_import doesn't fit it.
    declare(
        commands, {"import_text_paste", Async, Family::OpenDocument, View},
        make_handler([](Docs& docs, std::string text) { return view_answer(import_text_paste(docs, text)); },
                     state<Docs>("docs"), arg<std::string>("text")));

    // The options arrive as one record under a single argument, unlike export_midi, whose choices
    // are separate optional arguments.
    declare(commands, {"export_text", Async, Family::OpenDocument, Plain},
            make_handler(
                [](Docs& docs, std::string path, project::TextExportChoice options) {
                    return export_text_file(docs, path, options);
                },
                state<Docs>("docs"), arg<std::string>("path"), arg<project::TextExportChoice>("options")));
    declare(commands, {"export_midi", Async, Family::OpenDocument, Plain},
            make_handler(
                [](Docs& docs, std::string path, std::optional<bool> ignore_repeats,
                   std::optional<std::vector<std::uint64_t>> tracks, std::optional<bool> include_muted,
                   std::optional<bool> include_banks) {
                    // Each left-out flag gets its default here: a call with the path alone gives
                    // ignore_repeats false, include_muted true and include_banks false. The track
                    // list stays optional, so no list remains distinct from an empty one.
                    project::MidiExportChoice choice;
                    choice.ignore_repeats = ignore_repeats.value_or(false);
                    choice.tracks = std::move(tracks);
                    choice.include_muted = include_muted.value_or(true);
                    choice.include_banks = include_banks.value_or(false);
                    return export_midi_file(docs, path, choice);
                },
                state<Docs>("docs"), arg<std::string>("path"), opt<bool>("ignoreRepeats"),
                opt<std::vector<std::uint64_t>>("tracks"), opt<bool>("includeMuted"),
                opt<bool>("includeBanks")));
    declare(commands, {"export_musicxml", Async, Family::OpenDocument, Plain},
            make_handler([](Docs& docs, std::string path) { return export_musicxml_file(docs, path); },
                         state<Docs>("docs"), arg<std::string>("path")));
}

}  // namespace ortle::desktop
