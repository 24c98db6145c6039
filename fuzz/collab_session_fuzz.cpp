// Any bytes, read as lines of events, drive a shared session on a small song: "S" and a
// sequenced change from the Hub, "A n s" an acknowledgement, "R n" a refusal, "N n" a welcome's
// next number, "E" and a change whose ops are made locally, "O" the next outgoing change, "U" an
// undo. Each event succeeds or gives a sentence; nothing crashes or hangs, the history stays
// capped and a session with nothing pending shows the confirmed state.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "ortle/collab/messages.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/collab/undo.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace {

using namespace ortle;

collab::SharedSession small_session() {
    core::EditSession s = core::new_song_session(2, 8);
    (void)core::apply_edit_to_song(s.song, core::Edit::AddTrack{core::InstrumentKind::Bass{4}, std::nullopt});
    (void)core::apply_edit_to_song(s.song, core::Edit::SetTimeRegion{1, 2, 8, 3, 2});
    json::Value project = json::Object{
        {"tracks", json::Array{json::Object{{"id", "t-1"}, {"setup", json::Object{}}},
                               json::Object{{"id", "t-2"}, {"setup", json::Object{}}}}},
        {"view", json::Object{}}};
    return collab::start_session("me", s.song, std::move(project), 0);
}

void check(const collab::SharedSession& s) {
    if (s.history.size() > collab::kSharedHistory) std::abort();
    if (s.pending.empty() && (!(s.local.song == s.confirmed.song) || !(s.local_project == s.confirmed_project)))
        std::abort();
    for (const collab::Change& c : s.pending)
        if (c.id.author != s.me) std::abort();
}

void local_change(collab::SharedSession& s, std::string_view text) {
    auto change = collab::read_change_text(text);
    if (!change) return;
    for (const collab::Op& op : change->ops) {
        if (const auto* tab = std::get_if<core::shared::Tab>(&op.value)) (void)collab::record_local_edit(s, tab->edit);
        else (void)collab::pending_changes(s, {std::get<core::shared::ProjectOp>(op.value)});
        check(s);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    collab::SharedSession s = small_session();
    std::size_t start = 0;
    for (int events = 0; start < input.size() && events < 64; ++events) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const std::string_view rest = line.substr(1);
        std::istringstream numbers{std::string(rest)};
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        switch (line[0]) {
            case 'S':
                if (auto sequenced = json::read_text<collab::Sequenced>(rest)) {
                    const std::uint64_t seq = s.seq;
                    const auto log = s.undo_log.log.size();
                    if (!collab::apply_remote_change(s, *sequenced) && (s.seq != seq || s.undo_log.log.size() != log))
                        std::abort();  // a refused change leaves no trace
                }
                break;
            case 'A':
                if (numbers >> a >> b) (void)collab::confirm_pending(s, a, b);
                break;
            case 'R':
                if (numbers >> a) (void)collab::refuse_pending(s, a);
                break;
            case 'N':
                if (numbers >> a) collab::set_next_n(s, a);
                break;
            case 'E': local_change(s, rest); break;
            case 'O': (void)collab::next_outgoing(s); break;
            case 'U': (void)collab::shared_undo(s); break;
            default: break;
        }
        check(s);
        (void)collab::session_checksum(s);
    }
    return 0;
}
