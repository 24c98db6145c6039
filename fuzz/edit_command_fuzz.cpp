// Any bytes given as the edit command's op list: read, turned into core edits against a small
// song and applied to an open document through the edit path. Nothing crashes or hangs, and a
// list that is refused leaves the song, the project and the history exactly as they were.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/editjson/to_core.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/install.hpp"

namespace {

namespace ej = ortle::core::editjson;
using namespace ortle;

// Two guitars and a drum track of four bars; a 3:2 region on the first, a lyric, a section and
// a MIDI clip, so that the project follow-up has something to move.
desktop::OpenDocument small_document() {
    core::EditSession session = core::new_song_session(4, 16);
    const core::Edit setup[] = {
        core::Edit::AddTrack{core::InstrumentKind::Guitar{7}, {}},
        core::Edit::AddTrack{core::InstrumentKind::Drums{}, {}},
        core::Edit::SetTimeRegion{0, 4, 6, 3, 2},
        core::Edit::SetNote{1, 9, 2, core::NoteValue::Fret{5}},
    };
    if (!core::session_apply_edits(session, setup)) std::abort();
    project::Project project;
    project.tracks.resize(3);
    project.tracks[1].lyrics = {{9, "la"}};
    project.arrangement.sections = {{"A", 16, {}, {}}};
    project::MidiTrack midi;
    midi.id = "m-1";
    midi.clips = {project::MidiClip{"mc-1", 18, 4, {}, {}, false}};
    project.arrangement.midi_tracks = {midi};
    return desktop::new_document_state(std::move(session), {}, {}, std::move(project));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto ops = ej::read_edit_json_list_text(text);
    if (!ops || ops->size() > 64) return 0;
    static const desktop::OpenDocument pristine = small_document();
    desktop::OpenDocument document = pristine;
    std::vector<core::Edit> edits;
    for (ej::EditJson& op : *ops) {
        auto converted = ej::edit_json_to_core(std::move(op), document.song());
        if (!converted) return 0;
        for (core::Edit& e : *converted) edits.push_back(std::move(e));
    }
    const auto applied = desktop::apply_edits(document, edits, true);
    if (!applied) {
        const bool same = document.song() == pristine.song() && document.project == pristine.project &&
                          document.undo_stack.size() == pristine.undo_stack.size() && document.change == pristine.change;
        if (!same) std::abort();
    } else if (*applied && document.undo_stack.size() != 1) {
        std::abort();
    }
    return 0;
}
