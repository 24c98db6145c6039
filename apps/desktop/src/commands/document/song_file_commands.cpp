#include "commands/document/song_file_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "answers/answer.hpp"
#include "commands/view_answer.hpp"
#include "document/docs.hpp"
#include "document/song_files.hpp"

namespace ortle::desktop {

namespace {

void add_import(CommandSet& commands, std::string_view name, core::ImportFormat format) {
    must_add(commands, name,
             make_handler(
                 [format](Docs& docs, std::string path) { return view_answer(import_song_file(docs, format, path)); },
                 state<Docs>("docs"), arg<std::string>("path")));
}

}  // namespace

void register_song_file_commands(CommandSet& commands) {
    add_import(commands, "import_midi", core::ImportFormat::Midi);
    add_import(commands, "import_musicxml", core::ImportFormat::MusicXml);
    add_import(commands, "import_guitar_pro", core::ImportFormat::GuitarPro);
    add_import(commands, "import_text_file", core::ImportFormat::TextTab);
    must_add(commands, "import_text_paste",
             make_handler([](Docs& docs, std::string text) { return view_answer(import_text_paste(docs, text)); },
                          state<Docs>("docs"), arg<std::string>("text")));

    must_add(commands, "export_text",
             make_handler([](Docs& docs, std::string path,
                             project::TextExportChoice options) { return export_text_file(docs, path, options); },
                          state<Docs>("docs"), arg<std::string>("path"), arg<project::TextExportChoice>("options")));
    must_add(commands, "export_midi",
             make_handler(
                 [](Docs& docs, std::string path, std::optional<bool> ignore_repeats,
                    std::optional<std::vector<std::uint64_t>> tracks, std::optional<bool> include_muted,
                    std::optional<bool> include_banks) {
                     project::MidiExportChoice choice;
                     choice.ignore_repeats = ignore_repeats.value_or(false);
                     choice.tracks = std::move(tracks);
                     choice.include_muted = include_muted.value_or(true);
                     choice.include_banks = include_banks.value_or(false);
                     return export_midi_file(docs, path, choice);
                 },
                 state<Docs>("docs"), arg<std::string>("path"), opt<bool>("ignoreRepeats"),
                 opt<std::vector<std::uint64_t>>("tracks"), opt<bool>("includeMuted"), opt<bool>("includeBanks")));
    must_add(commands, "export_musicxml",
             make_handler([](Docs& docs, std::string path) { return export_musicxml_file(docs, path); },
                          state<Docs>("docs"), arg<std::string>("path")));
}

}  // namespace ortle::desktop
