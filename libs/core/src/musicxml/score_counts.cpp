/*
 * Counts note and measure start tags by searching the raw text for each opening angle bracket and
 * comparing the bytes after it, without parsing XML. `scan` adds to running totals and remembers
 * where it stopped, so a later call must pass the same text, grown at its end. `check` turns the
 * totals into a refusal, testing notes before bars.
 */
#include "musicxml/score_counts.hpp"

#include <algorithm>
#include <cstring>

namespace ortle::core::musicxml_detail {
namespace {

constexpr std::string_view kNoteTag = "<note";
constexpr std::string_view kMeasureTag = "<measure";
// The longest tag looked for and the byte that ends its name.
constexpr std::size_t kLongestTag = 9;

bool ends_name(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether `tag` and a byte ending its name stand at `at`.
bool tag_at(std::string_view text, std::size_t at, std::string_view tag) {
    // The size test comes first and leaves room for the ending byte, so the last index stays
    // inside the text.
    return text.size() - at > tag.size() && text.compare(at, tag.size(), tag) == 0 && ends_name(text[at + tag.size()]);
}

}  // namespace

void ScoreTagCounter::scan(std::string_view text, bool final) {
    // The bytes held back are the longest tag plus its ending byte.
    const std::size_t end = final ? text.size() : (text.size() > kLongestTag ? text.size() - kLongestTag : 0);
    std::size_t at = scanned_;
    while (at < end) {
        const void* found = std::memchr(text.data() + at, '<', end - at);
        if (!found) {
            at = end;
            break;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        if (tag_at(text, at, kNoteTag)) ++notes_;
        else if (tag_at(text, at, kMeasureTag)) ++bars_;
        ++at;
    }
    scanned_ = std::max(scanned_, at);
}

base::Result<void> ScoreTagCounter::check() const {
    if (notes_ > kMaxSongNotes) return base::fail(over_song_limit("notes", kMaxSongNotes));
    if (bars_ > kMusicXmlMaxBars) return base::fail(over_song_limit("bars", kMusicXmlMaxBars));
    return {};
}

base::Result<void> check_score_tags(std::string_view text) {
    ScoreTagCounter counter;
    counter.scan(text, true);
    return counter.check();
}

}  // namespace ortle::core::musicxml_detail
