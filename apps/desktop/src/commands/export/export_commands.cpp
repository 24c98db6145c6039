/*
 * Runs the audio export and feeds the progress of exports and bounces to the windows through one
 * event. Registration also sets up the ExportCancel state from which both kinds of render draw
 * their flags, then registers the bounce and lead-sheet commands.
 */
#include "commands/export/export_commands.hpp"

#include <exception>

#include "commands/export/bounce_commands.hpp"
#include "commands/export/lead_sheet_commands.hpp"
#include "dispatch/handler.hpp"
#include "ortle/base/try.hpp"
#include "ortle/json/json.hpp"

namespace ortle::desktop {

void emit_export_progress(const App& app, const ExportProgress& progress) {
    // Progress is sent from within a running render, so an exception let through here would break
    // into that render.
    try {
        app.emit(kExportProgress, progress);
    } catch (const std::exception&) {
        // A window that cannot take the event misses one step of the bar.
    }
}

void emit_bounce_progress(const App& app, double fraction) {
    emit_export_progress(app, ExportProgress{0, 1, "Bounce", fraction});
}

base::Result<ExportResult> run_export_task(const App& app, Docs& docs, Audio& audio, ExportCancel& cancel,
                                           const ExportRequest& request) {
    // A refused request returns on this line, before a cancel flag has been created for it.
    ORTLE_TAKE(job, prepare_export(docs, audio, request));
    const auto flag = cancel.start_render();
    return render_export([&app](const ExportProgress& p) { emit_export_progress(app, p); }, audio, std::move(job),
                         *flag);
}

void register_export_commands(App& app, CommandSet& commands) {
    // Managed here once for export_audio, cancel_export and bounce_track, whose handlers all look
    // it up as a state.
    app.states().manage<ExportCancel>();
    declare(
        commands, {"export_audio", Async, Family::Export, Blocking},
        make_handler([](App& a, Docs& docs, Audio& audio, ExportCancel& cancel,
                        ExportRequest request) { return run_export_task(a, docs, audio, cancel, request); },
                     app_handle(), state<Docs>("docs"), state<Audio>("audio"), state<ExportCancel>("cancel"),
                     arg<ExportRequest>("request")));
    declare(commands, {"cancel_export", Sync, Family::Export, Plain},
            make_handler(
                [](ExportCancel& cancel) {
                    // Exports and bounces take their flags from the same ExportCancel, so this one
                    // command reaches both.
                    cancel.cancel_all();
                    return base::Result<void>();
                },
                state<ExportCancel>("cancel")));
    register_bounce_commands(commands);
    register_lead_sheet_commands(commands);
}

}  // namespace ortle::desktop
