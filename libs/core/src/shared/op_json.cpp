// The shared ops' codec, compiled here once for every program (op_json.hpp).
#include "ortle/core/shared/op_json.hpp"

ORTLE_JSON_COMPILE_CODEC(ortle::core::shared::Op::Variant)
ORTLE_JSON_COMPILE_CODEC(ortle::core::shared::Op)
