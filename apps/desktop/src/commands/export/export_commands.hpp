#pragma once
// The audio export commands: export_audio (checked and prepared, then rendered, on a
// blocking-work thread) and cancel_export, the ExportCancel state they share with the track
// bounce, and the progress sinks of both renders.

#include <atomic>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/commands.hpp"
#include "export/export_cancel.hpp"
#include "export/export_job.hpp"
#include "export/export_render.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop {

// Each step of an export or a bounce.
inline constexpr auto kExportProgress = declare_event<ExportProgress>("export-progress");

// Sends `export-progress` with the payload; a failed emission is ignored.
void emit_export_progress(const App& app, const ExportProgress& progress);
// Sends `export-progress` {part 0, parts 1, label "Bounce", fraction} on every call.
void emit_bounce_progress(const App& app, double fraction);

// The body of export_audio: prepare_export; then a flag of the render's own in ExportCancel
// (registered only now, so a cancel sent while the request was being checked does not stop it)
// and render_export with the progress going to the windows.
base::Result<ExportResult> run_export_task(const App& app, Docs& docs, Audio& audio, ExportCancel& cancel,
                                           const ExportRequest& request);

// Manages ExportCancel and registers export_audio, cancel_export, bounce_track, lead_sheet and
// save_lead_sheet.
void register_export_commands(App& app, CommandSet& commands);

}  // namespace ortle::desktop
