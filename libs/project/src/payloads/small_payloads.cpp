// Curve parameters and training notes.

#include "ortle/json/record/record.hpp"
#include "ortle/project/payloads/ai_di_note.hpp"
#include "ortle/project/payloads/curve_params.hpp"

namespace ortle::project {

// Passes on the Result of read_value as it is, so a failed read reaches the caller as an error.
base::Result<CurveParams> read_curve_params(const json::Value& value) { return json::read_value<CurveParams>(value); }

std::string training_notes_json(const std::vector<AiDiNote>& notes) { return json::write_pretty(notes); }

}  // namespace ortle::project
