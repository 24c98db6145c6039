// Any bytes given to the edit readers (buffered content, parsed value, text) end in an edit or
// a sentence; an edit read is written and read back as the same edit by every reader, and
// applying it to a small song and computing its undo neither crashes nor hangs.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/inverse.hpp"
#include "ortle/core/edit/shared_json.hpp"
#include "ortle/core/edit/session.hpp"

namespace {

void check_round_trip(const ortle::core::Edit& edit) {
    using namespace ortle;
    const std::string text = core::edit_json_text(edit);
    auto buffered = json::parse_buffered_text(text);
    if (!buffered) std::abort();
    auto b = core::decode_edit(*buffered);
    if (!b || !(*b == edit)) std::abort();
    auto value = json::parse_text(text);
    if (!value) std::abort();
    auto v = core::edit_from_value(*value);
    if (!v || !(*v == edit)) std::abort();
    auto tree = core::edit_from_value(core::edit_to_value(edit));
    if (!tree || !(*tree == edit)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::optional<core::Edit> edit;
    if (auto buffered = json::parse_buffered_text(text)) {
        auto e = core::decode_edit(*buffered);
        if (e) edit = *e;
        else if (e.error().empty()) std::abort();
    }
    if (auto value = json::parse_text(text)) {
        auto e = core::edit_from_value(*value);
        if (e) check_round_trip(*e);
        else if (e.error().empty()) std::abort();
    }
    auto direct = json::read_text<core::Edit>(text);
    if (direct) check_round_trip(*direct);
    if (!edit) return 0;
    check_round_trip(*edit);

    static const core::Song small = core::new_song_session(2, 8).song;
    core::Song song = small;
    const auto inverse = core::inverse_edits(*edit, song);
    if (!core::apply_edit_to_song(song, *edit)) return 0;
    if (inverse)
        for (const core::Edit& e : *inverse)
            if (!core::apply_edit_to_song(song, e)) break;
    return 0;
}
