#pragma once
// The crash commands: crash_state (whether the last run ended unexpectedly, and the reports)
// and clear_crash_reports (deletes the reports and forgets the unexpected exit).

#include "app/environment.hpp"
#include "app/lifecycle.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "app/crash.hpp"

namespace ortle::desktop {

base::Result<CrashState> crash_state_body(UnexpectedExit& start, const Environment& environment);
base::Result<void> clear_crash_reports_body(UnexpectedExit& start, const Environment& environment);

void register_crash_commands(CommandSet& commands);

}  // namespace ortle::desktop
