#include "dispatch/command_table.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace ortle::desktop {

namespace {
using namespace std::string_view_literals;
constexpr CallMode Sync = CallMode::Sync;
constexpr CallMode Async = CallMode::Async;
constexpr AnswerKind Plain = AnswerKind::Plain;
constexpr AnswerKind View = AnswerKind::DocumentView;
constexpr AnswerKind Blocking = AnswerKind::Blocking;

// Argument keys in the order of the body's parameters; commands with the same keys share a list.
constexpr std::string_view keys_open_url[] = {"url"};
constexpr std::string_view keys_open_song[] = {"path"};
constexpr std::string_view keys_export_midi[] = {"path", "ignoreRepeats", "tracks", "includeMuted", "includeBanks"};
constexpr std::string_view keys_export_text[] = {"path", "options"};
constexpr std::string_view keys_import_text_paste[] = {"text"};
constexpr std::string_view keys_new_document[] = {"bars", "spaces"};
constexpr std::string_view keys_set_view_state[] = {"view"};
constexpr std::string_view keys_chord_name_at[] = {"track", "space"};
constexpr std::string_view keys_copy[] = {"tracks", "from", "to", "cut"};
constexpr std::string_view keys_drummer_fill_section[] = {"clip", "from", "to", "style", "intensity", "fill", "follow"};
constexpr std::string_view keys_edit[] = {"edits", "merge"};
constexpr std::string_view keys_edit_time[] = {"edits", "at", "length", "atSeconds", "seconds", "delete"};
constexpr std::string_view keys_insert_polymeter[] = {"at", "cycles", "meters"};
constexpr std::string_view keys_insert_polyrhythm[] = {"at", "bars", "barSpaces", "parts"};
constexpr std::string_view keys_move_tempo[] = {"from", "to"};
constexpr std::string_view keys_name_chords[] = {"track", "from", "to"};
constexpr std::string_view keys_paste[] = {"track", "at"};
constexpr std::string_view keys_remove_tempo_at[] = {"space"};
constexpr std::string_view keys_set_bar_signature[] = {"bar", "numerator", "denominator", "allowLoss"};
constexpr std::string_view keys_set_chords[] = {"track", "chords"};
constexpr std::string_view keys_set_lessons[] = {"lessons"};
constexpr std::string_view keys_set_lyrics[] = {"track", "words"};
constexpr std::string_view keys_set_lyrics_text[] = {"track", "from", "text"};
constexpr std::string_view keys_set_sections[] = {"sections"};
constexpr std::string_view keys_set_tempo_at[] = {"space", "bpm"};
constexpr std::string_view keys_transpose_song[] = {"tracks", "semitones", "useCapo"};
constexpr std::string_view keys_arm_track[] = {"id", "armed"};
constexpr std::string_view keys_audio_devices[] = {"driver"};
constexpr std::string_view keys_discard_take[] = {"id"};
constexpr std::string_view keys_link_set[] = {"enabled", "startStopSync"};
constexpr std::string_view keys_link_tempo[] = {"bpm"};
constexpr std::string_view keys_preview_effect_param[] = {"lane", "value"};
constexpr std::string_view keys_preview_note[] = {"track", "string", "fret"};
constexpr std::string_view keys_set_audio_setup[] = {"setup"};
constexpr std::string_view keys_start_recording[] = {"device", "channel"};
constexpr std::string_view keys_stop_recording[] = {"label"};
constexpr std::string_view keys_transport_play[] = {"fromSpace", "tracks"};
constexpr std::string_view keys_transport_settings[] = {"settings"};
constexpr std::string_view keys_transport_track_mix[] = {"mix"};
constexpr std::string_view keys_measure_external_latency[] = {"track", "inPair"};
constexpr std::string_view keys_measure_insert_latency[] = {"inPair"};
constexpr std::string_view keys_measure_latency[] = {"input"};
constexpr std::string_view keys_record_start[] = {"fromSpace", "punch"};
constexpr std::string_view keys_sample_peaks[] = {"file", "buckets"};
constexpr std::string_view keys_set_midi_clock[] = {"port", "beats", "mtc"};
constexpr std::string_view keys_take_peaks[] = {"take", "bucketsPerSecond"};
constexpr std::string_view keys_add_audio_track[] = {"name", "linkedTrack"};
constexpr std::string_view keys_add_bus[] = {"name", "kind"};
constexpr std::string_view keys_add_cue[] = {"name", "pair"};
constexpr std::string_view keys_add_track_group[] = {"name", "members"};
constexpr std::string_view keys_cue_more_me[] = {"cue", "source", "amountDb"};
constexpr std::string_view keys_set_audio_effect_bypass[] = {"track", "slot", "bypass"};
constexpr std::string_view keys_set_audio_effect_param[] = {"track", "slot", "param", "value"};
constexpr std::string_view keys_set_cue_level[] = {"cue", "source", "levelDb", "mute"};
constexpr std::string_view keys_set_instrument_input[] = {"track", "source"};
constexpr std::string_view keys_set_master_effect_param[] = {"slot", "param", "value"};
constexpr std::string_view keys_set_master_effects[] = {"effects"};
constexpr std::string_view keys_set_routing[] = {"track", "routing"};
constexpr std::string_view keys_set_routing_cell[] = {"source", "dest", "patch"};
constexpr std::string_view keys_set_track_effects[] = {"track", "effects"};
constexpr std::string_view keys_set_track_mix[] = {"track", "change"};
constexpr std::string_view keys_set_track_setup[] = {"track", "setup"};
constexpr std::string_view keys_transfer_effect[] = {"from", "slot", "to", "at", "copy"};
constexpr std::string_view keys_update_audio_track[] = {"id", "patch"};
constexpr std::string_view keys_set_automation_point[] = {"track", "space", "effect", "param", "value", "ramp", "from"};
constexpr std::string_view keys_remove_audio_automation_point[] = {"track", "at", "param", "effect"};
constexpr std::string_view keys_remove_automation_point[] = {"track", "space", "effect", "param"};
constexpr std::string_view keys_remove_bus_automation_point[] = {"bus", "at", "effect", "param"};
constexpr std::string_view keys_remove_master_automation_point[] = {"at", "effect", "param"};
constexpr std::string_view keys_remove_send_automation_point[] = {"track", "bus", "at"};
constexpr std::string_view keys_replace_automation_ranges[] = {"edits"};
constexpr std::string_view keys_set_audio_automation_point[] = {"track", "at", "param", "value", "ramp", "from", "effect"};
constexpr std::string_view keys_set_automation_holds[] = {"holds", "clear"};
constexpr std::string_view keys_set_bus_automation_point[] = {"bus", "at", "effect", "param", "value", "ramp", "from"};
constexpr std::string_view keys_set_master_automation_point[] = {"at", "effect", "param", "value", "ramp", "from"};
constexpr std::string_view keys_set_send_automation_point[] = {"track", "bus", "at", "value", "ramp", "from"};
constexpr std::string_view keys_clip_ops[] = {"ops"};
constexpr std::string_view keys_clip_tempo[] = {"track", "clip"};
constexpr std::string_view keys_comp_range[] = {"track", "take", "from", "to"};
constexpr std::string_view keys_crossfade_clips[] = {"track", "left", "right", "length"};
constexpr std::string_view keys_import_audio[] = {"track", "path", "start"};
constexpr std::string_view keys_join_clips[] = {"track", "clips"};
constexpr std::string_view keys_normalise_clips[] = {"track", "clips", "targetDb"};
constexpr std::string_view keys_nudge_clips[] = {"track", "clips", "seconds"};
constexpr std::string_view keys_set_lanes[] = {"lanes"};
constexpr std::string_view keys_snap_clips[] = {"track", "clips", "grid"};
constexpr std::string_view keys_split_clip[] = {"track", "clip", "at"};
constexpr std::string_view keys_transpose_clip[] = {"track", "clip", "semitones"};
constexpr std::string_view keys_update_clip[] = {"track", "clip", "patch"};
constexpr std::string_view keys_warp_clip[] = {"track", "clip", "bpm", "firstBeat"};
constexpr std::string_view keys_midi_notes_as_tab[] = {"notes", "instrument"};
constexpr std::string_view keys_add_midi_clip[] = {"track", "start", "length"};
constexpr std::string_view keys_add_midi_track[] = {"name", "program", "drums", "after", "source"};
constexpr std::string_view keys_audio_to_midi_track[] = {"clip", "kind"};
constexpr std::string_view keys_duplicate_midi_clip[] = {"id", "start", "track"};
constexpr std::string_view keys_join_midi_clips[] = {"clips"};
constexpr std::string_view keys_midi_groove_of[] = {"source"};
constexpr std::string_view keys_midi_note_tool[] = {"clip", "notes", "tool"};
constexpr std::string_view keys_set_midi_notes[] = {"clip", "notes", "cc"};
constexpr std::string_view keys_split_midi_clip[] = {"id", "at"};
constexpr std::string_view keys_add_slot_clip[] = {"track", "row", "clip"};
constexpr std::string_view keys_arrangement_clip_to_slot[] = {"track", "clip", "row"};
constexpr std::string_view keys_delete_slot_clip[] = {"track", "row"};
constexpr std::string_view keys_import_slot_audio[] = {"track", "row", "path"};
constexpr std::string_view keys_launch_clip[] = {"track", "row", "down"};
constexpr std::string_view keys_launch_scene[] = {"row"};
constexpr std::string_view keys_move_slot_clip[] = {"track", "row", "toTrack", "toRow"};
constexpr std::string_view keys_record_launches[] = {"on"};
constexpr std::string_view keys_set_launch_quantise[] = {"quantise"};
constexpr std::string_view keys_set_scene[] = {"scene"};
constexpr std::string_view keys_slot_to_arrangement[] = {"track", "row", "at"};
constexpr std::string_view keys_stop_track[] = {"track"};
constexpr std::string_view keys_update_slot_clip[] = {"track", "row", "patch"};
constexpr std::string_view keys_analyze_take[] = {"path", "layers"};
constexpr std::string_view keys_build_instrument[] = {"name", "takes", "layers"};
constexpr std::string_view keys_audio_clip_chords[] = {"clip"};
constexpr std::string_view keys_take_to_tab[] = {"audioTrack", "track", "from", "to", "grid", "keep"};
constexpr std::string_view keys_amp_tone[] = {"params"};
constexpr std::string_view keys_midi_effect_presets[] = {"kind"};
constexpr std::string_view keys_delete_chain_preset[] = {"name"};
constexpr std::string_view keys_delete_user_preset[] = {"target", "name"};
constexpr std::string_view keys_effect_presets[] = {"target"};
constexpr std::string_view keys_export_chain_preset[] = {"name", "path"};
constexpr std::string_view keys_export_user_preset[] = {"target", "name", "path"};
constexpr std::string_view keys_load_chain_preset[] = {"chain", "name", "factory"};
constexpr std::string_view keys_plugin_presets[] = {"key", "refresh"};
constexpr std::string_view keys_rename_chain_preset[] = {"from", "to", "replace"};
constexpr std::string_view keys_rename_user_preset[] = {"target", "from", "to", "replace"};
constexpr std::string_view keys_save_chain_preset[] = {"chain", "name"};
constexpr std::string_view keys_set_section_rig[] = {"space", "track", "rig"};
constexpr std::string_view keys_close_plugin_editor[] = {"key"};
constexpr std::string_view keys_plugin_load_preset[] = {"key", "id"};
constexpr std::string_view keys_rescan_plugins[] = {"retrySkipped"};
constexpr std::string_view keys_set_plugin_folders[] = {"folders"};
constexpr std::string_view keys_controller_bind[] = {"target", "control"};
constexpr std::string_view keys_controller_focus_device[] = {"track", "effect"};
constexpr std::string_view keys_controller_set_port[] = {"port"};
constexpr std::string_view keys_midi_input_set[] = {"port", "track"};
constexpr std::string_view keys_midi_record_start[] = {"midiTrack"};
constexpr std::string_view keys_open_lesson[] = {"videoId", "at"};
constexpr std::string_view keys_midi_record_stop[] = {"grid", "remap", "overdub", "quantize"};
constexpr std::string_view keys_midi_step_write[] = {"track", "space", "keys", "velocities", "step", "remap"};
constexpr std::string_view keys_play_along_chart[] = {"track", "difficulty"};
constexpr std::string_view keys_play_along_start[] = {"track", "windows", "input", "difficulty"};
constexpr std::string_view keys_aidi_set_server[] = {"url", "token"};
constexpr std::string_view keys_bounce_track[] = {"track", "muteSource"};
constexpr std::string_view keys_export_audio[] = {"request"};
constexpr std::string_view keys_save_lead_sheet[] = {"track", "path"};
constexpr std::string_view keys_hub_artists[] = {"q", "offset", "limit"};
constexpr std::string_view keys_hub_call[] = {"op"};
constexpr std::string_view keys_hub_download[] = {"songId", "versionId", "idempotencyKey"};
constexpr std::string_view keys_hub_forums[] = {"offset", "limit"};
constexpr std::string_view keys_hub_login[] = {"email", "password"};
constexpr std::string_view keys_hub_preview[] = {"songId"};
constexpr std::string_view keys_hub_songs[] = {"query"};
constexpr std::string_view keys_hub_threads[] = {"forumId", "q", "offset", "limit"};
constexpr std::string_view keys_hub_upload[] = {"path", "songId", "idempotencyKey"};
constexpr std::string_view keys_share_package[] = {"dest", "info", "audioFiles"};
constexpr std::string_view keys_collab_acked[] = {"n", "seq"};
constexpr std::string_view keys_collab_attach[] = {"me", "seq", "nextN"};
constexpr std::string_view keys_collab_describe[] = {"changes"};
constexpr std::string_view keys_collab_join[] = {"me", "nextN", "snapshotSeq", "snapshot", "changes"};
constexpr std::string_view keys_collab_next_n[] = {"n"};
constexpr std::string_view keys_collab_receive[] = {"seq", "change"};
constexpr std::string_view keys_collab_sync_audio[] = {"projectId"};
constexpr std::string_view keys_training_examples[] = {"profile"};
constexpr std::string_view keys_training_exercises[] = {"file"};
constexpr std::string_view keys_training_open_exercise[] = {"id", "file"};
constexpr std::string_view keys_save_beta_report[] = {"report", "path"};
constexpr std::string_view keys_send_feedback[] = {"form", "report", "attach"};
constexpr std::string_view keys_training_keep_take[] = {"take", "profile", "sharing", "consentConfirmed"};
constexpr std::string_view keys_plugin_packs[] = {"refresh"};
constexpr std::string_view keys_plugin_set_param[] = {"key", "id", "value"};
constexpr std::string_view keys_addin_install[] = {"folder"};
constexpr std::string_view keys_theme_duplicate[] = {"id", "name"};
constexpr std::string_view keys_theme_export[] = {"id", "path"};
constexpr std::string_view keys_theme_save[] = {"theme"};
constexpr std::string_view keys_workspace_export[] = {"path", "text"};
constexpr std::string_view keys_addin_run[] = {"id", "params", "track", "from", "to"};
constexpr std::string_view keys_ask_chat[] = {"messages"};
constexpr std::string_view keys_tabarea_search[] = {"query", "limit"};

constexpr CommandRow kRows[] = {
    // Project document and container
    {"midi_groove_presets"sv, Sync, 4, Plain, {}},
    // Application shell and command dispatch
    {"open_url"sv, Sync, 7, Plain, keys_open_url},
    {"startup_path"sv, Async, 7, Plain, {}},
    {"startup_preset"sv, Async, 7, Plain, {}},
    // Open document lifecycle, history and song files
    {"demo_song"sv, Sync, 8, Plain, {}},
    {"open_song"sv, Sync, 8, Plain, keys_open_song},
    {"current_document"sv, Async, 8, Plain, {}},
    {"document_status"sv, Async, 8, Plain, {}},
    {"export_midi"sv, Async, 8, Plain, keys_export_midi},
    {"export_musicxml"sv, Async, 8, Plain, keys_open_song},
    {"export_text"sv, Async, 8, Plain, keys_export_text},
    {"import_guitar_pro"sv, Async, 8, View, keys_open_song},
    {"import_midi"sv, Async, 8, View, keys_open_song},
    {"import_musicxml"sv, Async, 8, View, keys_open_song},
    {"import_text_file"sv, Async, 8, View, keys_open_song},
    {"import_text_paste"sv, Async, 8, View, keys_import_text_paste},
    {"new_document"sv, Async, 8, View, keys_new_document},
    {"open_document"sv, Async, 8, View, keys_open_song},
    {"project_settings"sv, Async, 8, Plain, {}},
    {"redo"sv, Async, 8, View, {}},
    {"save"sv, Async, 8, Plain, keys_open_song},
    {"set_view_state"sv, Async, 8, Plain, keys_set_view_state},
    {"undo"sv, Async, 8, View, {}},
    // Song and tab editing commands
    {"chord_name_at"sv, Sync, 10, Plain, keys_chord_name_at},
    {"drummer_styles"sv, Sync, 10, Plain, {}},
    {"song_sections"sv, Sync, 10, Plain, {}},
    {"copy"sv, Async, 10, View, keys_copy},
    {"copy_plain"sv, Async, 10, View, keys_copy},
    {"drummer_fill_section"sv, Async, 10, View, keys_drummer_fill_section},
    {"edit"sv, Async, 10, View, keys_edit},
    {"edit_time"sv, Async, 10, View, keys_edit_time},
    {"insert_beat_lane"sv, Async, 10, Plain, {}},
    {"insert_polymeter"sv, Async, 10, View, keys_insert_polymeter},
    {"insert_polyrhythm"sv, Async, 10, View, keys_insert_polyrhythm},
    {"move_tempo"sv, Async, 10, View, keys_move_tempo},
    {"name_chords"sv, Async, 10, Plain, keys_name_chords},
    {"paste"sv, Async, 10, View, keys_paste},
    {"paste_plain"sv, Async, 10, View, keys_paste},
    {"remove_tempo_at"sv, Async, 10, View, keys_remove_tempo_at},
    {"set_bar_signature"sv, Async, 10, View, keys_set_bar_signature},
    {"set_chords"sv, Async, 10, View, keys_set_chords},
    {"set_lessons"sv, Async, 10, View, keys_set_lessons},
    {"set_lyrics"sv, Async, 10, View, keys_set_lyrics},
    {"set_lyrics_text"sv, Async, 10, Plain, keys_set_lyrics_text},
    {"set_sections"sv, Async, 10, View, keys_set_sections},
    {"set_tempo_at"sv, Async, 10, View, keys_set_tempo_at},
    {"song_tempo_map"sv, Async, 10, Plain, {}},
    {"transpose_song"sv, Async, 10, Plain, keys_transpose_song},
    // Audio engine core
    {"audio_inputs"sv, Sync, 11, Plain, {}},
    {"midi_inputs"sv, Sync, 11, Plain, {}},
    // Playback, recording spool and audio processing
    {"midi_outputs"sv, Async, 12, Plain, {}},
    // Audio control, transport and recording
    {"arm_track"sv, Sync, 13, Plain, keys_arm_track},
    {"armed_tracks"sv, Sync, 13, Plain, {}},
    {"audio_devices"sv, Sync, 13, Plain, keys_audio_devices},
    {"audio_status"sv, Sync, 13, Plain, {}},
    {"discard_take"sv, Sync, 13, Plain, keys_discard_take},
    {"input_levels"sv, Sync, 13, Plain, {}},
    {"link_set"sv, Sync, 13, Plain, keys_link_set},
    {"link_status"sv, Sync, 13, Plain, {}},
    {"link_tempo"sv, Sync, 13, Plain, keys_link_tempo},
    {"preview_effect_param"sv, Sync, 13, Plain, keys_preview_effect_param},
    {"preview_note"sv, Sync, 13, Plain, keys_preview_note},
    {"recording_level"sv, Sync, 13, Plain, {}},
    {"reset_loudness"sv, Sync, 13, Plain, {}},
    {"set_audio_setup"sv, Sync, 13, Plain, keys_set_audio_setup},
    {"start_recording"sv, Sync, 13, Plain, keys_start_recording},
    {"stop_recording"sv, Sync, 13, Plain, keys_stop_recording},
    {"transport_play"sv, Sync, 13, Plain, keys_transport_play},
    {"transport_settings"sv, Sync, 13, Plain, keys_transport_settings},
    {"transport_stop"sv, Sync, 13, Plain, {}},
    {"transport_track_mix"sv, Sync, 13, Plain, keys_transport_track_mix},
    {"unfinished_takes"sv, Sync, 13, Plain, {}},
    {"measure_external_latency"sv, Async, 13, Blocking, keys_measure_external_latency},
    {"measure_insert_latency"sv, Async, 13, Blocking, keys_measure_insert_latency},
    {"measure_latency"sv, Async, 13, Blocking, keys_measure_latency},
    {"record_start"sv, Async, 13, Plain, keys_record_start},
    {"record_stop"sv, Async, 13, Plain, {}},
    {"recover_take"sv, Async, 13, Plain, keys_discard_take},
    {"sample_peaks"sv, Async, 13, Plain, keys_sample_peaks},
    {"set_midi_clock"sv, Async, 13, Plain, keys_set_midi_clock},
    {"take_peaks"sv, Async, 13, Plain, keys_take_peaks},
    // Tracks, buses, routing, cue and effect commands
    {"add_audio_track"sv, Async, 14, View, keys_add_audio_track},
    {"add_bus"sv, Async, 14, View, keys_add_bus},
    {"add_cue"sv, Async, 14, View, keys_add_cue},
    {"add_track_group"sv, Async, 14, View, keys_add_track_group},
    {"cue_more_me"sv, Async, 14, View, keys_cue_more_me},
    {"get_cues"sv, Async, 14, Plain, {}},
    {"get_routing_grid"sv, Async, 14, Plain, {}},
    {"remove_audio_track"sv, Async, 14, View, keys_discard_take},
    {"remove_bus"sv, Async, 14, View, keys_discard_take},
    {"remove_track_group"sv, Async, 14, View, keys_discard_take},
    {"set_audio_effect_bypass"sv, Async, 14, Plain, keys_set_audio_effect_bypass},
    {"set_audio_effect_param"sv, Async, 14, Plain, keys_set_audio_effect_param},
    {"set_cue_level"sv, Async, 14, View, keys_set_cue_level},
    {"set_effect_bypass"sv, Async, 14, Plain, keys_set_audio_effect_bypass},
    {"set_effect_param"sv, Async, 14, Plain, keys_set_audio_effect_param},
    {"set_instrument_input"sv, Async, 14, View, keys_set_instrument_input},
    {"set_master_effect_param"sv, Async, 14, Plain, keys_set_master_effect_param},
    {"set_master_effects"sv, Async, 14, View, keys_set_master_effects},
    {"set_routing"sv, Async, 14, View, keys_set_routing},
    {"set_routing_cell"sv, Async, 14, View, keys_set_routing_cell},
    {"set_track_effects"sv, Async, 14, View, keys_set_track_effects},
    {"set_track_mix"sv, Async, 14, View, keys_set_track_mix},
    {"set_track_setup"sv, Async, 14, View, keys_set_track_setup},
    {"transfer_effect"sv, Async, 14, View, keys_transfer_effect},
    {"update_audio_track"sv, Async, 14, View, keys_update_audio_track},
    {"update_bus"sv, Async, 14, View, keys_update_audio_track},
    {"update_track_group"sv, Async, 14, View, keys_update_audio_track},
    // Automation commands
    {"set_automation_point"sv, Sync, 15, View, keys_set_automation_point},
    {"remove_audio_automation_point"sv, Async, 15, View, keys_remove_audio_automation_point},
    {"remove_automation_point"sv, Async, 15, View, keys_remove_automation_point},
    {"remove_bus_automation_point"sv, Async, 15, View, keys_remove_bus_automation_point},
    {"remove_master_automation_point"sv, Async, 15, View, keys_remove_master_automation_point},
    {"remove_midi_automation_point"sv, Async, 15, View, keys_remove_automation_point},
    {"remove_send_automation_point"sv, Async, 15, View, keys_remove_send_automation_point},
    {"replace_automation_ranges"sv, Async, 15, View, keys_replace_automation_ranges},
    {"set_audio_automation_point"sv, Async, 15, View, keys_set_audio_automation_point},
    {"set_automation_holds"sv, Async, 15, Plain, keys_set_automation_holds},
    {"set_bus_automation_point"sv, Async, 15, View, keys_set_bus_automation_point},
    {"set_master_automation_point"sv, Async, 15, View, keys_set_master_automation_point},
    {"set_midi_automation_point"sv, Async, 15, View, keys_set_automation_point},
    {"set_send_automation_point"sv, Async, 15, View, keys_set_send_automation_point},
    // Arrangement and clip operations
    {"clip_ops"sv, Async, 16, Plain, keys_clip_ops},
    {"clip_tempo"sv, Async, 16, Plain, keys_clip_tempo},
    {"comp_range"sv, Async, 16, View, keys_comp_range},
    {"crossfade_clips"sv, Async, 16, View, keys_crossfade_clips},
    {"delete_clip"sv, Async, 16, View, keys_clip_tempo},
    {"file_tempo"sv, Async, 16, Plain, keys_open_song},
    {"get_arrangement"sv, Async, 16, Plain, {}},
    {"import_audio"sv, Async, 16, View, keys_import_audio},
    {"join_clips"sv, Async, 16, View, keys_join_clips},
    {"normalise_clips"sv, Async, 16, View, keys_normalise_clips},
    {"nudge_clips"sv, Async, 16, View, keys_nudge_clips},
    {"reverse_clips"sv, Async, 16, View, keys_join_clips},
    {"set_lanes"sv, Async, 16, View, keys_set_lanes},
    {"snap_clips"sv, Async, 16, View, keys_snap_clips},
    {"split_clip"sv, Async, 16, View, keys_split_clip},
    {"tab_clips"sv, Async, 16, Plain, {}},
    {"transpose_clip"sv, Async, 16, View, keys_transpose_clip},
    {"update_clip"sv, Async, 16, View, keys_update_clip},
    {"warp_clip"sv, Async, 16, View, keys_warp_clip},
    // MIDI tracks and clips
    {"midi_notes_as_tab"sv, Sync, 17, Plain, keys_midi_notes_as_tab},
    {"add_midi_clip"sv, Async, 17, View, keys_add_midi_clip},
    {"add_midi_track"sv, Async, 17, View, keys_add_midi_track},
    {"audio_to_midi_track"sv, Async, 17, View, keys_audio_to_midi_track},
    {"bake_midi_effects"sv, Async, 17, View, keys_discard_take},
    {"delete_midi_clip"sv, Async, 17, View, keys_discard_take},
    {"duplicate_midi_clip"sv, Async, 17, View, keys_duplicate_midi_clip},
    {"join_midi_clips"sv, Async, 17, View, keys_join_midi_clips},
    {"midi_groove_of"sv, Async, 17, Plain, keys_midi_groove_of},
    {"midi_note_tool"sv, Async, 17, View, keys_midi_note_tool},
    {"remove_midi_track"sv, Async, 17, View, keys_discard_take},
    {"set_midi_effect_param"sv, Async, 17, Plain, keys_set_audio_effect_param},
    {"set_midi_notes"sv, Async, 17, View, keys_set_midi_notes},
    {"split_midi_clip"sv, Async, 17, View, keys_split_midi_clip},
    {"update_midi_clip"sv, Async, 17, View, keys_update_audio_track},
    {"update_midi_track"sv, Async, 17, View, keys_update_audio_track},
    // Clip-launcher session commands
    {"add_slot_clip"sv, Async, 18, View, keys_add_slot_clip},
    {"arrangement_clip_to_slot"sv, Async, 18, View, keys_arrangement_clip_to_slot},
    {"back_to_arrangement"sv, Async, 18, Plain, {}},
    {"delete_slot_clip"sv, Async, 18, View, keys_delete_slot_clip},
    {"duplicate_slot_clip"sv, Async, 18, Plain, keys_delete_slot_clip},
    {"get_session"sv, Async, 18, Plain, {}},
    {"import_slot_audio"sv, Async, 18, View, keys_import_slot_audio},
    {"launch_clip"sv, Async, 18, Plain, keys_launch_clip},
    {"launch_scene"sv, Async, 18, Plain, keys_launch_scene},
    {"move_slot_clip"sv, Async, 18, View, keys_move_slot_clip},
    {"record_launches"sv, Async, 18, Plain, keys_record_launches},
    {"record_slot"sv, Async, 18, Plain, keys_delete_slot_clip},
    {"set_launch_quantise"sv, Async, 18, View, keys_set_launch_quantise},
    {"set_scene"sv, Async, 18, View, keys_set_scene},
    {"slot_to_arrangement"sv, Async, 18, View, keys_slot_to_arrangement},
    {"stop_all"sv, Async, 18, Plain, {}},
    {"stop_clip"sv, Async, 18, Plain, keys_delete_slot_clip},
    {"stop_track"sv, Async, 18, Plain, keys_stop_track},
    {"update_slot_clip"sv, Async, 18, View, keys_update_slot_clip},
    // Audio analysis, transcription and sampled instruments
    {"analyze_take"sv, Sync, 20, Plain, keys_analyze_take},
    {"build_instrument"sv, Sync, 20, Plain, keys_build_instrument},
    {"builtin_instruments"sv, Sync, 20, Plain, {}},
    {"list_instruments"sv, Sync, 20, Plain, {}},
    {"sample_instrument_params"sv, Sync, 20, Plain, {}},
    {"audio_clip_chords"sv, Async, 20, Plain, keys_audio_clip_chords},
    {"audio_clip_key"sv, Async, 20, Plain, keys_audio_clip_chords},
    {"import_sample"sv, Async, 20, Plain, keys_open_song},
    {"midi_clip_chords"sv, Async, 20, Plain, keys_audio_clip_chords},
    {"put_chords_on_track"sv, Async, 20, View, keys_set_chords},
    {"song_key"sv, Async, 20, Plain, {}},
    {"take_to_tab"sv, Async, 20, Plain, keys_take_to_tab},
    // Built-in effects catalogue and presets
    {"amp_tone"sv, Sync, 21, Plain, keys_amp_tone},
    {"compressor_curve"sv, Sync, 21, Plain, keys_amp_tone},
    {"effect_catalog"sv, Sync, 21, Plain, {}},
    {"eq_response"sv, Sync, 21, Plain, keys_amp_tone},
    {"midi_effect_catalog"sv, Sync, 21, Plain, {}},
    {"midi_effect_presets"sv, Sync, 21, Plain, keys_midi_effect_presets},
    {"rig_names"sv, Sync, 21, Plain, {}},
    {"chain_presets"sv, Async, 21, Plain, {}},
    {"delete_chain_preset"sv, Async, 21, Plain, keys_delete_chain_preset},
    {"delete_user_preset"sv, Async, 21, Plain, keys_delete_user_preset},
    {"effect_presets"sv, Async, 21, Plain, keys_effect_presets},
    {"export_chain_preset"sv, Async, 21, Plain, keys_export_chain_preset},
    {"export_user_preset"sv, Async, 21, Plain, keys_export_user_preset},
    {"import_preset"sv, Async, 21, Plain, keys_open_song},
    {"load_chain_preset"sv, Async, 21, View, keys_load_chain_preset},
    {"load_effect_preset"sv, Async, 21, View, keys_delete_user_preset},
    {"load_user_preset"sv, Async, 21, View, keys_delete_user_preset},
    {"plugin_presets"sv, Async, 21, Plain, keys_plugin_presets},
    {"rename_chain_preset"sv, Async, 21, Plain, keys_rename_chain_preset},
    {"rename_user_preset"sv, Async, 21, Plain, keys_rename_user_preset},
    {"rig_audition"sv, Async, 21, Plain, keys_load_chain_preset},
    {"rig_audition_end"sv, Async, 21, Plain, {}},
    {"save_chain_preset"sv, Async, 21, Plain, keys_save_chain_preset},
    {"save_user_preset"sv, Async, 21, Plain, keys_delete_user_preset},
    {"set_section_rig"sv, Async, 21, View, keys_set_section_rig},
    {"user_presets"sv, Async, 21, Plain, keys_effect_presets},
    // Plug-in link (desktop side)
    {"close_plugin_editor"sv, Async, 22, Plain, keys_close_plugin_editor},
    {"open_plugin_editor"sv, Async, 22, Plain, keys_close_plugin_editor},
    {"plugin_editor_open"sv, Async, 22, Plain, keys_close_plugin_editor},
    {"plugin_list"sv, Async, 22, Plain, {}},
    {"plugin_load_preset"sv, Async, 22, View, keys_plugin_load_preset},
    {"plugin_meters"sv, Async, 22, Plain, keys_close_plugin_editor},
    {"plugin_panel"sv, Async, 22, Plain, keys_close_plugin_editor},
    {"plugin_params"sv, Async, 22, Plain, keys_close_plugin_editor},
    {"plugin_status"sv, Async, 22, Plain, {}},
    {"reload_plugin"sv, Async, 22, View, keys_close_plugin_editor},
    {"rescan_plugins"sv, Async, 22, Plain, keys_rescan_plugins},
    {"set_plugin_folders"sv, Async, 22, Plain, keys_set_plugin_folders},
    // MIDI input, controllers and play-along
    {"controller_bind"sv, Sync, 26, Plain, keys_controller_bind},
    {"controller_focus_device"sv, Sync, 26, Plain, keys_controller_focus_device},
    {"controller_learn"sv, Sync, 26, Plain, keys_effect_presets},
    {"controller_map"sv, Sync, 26, Plain, {}},
    {"controller_set_port"sv, Sync, 26, Plain, keys_controller_set_port},
    {"lesson_at_space"sv, Sync, 26, Plain, keys_remove_tempo_at},
    {"midi_input_set"sv, Sync, 26, Plain, keys_midi_input_set},
    {"midi_input_state"sv, Sync, 26, Plain, {}},
    {"midi_record_start"sv, Sync, 26, Plain, keys_midi_record_start},
    {"midi_step_mode"sv, Sync, 26, Plain, keys_record_launches},
    {"open_lesson"sv, Sync, 26, Plain, keys_open_lesson},
    {"play_along_state"sv, Sync, 26, Plain, {}},
    {"play_along_stop"sv, Sync, 26, Plain, {}},
    {"midi_record_stop"sv, Async, 26, Plain, keys_midi_record_stop},
    {"midi_step_write"sv, Async, 26, Plain, keys_midi_step_write},
    {"play_along_chart"sv, Async, 26, Plain, keys_play_along_chart},
    {"play_along_start"sv, Async, 26, Plain, keys_play_along_start},
    // Export, lead sheets and AI DI rendering
    {"aidi_get_server"sv, Sync, 27, Plain, {}},
    {"aidi_set_server"sv, Sync, 27, Plain, keys_aidi_set_server},
    {"cancel_export"sv, Sync, 27, Plain, {}},
    {"lead_sheet"sv, Sync, 27, Plain, keys_stop_track},
    {"aidi_check_server"sv, Async, 27, Plain, {}},
    {"aidi_render"sv, Async, 27, Plain, keys_stop_track},
    {"aidi_status"sv, Async, 27, Plain, {}},
    {"bounce_track"sv, Async, 27, Blocking, keys_bounce_track},
    {"export_audio"sv, Async, 27, Blocking, keys_export_audio},
    {"save_lead_sheet"sv, Async, 27, Plain, keys_save_lead_sheet},
    // Hub connection and song packages
    {"hub_set_url"sv, Sync, 29, Plain, keys_open_url},
    {"package_info"sv, Sync, 29, Plain, keys_open_song},
    {"hub_artist"sv, Async, 29, Plain, keys_discard_take},
    {"hub_artists"sv, Async, 29, Plain, keys_hub_artists},
    {"hub_call"sv, Async, 29, Plain, keys_hub_call},
    {"hub_download"sv, Async, 29, Plain, keys_hub_download},
    {"hub_forums"sv, Async, 29, Plain, keys_hub_forums},
    {"hub_live_ticket"sv, Async, 29, Plain, {}},
    {"hub_login"sv, Async, 29, Plain, keys_hub_login},
    {"hub_logout"sv, Async, 29, Plain, {}},
    {"hub_preview"sv, Async, 29, Plain, keys_hub_preview},
    {"hub_session"sv, Async, 29, Plain, {}},
    {"hub_song"sv, Async, 29, Plain, keys_discard_take},
    {"hub_songs"sv, Async, 29, Plain, keys_hub_songs},
    {"hub_status"sv, Async, 29, Plain, {}},
    {"hub_thread"sv, Async, 29, Plain, keys_discard_take},
    {"hub_threads"sv, Async, 29, Plain, keys_hub_threads},
    {"hub_upload"sv, Async, 29, Plain, keys_hub_upload},
    {"open_package"sv, Async, 29, Plain, keys_open_song},
    {"share_package"sv, Async, 29, Plain, keys_share_package},
    // Collaboration sessions
    {"collab_acked"sv, Sync, 30, Plain, keys_collab_acked},
    {"collab_attach"sv, Sync, 30, Plain, keys_collab_attach},
    {"collab_describe"sv, Sync, 30, Plain, keys_collab_describe},
    {"collab_detach"sv, Sync, 30, Plain, {}},
    {"collab_join"sv, Sync, 30, View, keys_collab_join},
    {"collab_next_n"sv, Sync, 30, Plain, keys_collab_next_n},
    {"collab_outgoing"sv, Sync, 30, Plain, {}},
    {"collab_receive"sv, Sync, 30, View, keys_collab_receive},
    {"collab_refused"sv, Sync, 30, Plain, keys_collab_next_n},
    {"collab_snapshot"sv, Sync, 30, Plain, {}},
    {"collab_status"sv, Sync, 30, Plain, {}},
    {"collab_take_dropped"sv, Sync, 30, Plain, {}},
    {"collab_sync_audio"sv, Async, 30, Blocking, keys_collab_sync_audio},
    // Support services for crash reports, recovery, updates, feedback and training
    {"clear_crash_reports"sv, Sync, 31, Plain, {}},
    {"crash_state"sv, Sync, 31, Plain, {}},
    {"feedback_info"sv, Sync, 31, Plain, {}},
    {"recovery_discard"sv, Sync, 31, Plain, keys_discard_take},
    {"recovery_list"sv, Sync, 31, Plain, {}},
    {"training_examples"sv, Sync, 31, Plain, keys_training_examples},
    {"training_exercises"sv, Sync, 31, Plain, keys_training_exercises},
    {"training_open_exercise"sv, Sync, 31, Plain, keys_training_open_exercise},
    {"update_install"sv, Sync, 31, Plain, keys_open_song},
    {"recovery_restore"sv, Async, 31, View, keys_discard_take},
    {"save_beta_report"sv, Async, 31, Plain, keys_save_beta_report},
    {"save_diagnostics"sv, Async, 31, Plain, keys_open_song},
    {"send_feedback"sv, Async, 31, Plain, keys_send_feedback},
    {"send_queued_feedback"sv, Async, 31, Plain, {}},
    {"training_keep_take"sv, Async, 31, Plain, keys_training_keep_take},
    {"update_check"sv, Async, 31, Plain, {}},
    {"update_download"sv, Async, 31, Plain, {}},
    // Plug-in packs and shipped plug-ins
    {"plugin_pack_cancel"sv, Sync, 32, Plain, {}},
    {"builtin_plugins"sv, Async, 32, Plain, {}},
    {"bundled_credits"sv, Async, 32, Plain, {}},
    {"install_sound_pack"sv, Async, 32, Plain, keys_open_song},
    {"open_builtin_guide"sv, Async, 32, Plain, keys_discard_take},
    {"plugin_pack_install"sv, Async, 32, Plain, keys_discard_take},
    {"plugin_pack_install_file"sv, Async, 32, Plain, keys_open_song},
    {"plugin_pack_remove"sv, Async, 32, Plain, keys_discard_take},
    {"plugin_packs"sv, Async, 32, Plain, keys_plugin_packs},
    {"plugin_packs_dismiss"sv, Async, 32, Plain, {}},
    {"plugin_set_param"sv, Async, 32, Plain, keys_plugin_set_param},
    {"third_party_notices"sv, Async, 32, Plain, {}},
    // Add-ins, themes and assistant
    {"addin_install"sv, Sync, 33, Plain, keys_addin_install},
    {"addin_remove"sv, Sync, 33, Plain, keys_discard_take},
    {"addins_list"sv, Sync, 33, Plain, {}},
    {"ask_available"sv, Sync, 33, Plain, {}},
    {"ask_cancel"sv, Sync, 33, Plain, {}},
    {"ask_status"sv, Sync, 33, Plain, {}},
    {"theme_current"sv, Sync, 33, Plain, {}},
    {"theme_delete"sv, Sync, 33, Plain, keys_discard_take},
    {"theme_duplicate"sv, Sync, 33, Plain, keys_theme_duplicate},
    {"theme_export"sv, Sync, 33, Plain, keys_theme_export},
    {"theme_get"sv, Sync, 33, Plain, keys_discard_take},
    {"theme_import"sv, Sync, 33, Plain, keys_open_song},
    {"theme_save"sv, Sync, 33, Plain, keys_theme_save},
    {"theme_set_current"sv, Sync, 33, Plain, keys_discard_take},
    {"theme_tokens"sv, Sync, 33, Plain, {}},
    {"themes_list"sv, Sync, 33, Plain, {}},
    {"workspace_export"sv, Sync, 33, Plain, keys_workspace_export},
    {"workspace_import"sv, Sync, 33, Plain, keys_open_song},
    {"addin_run"sv, Async, 33, Plain, keys_addin_run},
    {"ask_chat"sv, Async, 33, Blocking, keys_ask_chat},
    {"ask_install"sv, Async, 33, Blocking, {}},
    {"ask_install_file"sv, Async, 33, Blocking, keys_open_song},
    {"ask_remove"sv, Async, 33, Blocking, {}},
    // Song libraries and TabArea tabs
    {"library_add_folder"sv, Async, 34, Plain, keys_open_song},
    {"library_folders"sv, Async, 34, Plain, {}},
    {"library_remove_folder"sv, Async, 34, Plain, keys_open_song},
    {"library_scan"sv, Async, 34, Plain, {}},
    {"tabarea_browse"sv, Async, 34, Plain, keys_open_song},
    {"tabarea_open"sv, Async, 34, Plain, keys_discard_take},
    {"tabarea_search"sv, Async, 34, Plain, keys_tabarea_search},
    {"tabarea_status"sv, Async, 34, Plain, {}},
};

constexpr std::size_t kCount = std::size(kRows);

// Row indices in ascending byte order of their names, for the lookup.
constexpr std::array<std::uint16_t, kCount> sorted_indices() {
    std::array<std::uint16_t, kCount> order{};
    for (std::size_t i = 0; i < kCount; ++i) order[i] = static_cast<std::uint16_t>(i);
    std::sort(order.begin(), order.end(), [](std::uint16_t a, std::uint16_t b) { return kRows[a].name < kRows[b].name; });
    return order;
}
constexpr auto kByName = sorted_indices();

struct FamilyName {
    std::uint8_t family;
    std::string_view name;
};
constexpr FamilyName kFamilies[] = {
        {4, "Project document and container"},
        {7, "Application shell and command dispatch"},
        {8, "Open document lifecycle, history and song files"},
        {10, "Song and tab editing commands"},
        {11, "Audio engine core"},
        {12, "Playback, recording spool and audio processing"},
        {13, "Audio control, transport and recording"},
        {14, "Tracks, buses, routing, cue and effect commands"},
        {15, "Automation commands"},
        {16, "Arrangement and clip operations"},
        {17, "MIDI tracks and clips"},
        {18, "Clip-launcher session commands"},
        {20, "Audio analysis, transcription and sampled instruments"},
        {21, "Built-in effects catalogue and presets"},
        {22, "Plug-in link (desktop side)"},
        {26, "MIDI input, controllers and play-along"},
        {27, "Export, lead sheets and AI DI rendering"},
        {29, "Hub connection and song packages"},
        {30, "Collaboration sessions"},
        {31, "Support services for crash reports, recovery, updates, feedback and training"},
        {32, "Plug-in packs and shipped plug-ins"},
        {33, "Add-ins, themes and assistant"},
        {34, "Song libraries and TabArea tabs"},
};

constexpr std::string_view kHubErrorCommands[] = {
    "hub_artist", "hub_artists", "hub_call", "hub_download", "hub_forums", "hub_live_ticket", "hub_login",
    "hub_logout", "hub_preview", "hub_set_url", "hub_song", "hub_songs", "hub_thread", "hub_threads",
    "hub_upload"};

}  // namespace

std::span<const CommandRow> command_table() { return kRows; }

std::optional<std::size_t> find_command(std::string_view name) noexcept {
    if (name.size() < min_command_name || name.size() > max_command_name) return std::nullopt;
    const auto* it = std::lower_bound(kByName.begin(), kByName.end(), name,
                                      [](std::uint16_t i, std::string_view n) { return kRows[i].name < n; });
    if (it == kByName.end() || kRows[*it].name != name) return std::nullopt;
    return *it;
}

std::string_view family_name(std::uint8_t family) {
    for (const FamilyName& f : kFamilies)
        if (f.family == family) return f.name;
    return {};
}

bool answers_hub_errors(std::string_view name) {
    return std::find(std::begin(kHubErrorCommands), std::end(kHubErrorCommands), name) != std::end(kHubErrorCommands);
}

}  // namespace ortle::desktop
