/*
 * Gathers the events that the program declares into a single table, with each entry made by
 * event_entry from a constant declared in another header. The table is built on the first call and
 * is constant afterwards, so callers share one copy and need no lock to read it.
 */
#include "program/event_table.hpp"

#include "answers/play_payloads.hpp"
#include "answers/support_payloads.hpp"
#include "app/document_events.hpp"
#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/transport_snapshot.hpp"
#include "commands/ask/ask_commands.hpp"
#include "commands/export/export_commands.hpp"
#include "commands/packs/pack_commands.hpp"
#include "commands/session/slot_recordings.hpp"
#include "commands/shell/second_start.hpp"
#include "controllers/controller_thread.hpp"
#include "export/export_render.hpp"
#include "midi_input/step_entry.hpp"
#include "ortle/document/status.hpp"
#include "packs/packs_view.hpp"
#include "play_along/play_along.hpp"
#include "plugins/listings/preset_cache.hpp"
#include "plugins/plugin_bodies.hpp"
#include "plugins/slots/slot_table.hpp"

namespace ortle::desktop {

// The first call fills the table, and the language ensures that simultaneous first calls still
// build it just once. A new event needs an entry here, put where its name sorts rather than at the
// end.
const std::vector<EventEntry>& declared_events() {
    // By name, as the schema lists them (its test holds the order).
    static const std::vector<EventEntry> events{
        event_entry(kAskInstallDone),      event_entry(kAskInstallProgress), event_entry(kAudioStatus),
        event_entry(kControllerError),     event_entry(kControllerLearned),  event_entry(kControllerMoved),
        event_entry(kControllerPractice),  event_entry(kControllerRecord),   event_entry(kDocumentChanged),
        event_entry(kExportProgress),      event_entry(kMidiStep),           event_entry(kOpenFile),
        event_entry(kOpenFileError),       event_entry(kPlayAlong),          event_entry(kPluginPackProgress),
        event_entry(kPluginPresetsReady),  event_entry(kPluginStatusChanged), event_entry(kPluginsChanged),
        event_entry(kPluginsScan),         event_entry(kPresetImportError),  event_entry(kPresetImported),
        event_entry(kSessionRecorded),     event_entry(kTransport),
    };
    // The reference is to a function-local static, so it outlives the call and callers need not
    // copy the table.
    return events;
}

}  // namespace ortle::desktop
