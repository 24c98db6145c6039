#include "program/program.hpp"

#include "app/crash.hpp"
#include "app/document_events.hpp"
#include "app/document_names.hpp"
#include "app/exit_request.hpp"
#include "app/folders.hpp"
#include "arrange/take_lanes.hpp"
#include "ask/ask_server.hpp"
#include "audio/audio_state.hpp"
#include "audio/recording_state.hpp"
#include "commands/addins/addin_commands.hpp"
#include "commands/aidi/aidi_commands.hpp"
#include "commands/aidi/aidi_render_commands.hpp"
#include "commands/analysis/chord_detect.hpp"
#include "commands/analysis/key_detect.hpp"
#include "commands/analysis/take_tab.hpp"
#include "commands/arrange/arrange_commands.hpp"
#include "commands/arrange/clip_edit_commands.hpp"
#include "commands/ask/ask_commands.hpp"
#include "commands/audio/audio_commands.hpp"
#include "commands/automation/automation_commands.hpp"
#include "commands/collab/collab_commands.hpp"
#include "commands/document/document_commands.hpp"
#include "commands/document/history_commands.hpp"
#include "commands/document/song_file_commands.hpp"
#include "commands/edit/edit_commands.hpp"
#include "commands/edit/section_rig_commands.hpp"
#include "commands/edit/setup_commands.hpp"
#include "commands/edit/tempo_commands.hpp"
#include "commands/effects/effect_commands.hpp"
#include "commands/effects/preset_commands.hpp"
#include "commands/export/export_commands.hpp"
#include "commands/hub/hub_commands.hpp"
#include "commands/instruments/instrument_commands.hpp"
#include "commands/library/library_commands.hpp"
#include "commands/midi/midi_commands.hpp"
#include "commands/mixer/effect_chain_commands.hpp"
#include "commands/mixer/mixer_commands.hpp"
#include "commands/packs/pack_commands.hpp"
#include "commands/play_along/play_along_commands.hpp"
#include "commands/plugins/plugin_commands.hpp"
#include "commands/project/project_commands.hpp"
#include "commands/recording/recording_commands.hpp"
#include "commands/session/session_commands.hpp"
#include "commands/session/slot_recordings.hpp"
#include "commands/share/share_commands.hpp"
#include "commands/shell/shell_commands.hpp"
#include "commands/support/crash_commands.hpp"
#include "commands/support/feedback_commands.hpp"
#include "commands/support/recovery_commands.hpp"
#include "commands/support/update_commands.hpp"
#include "commands/themes/theme_commands.hpp"
#include "controllers/controller_commands.hpp"
#include "controllers/controllers_state.hpp"
#include "effects/effect_catalog.hpp"
#include "export/export_cancel.hpp"
#include "midi_input/midi_input_commands.hpp"
#include "ortle/document/crash_context.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/project/root/media_folder.hpp"
#include "packs/packs_setup.hpp"
#include "play_along/play_along.hpp"
#include "plugins/listings/plugin_refresh.hpp"
#include "plugins/plugin_bodies.hpp"
#include "plugins/plugins_state.hpp"
#include "plugins/slots/slot_table.hpp"
#include "plugins/slots/slot_watch.hpp"
#include "support/recovery.hpp"

namespace ortle::desktop {

Program::Program(EventEmitter& emitter, TaskRuntime& runtime, AppPlatform platform)
    : app_(emitter, std::move(platform)), commands_(app_), dispatcher_(commands_, runtime) {
    install_subsystems(app_, commands_);
    lifecycle_.set(SetupStep::AudioThreads, [](App& app) {
        if (auto* audio = app.states().find<Audio>()) start_audio_threads(app, *audio);
    });
    lifecycle_.set(ExitStep::StopHub, [](App& app) {
        if (auto* hub = app.states().find<Hub>()) stop_hub_child(*hub);
    });
    lifecycle_.set(ExitStep::StopAsk, [](App& app) { stop_ask_at_exit(app); });
    // The exit waits for the background tasks; a start-up rescan then ends after its current file.
    lifecycle_.set(ExitStep::StopPluginScan, [](App& app) {
        if (auto* plugins = app.states().find<Plugins>()) plugins->stopping.store(true);
    });
    // The built-in plug-ins go to the slots, then the start-up rescan runs in the background.
    lifecycle_.set(SetupStep::Plugins, [&runtime](App& app) {
        auto* slots = app.states().find<SlotTableState>();
        if (slots == nullptr) return;
        const PluginPlaces places{app.environment(), program_resource_folder()};
        PluginRescan rescan;
        if (auto* plugins = app.states().find<Plugins>()) {
            rescan = [&app, plugins, table = slots->table] {
                return refresh_plugins(app, *plugins, table.get(), PluginPlaces{app.environment(), program_resource_folder()},
                                       false);
            };
        }
        init_plugins(places, *slots->table, runtime, std::move(rescan));
    });
    // Before the plug-in list: an earlier installation's plug-ins move into packs once.
    lifecycle_.set(SetupStep::Packs, [](App& app) {
        const auto data = plugins_data_folder(app.environment());
        if (!data) return;
        const auto resources = program_resource_folder();
        PacksSetupPlaces places{*data, std::nullopt, app_data_folder(app.environment())};
        if (resources) places.shipped_folder = *resources / "plugins";
        CrashRegistry fallback;
        auto* crash = app.states().find<CrashRegistry>();
        setup_packs(places, crash != nullptr ? *crash : fallback);
    });
    // Last: the shipped plug-ins' data folders are copied into place in the background.
    lifecycle_.set(SetupStep::PacksThread, [](App& app) {
        static CrashRegistry crash;  // outlives the thread, which is never joined
        start_packs_thread(bundled_plugins_dir(app.environment(), program_resource_folder()),
                           roaming_base(app.environment()), crash);
    });
    lifecycle_.set(SetupStep::Recovery, [](App& app) { init_recovery(app); });
    lifecycle_.set(ExitStep::RecoveryCleanExit, [](App& app) { recovery_clean_exit(app); });
    lifecycle_.set(SetupStep::Controllers, [](App& app) {
        if (auto* controllers = app.states().find<Controllers>()) init_controllers(app, *controllers);
    });
}

Program::~Program() {
    // Hosts that end from now on are not announced to windows that are going.
    if (auto* slots = app_.states().find<SlotTableState>(); slots != nullptr && slots->stop_events) slots->stop_events->end();
    // The autosave reads the open document: it ends before the states go.
    if (auto* recovery = app_.states().find<Recovery>()) recovery->stop_loop();
    if (auto* controllers = app_.states().find<Controllers>()) controllers->stop_threads();
    if (auto* play = app_.states().find<PlayAlong>()) play->stop_threads();
}

namespace {

// The audio side on the system's devices, its plug-ins hosted through the plug-in slot table; the
// clip-launcher session, the sampled instruments and the AI DI renders join it when they exist
// (until then it builds with stand-ins); the audio state plans the section rigs itself, and builds
// the audio lanes with the take lanes of arrange/.
void manage_audio_state(App& app) {
    AudioServices services;
    auto stop_events = std::make_shared<HostStopEvents>([&app] { app.emit(kPluginStatusChanged, PluginStatusChanged{}); });
    SlotTableOptions slot_options;
    slot_options.calls = real_host_calls(plughost::HostOptions{.on_stop = [stop_events] { stop_events->host_stopped(); }});
    const std::shared_ptr<PluginSlotTable> slot_table =
        app.states()
            .manage<SlotTableState>(SlotTableState{std::make_shared<PluginSlotTable>(std::move(slot_options)), stop_events})
            .table;
    services.plugins = slot_table;
    // Late stretches and stalled hosts, which no host output announces, go to the page the same way.
    app.states().manage<SlotHealthWatch>(
        [table = std::weak_ptr<PluginSlotTable>(slot_table)] {
            const auto held = table.lock();
            if (!held) return SlotHealth{};
            // A reloaded slot's old host goes once its crossfade is over.
            held->drop_retired_hosts();
            return slot_health(*held);
        },
        [stop_events] { stop_events->host_stopped(); });
    services.opener = system_engine_opener();
    services.midi_ports = audio::system_midi_ports();
    services.crash = &app.states().manage<CrashRegistry>();
    services.session = &launcher_session_hooks();
    services.resource_folder = [] { return program_resource_folder(); };
    const Environment& environment = app.environment();
    services.data_folder = [&environment] { return app_data_folder(environment); };
    app.states().manage<Audio>(with_take_lanes(std::move(services)));
}

// The open document, reaching the audio side through Audio, the plug-in slots through the slot
// table, the crash-context registry, and the built-in effect catalogue.
void manage_document_states(App& app) {
    auto& audio = *app.states().find<Audio>();
    PluginSlots& slots = *app.states().find<SlotTableState>()->table;
    auto& crash = app.states().manage<CrashRegistry>();
    // The port Docs sends its events through is added first, so that it outlives Docs.
    app.states().manage<AppDocumentEvents>(app);
    auto& docs = app.states().manage<Docs>(DocumentEngine::Parts{
        audio, slots, crash, builtin_effect_catalog, project::unsaved_audio_folder(local_data_folder(app.environment()))});
    send_document_events(app, docs);
}

}  // namespace

void install_subsystems(App& app, CommandSet& commands) {
    // The program's fourteen states are made in the order of its table of states: OpenedFiles,
    // Audio, Docs, Recording, ExportCancel, Ask, Plugins, Recovery, Controllers, MidiInput,
    // PlayAlong, Hub, TabArea, Packs; they go in the reverse order when the program ends. The
    // states of the program's own (the slot table, crash registry and the like) come where their
    // users need them. A subsystem's registration finds its state already made and keeps it.
    register_shell_commands(app, commands);
    manage_audio_state(app);
    manage_document_states(app);
    app.states().manage<Recording>();
    app.states().manage<ExportCancel>();
    app.states().manage<Ask>();
    app.states().manage<Plugins>();
    app.states().manage<Recovery>();
    register_controller_commands(app, commands, app.states().find<Audio>()->services().midi_ports);
    register_midi_input_commands(app, commands, app.states().find<Audio>()->services().midi_ports);
    register_play_along_commands(app, commands);
    register_document_commands(commands);
    register_history_commands(commands);
    register_song_file_commands(commands);
    register_edit_commands(commands);
    register_tempo_commands(commands);
    register_setup_commands(commands);
    register_mixer_commands(commands);
    register_routing_commands(commands);
    register_automation_commands(commands);
    register_arrange_commands(commands);
    register_warp_clip_command(commands);
    register_midi_commands(commands);
    register_session_commands(commands);
    register_effect_chain_commands(commands);
    register_project_commands(commands);
    register_effect_commands(commands);
    register_preset_commands(commands);
    register_instrument_commands(commands);
    register_take_tab_command(commands);
    register_chord_detect_commands(commands);
    register_key_detect_commands(commands);
    register_section_rig_commands(commands);
    register_audio_commands(commands);
    register_recording_commands(commands);
    register_share_commands(commands);
    register_hub_commands(app, commands);
    register_export_commands(app, commands);
    register_aidi_commands(app, commands);
    register_aidi_render_commands(commands);
    register_collab_commands(app, commands);
    register_crash_commands(commands);
    register_recovery_commands(commands);
    register_training_data_commands(commands);
    app.states().manage<ExitRequest>();
    register_update_commands(commands);
    register_feedback_commands(commands);
    register_library_commands(app, commands);
    register_theme_commands(commands);
    register_addin_commands(commands);
    register_ask_commands(app, commands);
    register_plugin_commands(app, commands, [] { return program_resource_folder(); });
    register_plugin_slot_commands(commands);
    register_pack_commands(app, commands, [] { return program_resource_folder(); });
    register_shipped_plugin_commands(commands, [] { return program_resource_folder(); });
}

}  // namespace ortle::desktop
