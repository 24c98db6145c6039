#include "dispatch/dispatcher.hpp"

#include <utility>

#include "dispatch/handler.hpp"
#include "ortle/base/fatal.hpp"
#include "ortle/base/format.hpp"

namespace ortle::desktop {

bool Dispatcher::dispatch(Invocation call) const {
    const CommandSet::Command* found = commands_.find(call.command);
    if (!found) return false;
    CallContext ctx{commands_.app(), runtime_, found->declaration};
    if (found->declaration.mode == CallMode::Sync) {
        found->handler.run(std::move(call), ctx);
        return true;
    }
    runtime_.spawn(Task([ctx, handler = &found->handler, call = std::move(call)]() mutable {
        handler->run(std::move(call), ctx);
    }));
    return true;
}

void detail::report_command_exception(std::string_view command, const std::exception& e) {
    const std::string text = base::fill("command {} threw: {}", command, e.what());
    base::report_failure(base::FatalFailure{text, __FILE__, static_cast<std::uint32_t>(__LINE__)});
}

std::string not_found_text(std::string_view name) { return base::fill("Command {} not found", name); }

}  // namespace ortle::desktop
