#pragma once
// Builds the text form of a record or variant with named fields: Name { a: 1, b: 2 }.

#include "ortle/base/debug.hpp"

namespace ortle::core::detail {

using RecordText = base::DebugRecord;

}  // namespace ortle::core::detail
