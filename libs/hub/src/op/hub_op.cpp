#include "ortle/hub/op/hub_op.hpp"

namespace ortle::hub {

base::Result<HubOp> read_hubop(const json::Value& value) { return json::read_value<HubOp>(value); }

}  // namespace ortle::hub
