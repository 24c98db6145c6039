// Any text gives a parse that keeps the promises the song building relies on, and then a song or
// one sentence; a song that comes in is written back as text tab.
#include <cstdint>
#include <string_view>

#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/texttab/build.hpp"
#include "ortle/core/texttab/writer.hpp"

#include "fuzz_check.hpp"

using namespace ortle::core;
using ortle::fuzz::check;

namespace {

// Walks tracks, systems, bars and notes, and holds each index against the list it points into. A
// system may have no bars, but then it can have no repeat marks either.
void check_parse(const TextTabParse& parse) {
    check(!parse.tracks.empty() && parse.tracks.size() <= kTextTabMaxTracks);
    for (const ParsedTabTrack& track : parse.tracks) {
        check(!track.systems.empty());
        for (const ParsedSystem& system : track.systems) {
            check(system.labels.size() >= 3 && system.labels.size() <= 9);
            for (const ParsedBar& bar : system.bars) {
                check(bar.ratios.size() == bar.slot_count);
                for (const ParsedNote& note : bar.notes) {
                    // Both limits are exclusive: with six labels a note's line is 0 to 5.
                    check(note.slot < bar.slot_count && note.line < system.labels.size());
                    check(note.fret <= 99);
                }
            }
            for (const RepeatMark& mark : system.repeat_marks) check(mark.bar < system.bars.size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parse = parse_text_tab(text);
    if (!parse) {
        // This is the one refusal the parser may give; any other error text fails the check.
        check(parse.error() == kNoTabFound);
        return 0;
    }
    check_parse(*parse);
    // This call starts from the text again, not from the parse above, and may still refuse text
    // that parsed, provided it gives a sentence.
    const auto imported = read_text_tab(text);
    if (!imported) {
        check(!imported.error().empty());
        return 0;
    }
    const auto song = read_kve_song(imported->song_bytes);
    // Has to hold before the song is dereferenced below: bytes made by the import must be accepted
    // by the song reader.
    check(static_cast<bool>(song));
    check(imported->track_names.size() == song->song.tracks.size());
    ExportTextOptions options;
    // The input's length picks the layout: widths run from 30 to 160, so a size of 200 gives 99. A
    // size of 6 gives width 36, breaks at bars and pages of 50 lines.
    options.line_width = 30 + size % 131;
    options.break_at_bars = size % 2 == 0;
    if (size % 3 == 0) options.lines_per_page = 50;
    const std::string written = write_text_tab(song->song, options, true);
    check(!written.empty());
    return 0;
}
