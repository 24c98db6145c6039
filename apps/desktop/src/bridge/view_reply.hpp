#pragma once
// The reply of an answer that carries the document view, for a page that holds texts of views it
// read before (PROTOCOL.md, "Held texts"). Every text of a view has a key that names that one text
// for as long as the program runs; a page's call may list the keys of the texts it holds, and a
// text whose key is listed is left out of the reply: in its place stands a stand-in (`0` for a
// track, `{"":0` for the head), the hints place the stand-in, and their member "held" lists
// [key, units] for each text left out, so that the page puts back the object it read from that
// text. What is left out costs the reply nothing: its bytes are neither copied nor handed to the
// page. With nothing held, or when the view's texts are not where the keys place them, the reply is
// the whole one.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ortle/document/status.hpp"
#include "ortle/json/write/pieces.hpp"

namespace ortle::desktop::bridge {

// The most keys one call may list as held.
inline constexpr std::size_t kMaxHeldKeys = 65536;

// Writes into `out` (its storage kept) the reply {"hints": …, "ok": <value>} of an answer whose
// value is `value` and whose view is placed by `hints`, leaving out the texts whose keys are in
// `held` (sorted, ascending). Answers how many texts were left out.
std::size_t write_view_reply(std::string& out, const json::PiecedText& value, const document::ViewHints& hints,
                             std::span<const std::uint64_t> held);

// The keys of a page's list sorted, each once.
std::vector<std::uint64_t> sorted_keys(std::vector<std::uint64_t> keys);

}  // namespace ortle::desktop::bridge
