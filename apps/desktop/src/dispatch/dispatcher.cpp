#include "dispatch/dispatcher.hpp"

#include <utility>

#include "app/document_names.hpp"
#include "dispatch/handler.hpp"
#include "ortle/base/fatal.hpp"
#include "ortle/base/format.hpp"
#include "ortle/document/apply_edit_json.hpp"

namespace ortle::desktop {

namespace {

// The call run with the open document's owed engine push settled around it: before the body
// (so that a `transport_play` or an export right after an edit's answer plays the edited song),
// or, for a command that answers before its push, after the answer.
void run_settled(const Handler& handler, Invocation&& call, CallContext& ctx) {
    Docs* docs = ctx.app.states().find<Docs>();
    const bool after = ctx.declaration.pushes_after_answer;
    const auto settle = [&] {
        if (docs == nullptr) return;
        try {
            settle_owed_push(*docs);
        } catch (const std::exception& e) {
            detail::report_command_exception(ctx.declaration.name, e);
        }
    };
    if (!after) settle();
    handler.run(std::move(call), ctx);
    if (after) settle();
}

}  // namespace

bool Dispatcher::dispatch(Invocation call) const {
    const CommandSet::Command* found = commands_.find(call.command);
    if (!found) return false;
    CallContext ctx{commands_.app(), runtime_, found->declaration};
    if (found->declaration.mode == CallMode::Sync) {
        run_settled(found->handler, std::move(call), ctx);
        return true;
    }
    runtime_.spawn(Task([ctx, handler = &found->handler, call = std::move(call)]() mutable {
        run_settled(*handler, std::move(call), ctx);
    }));
    return true;
}

void detail::report_command_exception(std::string_view command, const std::exception& e) {
    const std::string text = base::fill("command {} threw: {}", command, e.what());
    base::report_failure(base::FatalFailure{text, __FILE__, static_cast<std::uint32_t>(__LINE__)});
}

std::string not_found_text(std::string_view name) { return base::fill("Command {} not found", name); }

}  // namespace ortle::desktop
