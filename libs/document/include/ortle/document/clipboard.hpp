#pragma once
// The document's own tab clipboard: copying (and cutting) ranges of tracks into it and pasting
// them back, in space indexes or in plain song positions (spaces of 240 ticks, the same stretch
// of time on every track). A cut or a paste is one undo step of its own through the edit path;
// the clipboard itself is no part of the history.

#include <cstdint>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"

namespace ortle::document {

// Copies spaces [from, to) of each listed track, in the order listed, into the clipboard (the
// track's own sentence for one that is not there, the clipboard unchanged); a cut then clears
// the ranges. A plain copy tells the engine nothing.
base::Result<DocumentView> copy_tracks(Docs& docs, const std::vector<std::uint64_t>& tracks, std::uint64_t from,
                                       std::uint64_t to, bool cut);
// Pastes the clipboard at space `at` of `track` ("The clipboard is empty." without one).
base::Result<DocumentView> paste_tracks(Docs& docs, std::uint64_t track, std::uint64_t at);

// As copy_tracks, with `from` and `to` plain positions mapped to each track's own spaces.
base::Result<DocumentView> copy_plain(Docs& docs, const std::vector<std::uint64_t>& tracks, double from, double to,
                                      bool cut);
// Pastes the clipboard's clips on `track` and the tracks after it, each at the space of its own
// track that plain position `at` falls on; refuses when they do not all fit ("The clipboard
// holds {} tracks but only {} fit from track {}; paste on an earlier track.").
base::Result<DocumentView> paste_plain(Docs& docs, std::uint64_t track, double at);

}  // namespace ortle::document
