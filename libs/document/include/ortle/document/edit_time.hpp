#pragma once
// An edit of the song's time (inserting or deleting bars): the ops applied together with the
// arrangement shifted by the stretch of time they insert or delete, as one undo step.

#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"

namespace ortle::document {

// The stretch of time an edit of time inserts or deletes: the point and length in spaces and
// in seconds.
struct TimeStretch {
    double at = 0;
    double length = 0;
    double at_seconds = 0;
    double seconds = 0;
    bool remove = false;
};

// Refuses numbers that are no stretch ("Choose a stretch of time first.": any of them not
// finite, a point or seconds below 0, a length not above 0) before anything else, then converts
// the ops against the song as it stands and applies them with the arrangement shifted by the
// stretch as one undo step; the song is pushed to the engine. Takes Docs itself.
base::Result<DocumentView> edit_time(Docs& docs, std::vector<core::editjson::EditJson> ops, const TimeStretch& stretch);

}  // namespace ortle::document
