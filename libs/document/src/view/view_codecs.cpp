// The codecs of the document's views, compiled here once for every program (status.hpp and
// view/song_view.hpp say ORTLE_JSON_COMPACT_WRITE_COMPILED_ONCE of them).
#include "ortle/document/status.hpp"
#include "ortle/document/view/song_view.hpp"

ORTLE_JSON_COMPILE_COMPACT_WRITE(ortle::document::DocumentView)
ORTLE_JSON_COMPILE_COMPACT_WRITE(ortle::document::SongView)
ORTLE_JSON_COMPILE_COMPACT_WRITE(ortle::document::TrackView)
