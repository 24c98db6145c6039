#include "dispatch/dispatcher.hpp"

#include <utility>

#include "ortle/base/format.hpp"

namespace ortle::desktop {

bool Dispatcher::dispatch(Invocation call) const {
    const auto found = commands_.find(call.command);
    if (!found) return false;
    CallContext ctx{commands_.app(), runtime_, *found->row};
    if (found->row->mode == CallMode::Sync) {
        found->handler->run(std::move(call), ctx);
        return true;
    }
    runtime_.spawn(Task([ctx, handler = found->handler, call = std::move(call)]() mutable {
        handler->run(std::move(call), ctx);
    }));
    return true;
}

std::string not_found_text(std::string_view name) { return base::fill("Command {} not found", name); }

}  // namespace ortle::desktop
