/*
 * Registers the render command and its status query, both handed straight to the track render
 * code. The handlers take Docs, Audio and, for a render, the AidiServer state by reference, so
 * these must already be managed.
 */
#include "commands/aidi/aidi_render_commands.hpp"

#include <string>

#include "aidi/track_render.hpp"
#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "commands/aidi/aidi_commands.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop {

void register_aidi_render_commands(CommandSet& commands) {
    declare(commands, {"aidi_render", Async, Family::Export, Blocking},
            make_handler([](const App& a, Docs& docs, Audio& audio, AidiServer& server,
                            std::string track) { return render_aidi_track(a, docs, audio, server, track); },
                         app_handle(), state<Docs>("docs"), state<Audio>("audio"),
                         state<AidiServer>("server"), arg<std::string>("track")));
    // Takes no AidiServer: the status is worked out from the document and the audio state alone.
    declare(commands, {"aidi_status", Async, Family::Export, Blocking},
            make_handler([](Docs& docs, Audio& audio) { return aidi_status_body(docs, audio); },
                         state<Docs>("docs"), state<Audio>("audio")));
}

}  // namespace ortle::desktop
