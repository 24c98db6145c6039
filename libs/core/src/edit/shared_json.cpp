/*
 * Converts edits to and from JSON by handing each call to the shared json templates, whose code
 * for the edit types is instantiated at the end.
 */
#include "ortle/core/edit/shared_json.hpp"

namespace ortle::core {

base::Result<Edit> decode_edit(const json::Buffered& content) { return json::read_buffered<Edit>(content); }

base::Result<Edit> edit_from_value(const json::Value& value) { return json::read_value<Edit>(value); }

// Takes over the caller's value and keeps it alive until reading is done.
base::Result<Edit> edit_from_value(json::Value&& value) {
    const json::Value owned = std::move(value);
    return json::read_value<Edit>(owned);
}

json::Value edit_to_value(const Edit& edit) { return json::to_value(edit); }

std::string edit_json_text(const Edit& edit) { return json::write_compact(edit); }

}  // namespace ortle::core

// The edits' codec, compiled here once for every program (shared_json.hpp).
ORTLE_JSON_COMPILE_CODEC(ortle::core::Edit::Variant)
ORTLE_JSON_COMPILE_CODEC(ortle::core::Edit)
