#include "app/program.hpp"

#include "app/folders.hpp"
#include "commands/document/document_commands.hpp"
#include "commands/document/history_commands.hpp"
#include "commands/document/song_file_commands.hpp"
#include "commands/project/project_commands.hpp"
#include "commands/shell/shell_commands.hpp"
#include "document/crash_context.hpp"
#include "document/docs.hpp"
#include "document/no_engine.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::desktop {

Program::Program(EventEmitter& emitter, TaskRuntime& runtime, AppPlatform platform)
    : app_(emitter, std::move(platform)), commands_(app_), dispatcher_(commands_, runtime) {
    install_subsystems(app_, commands_);
}

namespace {

// The open document, reaching the audio side and the plug-in slots through the no-engine
// stand-ins until the audio engine and the plug-in link exist, and no crash reporting yet.
void manage_document_states(App& app) {
    auto& audio = app.states().manage<NoEngineAudio>();
    auto& slots = app.states().manage<NoEnginePluginSlots>();
    auto& crash = app.states().manage<NoCrashContext>();
    auto& docs = app.states().manage<Docs>(DocumentEngine::Parts{
        audio, slots, crash, {}, project::unsaved_audio_folder(local_data_folder(app.environment()))});
    docs.set_app(&app);
}

}  // namespace

void install_subsystems(App& app, CommandSet& commands) {
    // Managed states come here, each with its subsystem, before the commands that take them,
    // in the order of the program's table of states: OpenedFiles first.
    register_shell_commands(app, commands);
    manage_document_states(app);
    register_document_commands(commands);
    register_history_commands(commands);
    register_song_file_commands(commands);
    register_project_commands(commands);
}

}  // namespace ortle::desktop
