/*
 * Writes a Hub error as compact JSON through its record description.
 */
#include "answers/hub_error.hpp"

namespace ortle::desktop {

std::string hub_error_json(const HubErrorValue& error) { return json::write_compact(error); }

}  // namespace ortle::desktop
