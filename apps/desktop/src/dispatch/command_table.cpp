/*
 * Holds the fixed list of commands with each one's mode, family, answer kind and argument keys,
 * and answers lookups by name. The rows are grouped for reading, so a second array of row numbers,
 * sorted by name while compiling, serves the binary search in find_command, whose result is an
 * index into the span that command_table returns. Two checks stop the build when a row stands out
 * of order or when rows with equal keys point at different lists. A separate list kept by hand
 * says which commands answer with Hub errors. Everything here is constant, so lookups share no
 * changing state.
 */
#include "dispatch/command_table.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace ortle::desktop {

namespace {
// The mode takes part in the order of the rows: within a family rows_in_order accepts Sync
// followed by Async and rejects the reverse. Changing a command's mode therefore also means moving
// its row to the other half of its family.
constexpr CallMode Sync = CallMode::Sync;
constexpr CallMode Async = CallMode::Async;
// The answer kind is independent of the mode and of the row order, and neither compile-time check
// looks at it. It has to be kept in step with the body by hand.
constexpr AnswerKind Plain = AnswerKind::Plain;
// The one alias spelled differently from its enumerator: search the rows for View, not
// DocumentView. It stands on async rows such as undo and also on sync ones: set_automation_point,
// collab_join and collab_receive.
constexpr AnswerKind View = AnswerKind::DocumentView;
// In the table this kind stands on async rows only, such as measure_latency, export_audio,
// hub_download and ask_chat. That is a habit of the rows, not something the compiler checks.
constexpr AnswerKind Blocking = AnswerKind::Blocking;

// Argument keys in the order of the body's parameters. Each list is named for what it holds:
// `keys_` and its keys as the front end writes them, joined by `_` ({"track", "row"} is
// `keys_track_row`); rows with the same keys share the list, and the lists stand in order of
// their names.
using Key = std::string_view;
// A list holds names and their order, not types: the command schema takes its argument
// descriptions from the handler's arguments_schema. Capitals count, because keys are compared byte
// by byte, so barSpaces and barspaces would be two different keys.
constexpr Key keys_at_bars_barSpaces_parts[] = {"at", "bars", "barSpaces", "parts"};
constexpr Key keys_at_cycles_meters[] = {"at", "cycles", "meters"};
// These three keys are the start of the next list. The check for doubled lists sorts the shorter
// one first, as a sequence that ends sooner counts as less, and then finds the two unequal because
// one has 3 keys and the other 6.
constexpr Key keys_at_effect_param[] = {"at", "effect", "param"};
constexpr Key keys_at_effect_param_value_ramp_from[] = {"at", "effect", "param", "value", "ramp", "from"};
constexpr Key keys_audioTrack_track_from_to_grid_keep[] = {"audioTrack", "track", "from", "to", "grid", "keep"};
constexpr Key keys_bar_numerator_denominator_allowLoss[] = {"bar", "numerator", "denominator", "allowLoss"};
constexpr Key keys_bars_spaces[] = {"bars", "spaces"};
constexpr Key keys_bpm[] = {"bpm"};
// The bus lists put the bus in front and then repeat the master lists above:
// remove_bus_automation_point takes the keys of remove_master_automation_point with one more at
// the start, and the set commands differ in the same way. A key added to one pair probably
// concerns the other pair too.
constexpr Key keys_bus_at_effect_param[] = {"bus", "at", "effect", "param"};
constexpr Key keys_bus_at_effect_param_value_ramp_from[] = {"bus", "at", "effect", "param", "value", "ramp", "from"};
// For save_chain_preset alone. The form with factory belongs to load_chain_preset and
// rig_audition, so a key added there reaches both of them.
constexpr Key keys_chain_name[] = {"chain", "name"};
constexpr Key keys_chain_name_factory[] = {"chain", "name", "factory"};
constexpr Key keys_changes[] = {"changes"};
// Shared by audio_clip_chords, audio_clip_key and midi_clip_chords. The list fixes only the name
// of the key; it does not say that a clip is given in the same way for audio and for MIDI.
constexpr Key keys_clip[] = {"clip"};
constexpr Key keys_clip_from_to_style_intensity_fill_follow[] = {"clip", "from", "to", "style", "intensity", "fill", "follow"};
constexpr Key keys_clip_kind[] = {"clip", "kind"};
constexpr Key keys_clip_notes_cc[] = {"clip", "notes", "cc"};
constexpr Key keys_clip_notes_tool[] = {"clip", "notes", "tool"};
// Used by join_midi_clips, which names no track. The audio counterpart join_clips uses
// keys_track_clips, where the track comes first.
constexpr Key keys_clips[] = {"clips"};
constexpr Key keys_cue_source_amountDb[] = {"cue", "source", "amountDb"};
constexpr Key keys_cue_source_levelDb_mute[] = {"cue", "source", "levelDb", "mute"};
constexpr Key keys_dest_info_audioFiles[] = {"dest", "info", "audioFiles"};
constexpr Key keys_device_channel[] = {"device", "channel"};
constexpr Key keys_driver[] = {"driver"};
// Three lists start with edits and serve different commands: replace_automation_ranges takes it
// alone, edit adds merge, and edit_time adds five more keys. The shared name does not mean that
// the edits have the same shape.
constexpr Key keys_edits[] = {"edits"};
constexpr Key keys_edits_at_length_atSeconds_seconds_delete[] = {"edits", "at", "length", "atSeconds", "seconds", "delete"};
constexpr Key keys_edits_merge[] = {"edits", "merge"};
constexpr Key keys_effects[] = {"effects"};
constexpr Key keys_email_password[] = {"email", "password"};
constexpr Key keys_enabled_startStopSync[] = {"enabled", "startStopSync"};
constexpr Key keys_file[] = {"file"};
constexpr Key keys_file_buckets[] = {"file", "buckets"};
constexpr Key keys_folder[] = {"folder"};
constexpr Key keys_folders[] = {"folders"};
constexpr Key keys_form_report_attach[] = {"form", "report", "attach"};
constexpr Key keys_forumId_q_offset_limit[] = {"forumId", "q", "offset", "limit"};
// The lists are ordered by byte value, not as a dictionary would: 'S' is 0x53 and '_' is 0x5F, so
// the fromSpace lists come before the from_ ones. Likewise
// keys_bar_numerator_denominator_allowLoss comes before keys_bars_spaces, because '_' is less than
// 's', 0x73.
constexpr Key keys_fromSpace_punch[] = {"fromSpace", "punch"};
constexpr Key keys_fromSpace_tracks[] = {"fromSpace", "tracks"};
constexpr Key keys_from_slot_to_at_copy[] = {"from", "slot", "to", "at", "copy"};
constexpr Key keys_from_to[] = {"from", "to"};
// For rename_chain_preset. The user presets use the same three keys behind target, in
// keys_target_from_to_replace; move_tempo has from and to without replace.
constexpr Key keys_from_to_replace[] = {"from", "to", "replace"};
constexpr Key keys_grid_remap_overdub_quantize[] = {"grid", "remap", "overdub", "quantize"};
constexpr Key keys_holds_clear[] = {"holds", "clear"};
// Shared by rows of many families, from discard_take and remove_bus to hub_song, theme_get and
// plugin_pack_remove. A key added here would be added to all of them. When one command needs
// another key, point its row at a different list and leave this one as it is.
constexpr Key keys_id[] = {"id"};
constexpr Key keys_id_armed[] = {"id", "armed"};
constexpr Key keys_id_at[] = {"id", "at"};
constexpr Key keys_id_file[] = {"id", "file"};
constexpr Key keys_id_name[] = {"id", "name"};
constexpr Key keys_id_params_track_from_to[] = {"id", "params", "track", "from", "to"};
// Shared by the five update commands that address their object by id: audio track, bus, track
// group, MIDI clip and MIDI track. update_clip and update_slot_clip have no id and use
// keys_track_clip_patch and keys_track_row_patch.
constexpr Key keys_id_patch[] = {"id", "patch"};
constexpr Key keys_id_path[] = {"id", "path"};
constexpr Key keys_id_start_track[] = {"id", "start", "track"};
constexpr Key keys_inPair[] = {"inPair"};
constexpr Key keys_input[] = {"input"};
// Used by plug-in rows such as open_plugin_editor, plugin_params and reload_plugin, not by the
// commands about musical keys: song_key takes no arguments and audio_clip_key takes a clip.
constexpr Key keys_key[] = {"key"};
constexpr Key keys_key_id[] = {"key", "id"};
// Lists starting with key are spread over three families: plugin_set_param, which uses this one,
// stands under PluginPacks, plugin_presets under Effects, and the others under PluginLink. Look
// for all three when the meaning of key changes.
constexpr Key keys_key_id_value[] = {"key", "id", "value"};
constexpr Key keys_key_refresh[] = {"key", "refresh"};
constexpr Key keys_kind[] = {"kind"};
constexpr Key keys_label[] = {"label"};
constexpr Key keys_lane_value[] = {"lane", "value"};
constexpr Key keys_lanes[] = {"lanes"};
constexpr Key keys_lessons[] = {"lessons"};
// collab_join has nextN second, while collab_attach, in the next list, has it last, after seq.
// Bringing the two into the same order would pair keys with the wrong parameters of one of the
// bodies.
constexpr Key keys_me_nextN_snapshotSeq_snapshot_changes[] = {"me", "nextN", "snapshotSeq", "snapshot", "changes"};
constexpr Key keys_me_seq_nextN[] = {"me", "seq", "nextN"};
constexpr Key keys_messages[] = {"messages"};
constexpr Key keys_midiTrack[] = {"midiTrack"};
constexpr Key keys_mix[] = {"mix"};
// Shared by collab_next_n and collab_refused. collab_acked also needs seq and so has the next
// list.
constexpr Key keys_n[] = {"n"};
constexpr Key keys_n_seq[] = {"n", "seq"};
constexpr Key keys_name[] = {"name"};
constexpr Key keys_name_kind[] = {"name", "kind"};
constexpr Key keys_name_linkedTrack[] = {"name", "linkedTrack"};
constexpr Key keys_name_members[] = {"name", "members"};
constexpr Key keys_name_pair[] = {"name", "pair"};
constexpr Key keys_name_path[] = {"name", "path"};
constexpr Key keys_name_program_drums_after_source[] = {"name", "program", "drums", "after", "source"};
constexpr Key keys_name_takes_layers[] = {"name", "takes", "layers"};
constexpr Key keys_notes_instrument[] = {"notes", "instrument"};
constexpr Key keys_offset_limit[] = {"offset", "limit"};
constexpr Key keys_on[] = {"on"};
constexpr Key keys_op[] = {"op"};
constexpr Key keys_ops[] = {"ops"};
constexpr Key keys_params[] = {"params"};
// Shared by commands that use a path in opposite ways: open_document and import_midi stand beside
// save, export_musicxml and save_diagnostics. The list does not tell whether the path is read or
// written, nor whether it may be left out.
constexpr Key keys_path[] = {"path"};
// export_midi has each of its choices as a key of the call, so a new choice changes this list and
// its name. export_text instead carries a single key, options, whose contents do not show in the
// table.
constexpr Key keys_path_ignoreRepeats_tracks_includeMuted_includeBanks[] = {"path", "ignoreRepeats", "tracks", "includeMuted", "includeBanks"};
constexpr Key keys_path_layers[] = {"path", "layers"};
constexpr Key keys_path_options[] = {"path", "options"};
constexpr Key keys_path_songId_idempotencyKey[] = {"path", "songId", "idempotencyKey"};
constexpr Key keys_path_text[] = {"path", "text"};
constexpr Key keys_port[] = {"port"};
constexpr Key keys_port_beats_mtc[] = {"port", "beats", "mtc"};
constexpr Key keys_port_track[] = {"port", "track"};
constexpr Key keys_profile[] = {"profile"};
constexpr Key keys_projectId[] = {"projectId"};
// The paged Hub lists end alike: hub_forums has offset and limit, hub_artists puts q before them,
// and hub_threads puts forumId before q. hub_songs does not follow this and takes the one key
// query.
constexpr Key keys_q_offset_limit[] = {"q", "offset", "limit"};
constexpr Key keys_quantise[] = {"quantise"};
constexpr Key keys_query[] = {"query"};
constexpr Key keys_query_limit[] = {"query", "limit"};
constexpr Key keys_refresh[] = {"refresh"};
constexpr Key keys_report_path[] = {"report", "path"};
constexpr Key keys_request[] = {"request"};
constexpr Key keys_retrySkipped[] = {"retrySkipped"};
constexpr Key keys_row[] = {"row"};
constexpr Key keys_scene[] = {"scene"};
constexpr Key keys_sections[] = {"sections"};
constexpr Key keys_seq_change[] = {"seq", "change"};
constexpr Key keys_settings[] = {"settings"};
constexpr Key keys_setup[] = {"setup"};
// set_master_effect_param has no track. The same three keys follow track in
// keys_track_slot_param_value, which set_effect_param, set_audio_effect_param and
// set_midi_effect_param share.
constexpr Key keys_slot_param_value[] = {"slot", "param", "value"};
constexpr Key keys_songId[] = {"songId"};
constexpr Key keys_songId_versionId_idempotencyKey[] = {"songId", "versionId", "idempotencyKey"};
constexpr Key keys_source[] = {"source"};
constexpr Key keys_source_dest_patch[] = {"source", "dest", "patch"};
constexpr Key keys_space[] = {"space"};
constexpr Key keys_space_bpm[] = {"space", "bpm"};
// Here space comes before track, for set_section_rig, while keys_track_space, for chord_name_at,
// has them the other way round. Each follows its own body.
constexpr Key keys_space_track_rig[] = {"space", "track", "rig"};
constexpr Key keys_take_bucketsPerSecond[] = {"take", "bucketsPerSecond"};
constexpr Key keys_take_profile_sharing_consentConfirmed[] = {"take", "profile", "sharing", "consentConfirmed"};
// Shared across two families: controller_learn, effect_presets and user_presets. Rows may share a
// list even if their bodies read the value as different types, since only the names are compared.
constexpr Key keys_target[] = {"target"};
constexpr Key keys_target_control[] = {"target", "control"};
constexpr Key keys_target_from_to_replace[] = {"target", "from", "to", "replace"};
constexpr Key keys_target_name[] = {"target", "name"};
constexpr Key keys_target_name_path[] = {"target", "name", "path"};
constexpr Key keys_text[] = {"text"};
constexpr Key keys_theme[] = {"theme"};
constexpr Key keys_track[] = {"track"};
// Shared by paste and paste_plain, as copy and copy_plain share keys_tracks_from_to_cut. A key
// meant for only one command of such a pair needs a separate list.
constexpr Key keys_track_at[] = {"track", "at"};
// In the two audio track lists effect stands last, after param, and in the longer one even after
// from. The other automation lists that have an effect put it before param. Do not reorder these
// to match: the position has to agree with the body's parameters.
constexpr Key keys_track_at_param_effect[] = {"track", "at", "param", "effect"};
constexpr Key keys_track_at_param_value_ramp_from_effect[] = {"track", "at", "param", "value", "ramp", "from", "effect"};
constexpr Key keys_track_bus_at[] = {"track", "bus", "at"};
constexpr Key keys_track_bus_at_value_ramp_from[] = {"track", "bus", "at", "value", "ramp", "from"};
constexpr Key keys_track_change[] = {"track", "change"};
// Shared by set_chords, among the song editing commands, and put_chords_on_track, among the
// analysis ones. A change for one has to suit the other.
constexpr Key keys_track_chords[] = {"track", "chords"};
constexpr Key keys_track_clip[] = {"track", "clip"};
constexpr Key keys_track_clip_at[] = {"track", "clip", "at"};
constexpr Key keys_track_clip_bpm_firstBeat[] = {"track", "clip", "bpm", "firstBeat"};
constexpr Key keys_track_clip_patch[] = {"track", "clip", "patch"};
// The same three keys as keys_track_row_clip in another order. The check for doubled lists
// compares key by key, finds clip against row in second place and treats them as different lists.
// Both are needed: this one serves arrangement_clip_to_slot, the other add_slot_clip.
constexpr Key keys_track_clip_row[] = {"track", "clip", "row"};
constexpr Key keys_track_clip_semitones[] = {"track", "clip", "semitones"};
constexpr Key keys_track_clips[] = {"track", "clips"};
constexpr Key keys_track_clips_grid[] = {"track", "clips", "grid"};
constexpr Key keys_track_clips_seconds[] = {"track", "clips", "seconds"};
constexpr Key keys_track_clips_targetDb[] = {"track", "clips", "targetDb"};
constexpr Key keys_track_difficulty[] = {"track", "difficulty"};
constexpr Key keys_track_effect[] = {"track", "effect"};
constexpr Key keys_track_effects[] = {"track", "effects"};
constexpr Key keys_track_from_text[] = {"track", "from", "text"};
constexpr Key keys_track_from_to[] = {"track", "from", "to"};
constexpr Key keys_track_inPair[] = {"track", "inPair"};
constexpr Key keys_track_left_right_length[] = {"track", "left", "right", "length"};
constexpr Key keys_track_muteSource[] = {"track", "muteSource"};
constexpr Key keys_track_path[] = {"track", "path"};
constexpr Key keys_track_path_start[] = {"track", "path", "start"};
constexpr Key keys_track_routing[] = {"track", "routing"};
// Track and row together address a launcher slot for delete_slot_clip, duplicate_slot_clip,
// record_slot and stop_clip. The longer lists beginning with these two keys add what the command
// needs besides the slot.
constexpr Key keys_track_row[] = {"track", "row"};
constexpr Key keys_track_row_at[] = {"track", "row", "at"};
constexpr Key keys_track_row_clip[] = {"track", "row", "clip"};
constexpr Key keys_track_row_down[] = {"track", "row", "down"};
constexpr Key keys_track_row_patch[] = {"track", "row", "patch"};
constexpr Key keys_track_row_path[] = {"track", "row", "path"};
// The second slot needs names of its own, toTrack and toRow, because the keys of one call have to
// differ from each other.
constexpr Key keys_track_row_toTrack_toRow[] = {"track", "row", "toTrack", "toRow"};
constexpr Key keys_track_setup[] = {"track", "setup"};
// Shared by set_effect_bypass and set_audio_effect_bypass: the command's name, not a key, tells
// which kind of track is meant.
constexpr Key keys_track_slot_bypass[] = {"track", "slot", "bypass"};
constexpr Key keys_track_slot_param_value[] = {"track", "slot", "param", "value"};
constexpr Key keys_track_source[] = {"track", "source"};
constexpr Key keys_track_space[] = {"track", "space"};
constexpr Key keys_track_space_effect_param[] = {"track", "space", "effect", "param"};
// Shared by set_automation_point, which is sync, and set_midi_automation_point, which is async.
// Mode and answer kind belong to the row, so they do not stand in the way of sharing a list.
constexpr Key keys_track_space_effect_param_value_ramp_from[] = {"track", "space", "effect", "param", "value", "ramp", "from"};
constexpr Key keys_track_space_keys_velocities_step_remap[] = {"track", "space", "keys", "velocities", "step", "remap"};
constexpr Key keys_track_start_length[] = {"track", "start", "length"};
constexpr Key keys_track_string_fret[] = {"track", "string", "fret"};
constexpr Key keys_track_take_from_to[] = {"track", "take", "from", "to"};
constexpr Key keys_track_windows_input_difficulty[] = {"track", "windows", "input", "difficulty"};
constexpr Key keys_track_words[] = {"track", "words"};
constexpr Key keys_tracks_from_to_cut[] = {"tracks", "from", "to", "cut"};
constexpr Key keys_tracks_semitones_useCapo[] = {"tracks", "semitones", "useCapo"};
constexpr Key keys_url[] = {"url"};
constexpr Key keys_url_token[] = {"url", "token"};
constexpr Key keys_videoId_at[] = {"videoId", "at"};
// Nothing compares a list's name with its contents. After changing the keys of a list, rename it
// and move it to its new place by name; otherwise the rows would go on showing the old keys.
constexpr Key keys_view[] = {"view"};

// One row per command, family by family; in a family the sync commands come first, then the
// async ones, each in order of their names. A new command gets its row here (with the list of
// its keys, added above when no row has them yet) and the same row in the test's copy of the
// list of commands, tests/data/command_table.txt. Its handler is registered when its body
// exists (commands.hpp); until then the README counts it among the commands not there yet.
constexpr CommandRow kRows[] = {
    // Project document and container
    {"midi_groove_presets", Sync, Family::ProjectDocument, Plain, {}},
    // Application shell and command dispatch
    {"open_url", Sync, Family::Shell, Plain, keys_url},
    {"startup_path", Async, Family::Shell, Plain, {}},
    {"startup_preset", Async, Family::Shell, Plain, {}},
    // Open document lifecycle, history and song files
    {"demo_song", Sync, Family::OpenDocument, Plain, {}},
    {"open_song", Sync, Family::OpenDocument, Plain, keys_path},
    {"current_document", Async, Family::OpenDocument, Plain, {}},
    {"document_status", Async, Family::OpenDocument, Plain, {}},
    {"export_midi", Async, Family::OpenDocument, Plain, keys_path_ignoreRepeats_tracks_includeMuted_includeBanks},
    {"export_musicxml", Async, Family::OpenDocument, Plain, keys_path},
    {"export_text", Async, Family::OpenDocument, Plain, keys_path_options},
    {"import_guitar_pro", Async, Family::OpenDocument, View, keys_path},
    {"import_midi", Async, Family::OpenDocument, View, keys_path},
    {"import_musicxml", Async, Family::OpenDocument, View, keys_path},
    {"import_text_file", Async, Family::OpenDocument, View, keys_path},
    {"import_text_paste", Async, Family::OpenDocument, View, keys_text},
    {"new_document", Async, Family::OpenDocument, View, keys_bars_spaces},
    {"open_document", Async, Family::OpenDocument, View, keys_path},
    {"project_settings", Async, Family::OpenDocument, Plain, {}},
    {"redo", Async, Family::OpenDocument, View, {}},
    {"save", Async, Family::OpenDocument, Plain, keys_path},
    {"set_view_state", Async, Family::OpenDocument, Plain, keys_view},
    {"undo", Async, Family::OpenDocument, View, {}},
    // Song and tab editing commands
    {"chord_name_at", Sync, Family::SongEditing, Plain, keys_track_space},
    {"drummer_styles", Sync, Family::SongEditing, Plain, {}},
    {"song_sections", Sync, Family::SongEditing, Plain, {}},
    {"copy", Async, Family::SongEditing, View, keys_tracks_from_to_cut},
    {"copy_plain", Async, Family::SongEditing, View, keys_tracks_from_to_cut},
    {"drummer_fill_section", Async, Family::SongEditing, View, keys_clip_from_to_style_intensity_fill_follow},
    {"edit", Async, Family::SongEditing, View, keys_edits_merge},
    {"edit_time", Async, Family::SongEditing, View, keys_edits_at_length_atSeconds_seconds_delete},
    {"insert_beat_lane", Async, Family::SongEditing, Plain, {}},
    {"insert_polymeter", Async, Family::SongEditing, View, keys_at_cycles_meters},
    {"insert_polyrhythm", Async, Family::SongEditing, View, keys_at_bars_barSpaces_parts},
    {"move_tempo", Async, Family::SongEditing, View, keys_from_to},
    {"name_chords", Async, Family::SongEditing, Plain, keys_track_from_to},
    {"paste", Async, Family::SongEditing, View, keys_track_at},
    {"paste_plain", Async, Family::SongEditing, View, keys_track_at},
    {"remove_tempo_at", Async, Family::SongEditing, View, keys_space},
    {"set_bar_signature", Async, Family::SongEditing, View, keys_bar_numerator_denominator_allowLoss},
    {"set_chords", Async, Family::SongEditing, View, keys_track_chords},
    {"set_lessons", Async, Family::SongEditing, View, keys_lessons},
    {"set_lyrics", Async, Family::SongEditing, View, keys_track_words},
    {"set_lyrics_text", Async, Family::SongEditing, Plain, keys_track_from_text},
    {"set_sections", Async, Family::SongEditing, View, keys_sections},
    {"set_tempo_at", Async, Family::SongEditing, View, keys_space_bpm},
    {"song_tempo_map", Async, Family::SongEditing, Plain, {}},
    {"transpose_song", Async, Family::SongEditing, Plain, keys_tracks_semitones_useCapo},
    // Audio engine core
    {"audio_inputs", Sync, Family::EngineCore, Plain, {}},
    {"midi_inputs", Sync, Family::EngineCore, Plain, {}},
    // Playback, recording spool and audio processing
    {"midi_outputs", Async, Family::Playback, Plain, {}},
    // Audio control, transport and recording
    {"arm_track", Sync, Family::AudioControl, Plain, keys_id_armed},
    {"armed_tracks", Sync, Family::AudioControl, Plain, {}},
    {"audio_devices", Sync, Family::AudioControl, Plain, keys_driver},
    {"audio_status", Sync, Family::AudioControl, Plain, {}},
    {"discard_take", Sync, Family::AudioControl, Plain, keys_id},
    {"input_levels", Sync, Family::AudioControl, Plain, {}},
    {"link_set", Sync, Family::AudioControl, Plain, keys_enabled_startStopSync},
    {"link_status", Sync, Family::AudioControl, Plain, {}},
    {"link_tempo", Sync, Family::AudioControl, Plain, keys_bpm},
    {"preview_effect_param", Sync, Family::AudioControl, Plain, keys_lane_value},
    {"preview_note", Sync, Family::AudioControl, Plain, keys_track_string_fret},
    {"recording_level", Sync, Family::AudioControl, Plain, {}},
    {"reset_loudness", Sync, Family::AudioControl, Plain, {}},
    {"set_audio_setup", Sync, Family::AudioControl, Plain, keys_setup},
    {"start_recording", Sync, Family::AudioControl, Plain, keys_device_channel},
    {"stop_recording", Sync, Family::AudioControl, Plain, keys_label},
    {"transport_play", Sync, Family::AudioControl, Plain, keys_fromSpace_tracks},
    {"transport_settings", Sync, Family::AudioControl, Plain, keys_settings},
    {"transport_stop", Sync, Family::AudioControl, Plain, {}},
    {"transport_track_mix", Sync, Family::AudioControl, Plain, keys_mix},
    {"unfinished_takes", Sync, Family::AudioControl, Plain, {}},
    {"measure_external_latency", Async, Family::AudioControl, Blocking, keys_track_inPair},
    {"measure_insert_latency", Async, Family::AudioControl, Blocking, keys_inPair},
    {"measure_latency", Async, Family::AudioControl, Blocking, keys_input},
    {"record_start", Async, Family::AudioControl, Plain, keys_fromSpace_punch},
    {"record_stop", Async, Family::AudioControl, Plain, {}},
    {"recover_take", Async, Family::AudioControl, Plain, keys_id},
    {"sample_peaks", Async, Family::AudioControl, Plain, keys_file_buckets},
    {"set_midi_clock", Async, Family::AudioControl, Plain, keys_port_beats_mtc},
    {"take_peaks", Async, Family::AudioControl, Plain, keys_take_bucketsPerSecond},
    // Tracks, buses, routing, cue and effect commands
    {"add_audio_track", Async, Family::Tracks, View, keys_name_linkedTrack},
    {"add_bus", Async, Family::Tracks, View, keys_name_kind},
    {"add_cue", Async, Family::Tracks, View, keys_name_pair},
    {"add_track_group", Async, Family::Tracks, View, keys_name_members},
    {"cue_more_me", Async, Family::Tracks, View, keys_cue_source_amountDb},
    {"get_cues", Async, Family::Tracks, Plain, {}},
    {"get_routing_grid", Async, Family::Tracks, Plain, {}},
    {"remove_audio_track", Async, Family::Tracks, View, keys_id},
    {"remove_bus", Async, Family::Tracks, View, keys_id},
    {"remove_track_group", Async, Family::Tracks, View, keys_id},
    {"set_audio_effect_bypass", Async, Family::Tracks, Plain, keys_track_slot_bypass},
    {"set_audio_effect_param", Async, Family::Tracks, Plain, keys_track_slot_param_value},
    {"set_cue_level", Async, Family::Tracks, View, keys_cue_source_levelDb_mute},
    {"set_effect_bypass", Async, Family::Tracks, Plain, keys_track_slot_bypass},
    {"set_effect_param", Async, Family::Tracks, Plain, keys_track_slot_param_value},
    {"set_instrument_input", Async, Family::Tracks, View, keys_track_source},
    {"set_master_effect_param", Async, Family::Tracks, Plain, keys_slot_param_value},
    {"set_master_effects", Async, Family::Tracks, View, keys_effects},
    {"set_routing", Async, Family::Tracks, View, keys_track_routing},
    {"set_routing_cell", Async, Family::Tracks, View, keys_source_dest_patch},
    {"set_track_effects", Async, Family::Tracks, View, keys_track_effects},
    {"set_track_mix", Async, Family::Tracks, View, keys_track_change},
    {"set_track_setup", Async, Family::Tracks, View, keys_track_setup},
    {"transfer_effect", Async, Family::Tracks, View, keys_from_slot_to_at_copy},
    {"update_audio_track", Async, Family::Tracks, View, keys_id_patch},
    {"update_bus", Async, Family::Tracks, View, keys_id_patch},
    {"update_track_group", Async, Family::Tracks, View, keys_id_patch},
    // Automation commands
    {"set_automation_point", Sync, Family::Automation, View, keys_track_space_effect_param_value_ramp_from},
    {"remove_audio_automation_point", Async, Family::Automation, View, keys_track_at_param_effect},
    {"remove_automation_point", Async, Family::Automation, View, keys_track_space_effect_param},
    {"remove_bus_automation_point", Async, Family::Automation, View, keys_bus_at_effect_param},
    {"remove_master_automation_point", Async, Family::Automation, View, keys_at_effect_param},
    {"remove_midi_automation_point", Async, Family::Automation, View, keys_track_space_effect_param},
    {"remove_send_automation_point", Async, Family::Automation, View, keys_track_bus_at},
    {"replace_automation_ranges", Async, Family::Automation, View, keys_edits},
    {"set_audio_automation_point", Async, Family::Automation, View, keys_track_at_param_value_ramp_from_effect},
    {"set_automation_holds", Async, Family::Automation, Plain, keys_holds_clear},
    {"set_bus_automation_point", Async, Family::Automation, View, keys_bus_at_effect_param_value_ramp_from},
    {"set_master_automation_point", Async, Family::Automation, View, keys_at_effect_param_value_ramp_from},
    {"set_midi_automation_point", Async, Family::Automation, View, keys_track_space_effect_param_value_ramp_from},
    {"set_send_automation_point", Async, Family::Automation, View, keys_track_bus_at_value_ramp_from},
    // Arrangement and clip operations
    {"clip_ops", Async, Family::Arrangement, Plain, keys_ops},
    {"clip_tempo", Async, Family::Arrangement, Plain, keys_track_clip},
    {"comp_range", Async, Family::Arrangement, View, keys_track_take_from_to},
    {"crossfade_clips", Async, Family::Arrangement, View, keys_track_left_right_length},
    {"delete_clip", Async, Family::Arrangement, View, keys_track_clip},
    {"file_tempo", Async, Family::Arrangement, Plain, keys_path},
    {"get_arrangement", Async, Family::Arrangement, Plain, {}},
    {"import_audio", Async, Family::Arrangement, View, keys_track_path_start},
    {"join_clips", Async, Family::Arrangement, View, keys_track_clips},
    {"normalise_clips", Async, Family::Arrangement, View, keys_track_clips_targetDb},
    {"nudge_clips", Async, Family::Arrangement, View, keys_track_clips_seconds},
    {"reverse_clips", Async, Family::Arrangement, View, keys_track_clips},
    {"set_lanes", Async, Family::Arrangement, View, keys_lanes},
    {"snap_clips", Async, Family::Arrangement, View, keys_track_clips_grid},
    {"split_clip", Async, Family::Arrangement, View, keys_track_clip_at},
    {"tab_clips", Async, Family::Arrangement, Plain, {}},
    {"transpose_clip", Async, Family::Arrangement, View, keys_track_clip_semitones},
    {"update_clip", Async, Family::Arrangement, View, keys_track_clip_patch},
    {"warp_clip", Async, Family::Arrangement, View, keys_track_clip_bpm_firstBeat},
    // MIDI tracks and clips
    {"midi_notes_as_tab", Sync, Family::MidiTracks, Plain, keys_notes_instrument},
    {"add_midi_clip", Async, Family::MidiTracks, View, keys_track_start_length},
    {"add_midi_track", Async, Family::MidiTracks, View, keys_name_program_drums_after_source},
    {"audio_to_midi_track", Async, Family::MidiTracks, View, keys_clip_kind},
    {"bake_midi_effects", Async, Family::MidiTracks, View, keys_id},
    {"delete_midi_clip", Async, Family::MidiTracks, View, keys_id},
    {"duplicate_midi_clip", Async, Family::MidiTracks, View, keys_id_start_track},
    {"join_midi_clips", Async, Family::MidiTracks, View, keys_clips},
    {"midi_groove_of", Async, Family::MidiTracks, Plain, keys_source},
    {"midi_note_tool", Async, Family::MidiTracks, View, keys_clip_notes_tool},
    {"remove_midi_track", Async, Family::MidiTracks, View, keys_id},
    {"set_midi_effect_param", Async, Family::MidiTracks, Plain, keys_track_slot_param_value},
    {"set_midi_notes", Async, Family::MidiTracks, View, keys_clip_notes_cc},
    {"split_midi_clip", Async, Family::MidiTracks, View, keys_id_at},
    {"update_midi_clip", Async, Family::MidiTracks, View, keys_id_patch},
    {"update_midi_track", Async, Family::MidiTracks, View, keys_id_patch},
    // Clip-launcher session commands
    {"add_slot_clip", Async, Family::ClipLauncher, View, keys_track_row_clip},
    {"arrangement_clip_to_slot", Async, Family::ClipLauncher, View, keys_track_clip_row},
    {"back_to_arrangement", Async, Family::ClipLauncher, Plain, {}},
    {"delete_slot_clip", Async, Family::ClipLauncher, View, keys_track_row},
    {"duplicate_slot_clip", Async, Family::ClipLauncher, Plain, keys_track_row},
    {"get_session", Async, Family::ClipLauncher, Plain, {}},
    {"import_slot_audio", Async, Family::ClipLauncher, View, keys_track_row_path},
    {"launch_clip", Async, Family::ClipLauncher, Plain, keys_track_row_down},
    {"launch_scene", Async, Family::ClipLauncher, Plain, keys_row},
    {"move_slot_clip", Async, Family::ClipLauncher, View, keys_track_row_toTrack_toRow},
    {"record_launches", Async, Family::ClipLauncher, Plain, keys_on},
    {"record_slot", Async, Family::ClipLauncher, Plain, keys_track_row},
    {"set_launch_quantise", Async, Family::ClipLauncher, View, keys_quantise},
    {"set_scene", Async, Family::ClipLauncher, View, keys_scene},
    {"slot_to_arrangement", Async, Family::ClipLauncher, View, keys_track_row_at},
    {"stop_all", Async, Family::ClipLauncher, Plain, {}},
    {"stop_clip", Async, Family::ClipLauncher, Plain, keys_track_row},
    {"stop_track", Async, Family::ClipLauncher, Plain, keys_track},
    {"update_slot_clip", Async, Family::ClipLauncher, View, keys_track_row_patch},
    // Audio analysis, transcription and sampled instruments
    {"analyze_take", Sync, Family::Analysis, Plain, keys_path_layers},
    {"build_instrument", Sync, Family::Analysis, Plain, keys_name_takes_layers},
    {"builtin_instruments", Sync, Family::Analysis, Plain, {}},
    {"list_instruments", Sync, Family::Analysis, Plain, {}},
    {"sample_instrument_params", Sync, Family::Analysis, Plain, {}},
    {"audio_clip_chords", Async, Family::Analysis, Plain, keys_clip},
    {"audio_clip_key", Async, Family::Analysis, Plain, keys_clip},
    {"import_sample", Async, Family::Analysis, Plain, keys_path},
    {"midi_clip_chords", Async, Family::Analysis, Plain, keys_clip},
    {"put_chords_on_track", Async, Family::Analysis, View, keys_track_chords},
    {"song_key", Async, Family::Analysis, Plain, {}},
    {"take_to_tab", Async, Family::Analysis, Plain, keys_audioTrack_track_from_to_grid_keep},
    // Built-in effects catalogue and presets
    {"amp_tone", Sync, Family::Effects, Plain, keys_params},
    {"compressor_curve", Sync, Family::Effects, Plain, keys_params},
    {"effect_catalog", Sync, Family::Effects, Plain, {}},
    {"eq_response", Sync, Family::Effects, Plain, keys_params},
    {"midi_effect_catalog", Sync, Family::Effects, Plain, {}},
    {"midi_effect_presets", Sync, Family::Effects, Plain, keys_kind},
    {"rig_names", Sync, Family::Effects, Plain, {}},
    {"chain_presets", Async, Family::Effects, Plain, {}},
    {"delete_chain_preset", Async, Family::Effects, Plain, keys_name},
    {"delete_user_preset", Async, Family::Effects, Plain, keys_target_name},
    {"effect_presets", Async, Family::Effects, Plain, keys_target},
    {"export_chain_preset", Async, Family::Effects, Plain, keys_name_path},
    {"export_user_preset", Async, Family::Effects, Plain, keys_target_name_path},
    {"import_preset", Async, Family::Effects, Plain, keys_path},
    {"load_chain_preset", Async, Family::Effects, View, keys_chain_name_factory},
    {"load_effect_preset", Async, Family::Effects, View, keys_target_name},
    {"load_user_preset", Async, Family::Effects, View, keys_target_name},
    {"plugin_presets", Async, Family::Effects, Plain, keys_key_refresh},
    {"rename_chain_preset", Async, Family::Effects, Plain, keys_from_to_replace},
    {"rename_user_preset", Async, Family::Effects, Plain, keys_target_from_to_replace},
    {"rig_audition", Async, Family::Effects, Plain, keys_chain_name_factory},
    {"rig_audition_end", Async, Family::Effects, Plain, {}},
    {"save_chain_preset", Async, Family::Effects, Plain, keys_chain_name},
    {"save_user_preset", Async, Family::Effects, Plain, keys_target_name},
    {"set_section_rig", Async, Family::Effects, View, keys_space_track_rig},
    {"user_presets", Async, Family::Effects, Plain, keys_target},
    // Plug-in link (desktop side)
    {"close_plugin_editor", Async, Family::PluginLink, Plain, keys_key},
    {"open_plugin_editor", Async, Family::PluginLink, Plain, keys_key},
    {"plugin_editor_open", Async, Family::PluginLink, Plain, keys_key},
    {"plugin_list", Async, Family::PluginLink, Plain, {}},
    {"plugin_load_preset", Async, Family::PluginLink, View, keys_key_id},
    {"plugin_meters", Async, Family::PluginLink, Plain, keys_key},
    {"plugin_panel", Async, Family::PluginLink, Plain, keys_key},
    {"plugin_params", Async, Family::PluginLink, Plain, keys_key},
    {"plugin_status", Async, Family::PluginLink, Plain, {}},
    {"reload_plugin", Async, Family::PluginLink, View, keys_key},
    {"rescan_plugins", Async, Family::PluginLink, Plain, keys_retrySkipped},
    {"set_plugin_folders", Async, Family::PluginLink, Plain, keys_folders},
    // MIDI input, controllers and play-along
    {"controller_bind", Sync, Family::MidiInput, Plain, keys_target_control},
    {"controller_focus_device", Sync, Family::MidiInput, Plain, keys_track_effect},
    {"controller_learn", Sync, Family::MidiInput, Plain, keys_target},
    {"controller_map", Sync, Family::MidiInput, Plain, {}},
    {"controller_set_port", Sync, Family::MidiInput, Plain, keys_port},
    {"lesson_at_space", Sync, Family::MidiInput, Plain, keys_space},
    {"midi_input_set", Sync, Family::MidiInput, Plain, keys_port_track},
    {"midi_input_state", Sync, Family::MidiInput, Plain, {}},
    {"midi_record_start", Sync, Family::MidiInput, Plain, keys_midiTrack},
    {"midi_step_mode", Sync, Family::MidiInput, Plain, keys_on},
    {"open_lesson", Sync, Family::MidiInput, Plain, keys_videoId_at},
    {"play_along_state", Sync, Family::MidiInput, Plain, {}},
    {"play_along_stop", Sync, Family::MidiInput, Plain, {}},
    {"midi_record_stop", Async, Family::MidiInput, Plain, keys_grid_remap_overdub_quantize},
    {"midi_step_write", Async, Family::MidiInput, Plain, keys_track_space_keys_velocities_step_remap},
    {"play_along_chart", Async, Family::MidiInput, Plain, keys_track_difficulty},
    {"play_along_start", Async, Family::MidiInput, Plain, keys_track_windows_input_difficulty},
    // Export, lead sheets and AI DI rendering
    {"aidi_get_server", Sync, Family::Export, Plain, {}},
    {"aidi_set_server", Sync, Family::Export, Plain, keys_url_token},
    {"cancel_export", Sync, Family::Export, Plain, {}},
    {"lead_sheet", Sync, Family::Export, Plain, keys_track},
    {"aidi_check_server", Async, Family::Export, Blocking, {}},
    {"aidi_render", Async, Family::Export, Blocking, keys_track},
    {"aidi_status", Async, Family::Export, Blocking, {}},
    {"bounce_track", Async, Family::Export, Blocking, keys_track_muteSource},
    {"export_audio", Async, Family::Export, Blocking, keys_request},
    {"save_lead_sheet", Async, Family::Export, Plain, keys_track_path},
    // Hub connection and song packages
    {"hub_set_url", Sync, Family::Hub, Plain, keys_url},
    {"package_info", Sync, Family::Hub, Plain, keys_path},
    {"hub_artist", Async, Family::Hub, Plain, keys_id},
    {"hub_artists", Async, Family::Hub, Plain, keys_q_offset_limit},
    {"hub_call", Async, Family::Hub, Plain, keys_op},
    {"hub_download", Async, Family::Hub, Blocking, keys_songId_versionId_idempotencyKey},
    {"hub_forums", Async, Family::Hub, Plain, keys_offset_limit},
    {"hub_live_ticket", Async, Family::Hub, Plain, {}},
    {"hub_login", Async, Family::Hub, Plain, keys_email_password},
    {"hub_logout", Async, Family::Hub, Plain, {}},
    {"hub_preview", Async, Family::Hub, Blocking, keys_songId},
    {"hub_session", Async, Family::Hub, Plain, {}},
    {"hub_song", Async, Family::Hub, Plain, keys_id},
    {"hub_songs", Async, Family::Hub, Plain, keys_query},
    {"hub_status", Async, Family::Hub, Plain, {}},
    {"hub_thread", Async, Family::Hub, Plain, keys_id},
    {"hub_threads", Async, Family::Hub, Plain, keys_forumId_q_offset_limit},
    {"hub_upload", Async, Family::Hub, Blocking, keys_path_songId_idempotencyKey},
    {"open_package", Async, Family::Hub, Plain, keys_path},
    {"share_package", Async, Family::Hub, Plain, keys_dest_info_audioFiles},
    // Collaboration sessions
    {"collab_acked", Sync, Family::Collaboration, Plain, keys_n_seq},
    {"collab_attach", Sync, Family::Collaboration, Plain, keys_me_seq_nextN},
    {"collab_describe", Sync, Family::Collaboration, Plain, keys_changes},
    {"collab_detach", Sync, Family::Collaboration, Plain, {}},
    {"collab_join", Sync, Family::Collaboration, View, keys_me_nextN_snapshotSeq_snapshot_changes},
    {"collab_next_n", Sync, Family::Collaboration, Plain, keys_n},
    {"collab_outgoing", Sync, Family::Collaboration, Plain, {}},
    {"collab_receive", Sync, Family::Collaboration, View, keys_seq_change},
    {"collab_refused", Sync, Family::Collaboration, Plain, keys_n},
    {"collab_snapshot", Sync, Family::Collaboration, Plain, {}},
    {"collab_status", Sync, Family::Collaboration, Plain, {}},
    {"collab_take_dropped", Sync, Family::Collaboration, Plain, {}},
    {"collab_sync_audio", Async, Family::Collaboration, Blocking, keys_projectId},
    // Support services for crash reports, recovery, updates, feedback and training
    {"clear_crash_reports", Sync, Family::Support, Plain, {}},
    {"crash_state", Sync, Family::Support, Plain, {}},
    {"feedback_info", Sync, Family::Support, Plain, {}},
    {"recovery_discard", Sync, Family::Support, Plain, keys_id},
    {"recovery_list", Sync, Family::Support, Plain, {}},
    {"training_examples", Sync, Family::Support, Plain, keys_profile},
    {"training_exercises", Sync, Family::Support, Plain, keys_file},
    {"training_open_exercise", Sync, Family::Support, Plain, keys_id_file},
    {"update_install", Sync, Family::Support, Plain, keys_path},
    {"recovery_restore", Async, Family::Support, View, keys_id},
    {"save_beta_report", Async, Family::Support, Plain, keys_report_path},
    {"save_diagnostics", Async, Family::Support, Plain, keys_path},
    {"send_feedback", Async, Family::Support, Plain, keys_form_report_attach},
    {"send_queued_feedback", Async, Family::Support, Plain, {}},
    {"training_keep_take", Async, Family::Support, Plain, keys_take_profile_sharing_consentConfirmed},
    {"update_check", Async, Family::Support, Plain, {}},
    {"update_download", Async, Family::Support, Plain, {}},
    // Plug-in packs and shipped plug-ins
    {"plugin_pack_cancel", Sync, Family::PluginPacks, Plain, {}},
    {"builtin_plugins", Async, Family::PluginPacks, Plain, {}},
    {"bundled_credits", Async, Family::PluginPacks, Plain, {}},
    {"install_sound_pack", Async, Family::PluginPacks, Plain, keys_path},
    {"open_builtin_guide", Async, Family::PluginPacks, Plain, keys_id},
    {"plugin_pack_install", Async, Family::PluginPacks, Plain, keys_id},
    {"plugin_pack_install_file", Async, Family::PluginPacks, Plain, keys_path},
    {"plugin_pack_remove", Async, Family::PluginPacks, Plain, keys_id},
    {"plugin_packs", Async, Family::PluginPacks, Plain, keys_refresh},
    {"plugin_packs_dismiss", Async, Family::PluginPacks, Plain, {}},
    {"plugin_set_param", Async, Family::PluginPacks, Plain, keys_key_id_value},
    {"third_party_notices", Async, Family::PluginPacks, Plain, {}},
    // Add-ins, themes and assistant
    {"addin_install", Sync, Family::AddIns, Plain, keys_folder},
    {"addin_remove", Sync, Family::AddIns, Plain, keys_id},
    {"addins_list", Sync, Family::AddIns, Plain, {}},
    {"ask_available", Sync, Family::AddIns, Plain, {}},
    {"ask_cancel", Sync, Family::AddIns, Plain, {}},
    {"ask_status", Sync, Family::AddIns, Plain, {}},
    {"theme_current", Sync, Family::AddIns, Plain, {}},
    {"theme_delete", Sync, Family::AddIns, Plain, keys_id},
    {"theme_duplicate", Sync, Family::AddIns, Plain, keys_id_name},
    {"theme_export", Sync, Family::AddIns, Plain, keys_id_path},
    {"theme_get", Sync, Family::AddIns, Plain, keys_id},
    {"theme_import", Sync, Family::AddIns, Plain, keys_path},
    {"theme_save", Sync, Family::AddIns, Plain, keys_theme},
    {"theme_set_current", Sync, Family::AddIns, Plain, keys_id},
    {"theme_tokens", Sync, Family::AddIns, Plain, {}},
    {"themes_list", Sync, Family::AddIns, Plain, {}},
    {"workspace_export", Sync, Family::AddIns, Plain, keys_path_text},
    {"workspace_import", Sync, Family::AddIns, Plain, keys_path},
    {"addin_run", Async, Family::AddIns, Plain, keys_id_params_track_from_to},
    {"ask_chat", Async, Family::AddIns, Blocking, keys_messages},
    {"ask_install", Async, Family::AddIns, Blocking, {}},
    {"ask_install_file", Async, Family::AddIns, Blocking, keys_path},
    {"ask_remove", Async, Family::AddIns, Blocking, {}},
    // Song libraries and TabArea tabs
    {"library_add_folder", Async, Family::Libraries, Plain, keys_path},
    {"library_folders", Async, Family::Libraries, Plain, {}},
    {"library_remove_folder", Async, Family::Libraries, Plain, keys_path},
    {"library_scan", Async, Family::Libraries, Plain, {}},
    {"tabarea_browse", Async, Family::Libraries, Plain, keys_path},
    {"tabarea_open", Async, Family::Libraries, Plain, keys_id},
    {"tabarea_search", Async, Family::Libraries, Plain, keys_query_limit},
    {"tabarea_status", Async, Family::Libraries, Plain, {}},
};

// Taken from the array itself, so the loops and index arrays below grow with the table. Row
// numbers are kept as std::uint16_t, which has room for 65536 rows.
constexpr std::size_t kCount = std::size(kRows);

// The rows stand in the order said above: by family, sync before async, then by name.
constexpr bool rows_in_order() {
    // Comparing each row with the one before it is enough, because the order is transitive: if
    // every neighbouring pair is right, the whole table is. Starting at 1 keeps i - 1 in range.
    for (std::size_t i = 1; i < kCount; ++i) {
        const CommandRow& a = kRows[i - 1];
        const CommandRow& b = kRows[i];
        // The family decides first, and mode and name count only between rows of one family. So
        // set_automation_point may follow update_track_group although its name sorts earlier: the
        // family has changed from Tracks to Automation.
        if (a.family != b.family) {
            // Compares the enumerators by value, so the order of families in the table is the
            // order in which Family declares them. Moving an enumerator there means moving its
            // block of rows here.
            if (a.family > b.family) return false;
        } else if (a.mode != b.mode) {
            // The modes differ at this point, so an async row in front means that a sync row
            // follows it, which is the wrong way round. In the right case the names are not
            // compared: set_automation_point, sync, rightly precedes
            // remove_audio_automation_point, async, although 's' is greater than 'r'.
            if (a.mode == CallMode::Async) return false;
        } else if (!(a.name < b.name)) {
            // The test is strict, so equal names fail as well as descending ones: a row entered
            // twice in the same family and mode stops the build. A name that merely continues
            // another comes after it, as copy_plain follows copy.
            return false;
        }
    }
    return true;
}
// Run by the compiler, so a misplaced row never reaches a running program. The message does not
// name the row; look at the rows added or renamed last.
static_assert(rows_in_order(), "a row is out of place: families in order, sync before async, then by name");

// Rows with the same keys point at the same list, so that no two lists hold the same keys (sorted
// by their keys, rows with the same keys stand side by side).
constexpr bool one_list_per_set_of_keys() {
    // Row numbers are sorted instead of rows, since kRows is constant and its order carries
    // meaning. The array gets a starting value because the function has to be evaluated at compile
    // time.
    std::array<std::uint16_t, kCount> order{};
    for (std::size_t i = 0; i < kCount; ++i) order[i] = static_cast<std::uint16_t>(i);
    // Gives a view of the row's keys, not a copy of the strings, so data() still tells which named
    // list the row points at. The comparison of pointers below depends on that.
    const auto keys_of = [](std::uint16_t i) { return kRows[i].keys; };
    std::sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) {
        // Begin and end come from separate calls, which works because both views look at the same
        // array. Rows with the same keys count as equivalent and may come out in any order among
        // themselves; that does not matter, as the loop below only needs them side by side.
        return std::lexicographical_compare(keys_of(a).begin(), keys_of(a).end(), keys_of(b).begin(), keys_of(b).end());
    });
    for (std::size_t i = 1; i < kCount; ++i) {
        const auto a = keys_of(order[i - 1]);
        const auto b = keys_of(order[i]);
        // Fails only when the pointers differ and the keys agree. Two rows using keys_id have the
        // same pointer and pass; a second array holding just "id" would have another pointer but
        // equal keys and be refused. The form of std::equal with four iterators also compares
        // lengths, so a list is not taken for a longer one that starts with it. Rows without
        // arguments pass because their empty lists have equal pointers.
        if (a.data() != b.data() && std::equal(a.begin(), a.end(), b.begin(), b.end())) return false;
    }
    return true;
}
// When this fails, point the new row at the list already there instead of adding another. A list
// that differs only in the order of its keys is allowed, because order is part of what a list
// says.
static_assert(one_list_per_set_of_keys(), "two rows with the same keys point at two lists");

// Row indices in ascending byte order of their names, for the lookup.
constexpr std::array<std::uint16_t, kCount> sorted_indices() {
    // The table itself cannot be searched by halving, as its names ascend only within one family
    // and mode. This array holds the row numbers in name order and leaves the rows where they are.
    std::array<std::uint16_t, kCount> order{};
    for (std::size_t i = 0; i < kCount; ++i) order[i] = static_cast<std::uint16_t>(i);
    // Has to be the same order that find_command searches by; with any other, the search would
    // miss names that are in the table. '_' is less than any small letter, so plugin_pack_remove
    // comes before plugin_packs.
    std::sort(order.begin(), order.end(), [](std::uint16_t a, std::uint16_t b) { return kRows[a].name < kRows[b].name; });
    return order;
}
// Worked out by the compiler, so there is nothing to set up at start and find_command can be used
// from the very beginning of the program.
constexpr auto kByName = sorted_indices();

// Neither the family nor the prefix gives this list: hub_session, hub_status, package_info,
// open_package and share_package are Hub rows too but are not in it. It has to be kept by hand: a
// command renamed in the table needs its new name here as well, since no check ties the two
// together.
constexpr std::string_view kHubErrorCommands[] = {
    "hub_artist", "hub_artists", "hub_call", "hub_download", "hub_forums", "hub_live_ticket", "hub_login",
    "hub_logout", "hub_preview", "hub_set_url", "hub_song", "hub_songs", "hub_thread", "hub_threads",
    "hub_upload"};

}  // namespace

// The span looks at a constant array that lives as long as the program, so callers may keep it and
// the views in it. Its positions are those find_command returns.
std::span<const CommandRow> command_table() { return kRows; }

// Returns the row's position in command_table(), not its place in the sorted array: open_url gives
// 1, being the second row. A name not in the table gives an empty optional. Only one row can be
// found per name, so names have to differ across the whole table, not just within a family.
std::optional<std::size_t> find_command(std::string_view name) noexcept {
    // Turns away names of impossible length before any comparison. The bounds must let every row
    // through, or that command could not be found although it is in the table: at present the
    // names run from 4 characters, as in copy and undo, to 30 in remove_master_automation_point.
    if (name.size() < min_command_name || name.size() > max_command_name) return std::nullopt;
    // Finds the first name that is not less than the one asked for. The comparison takes a row
    // number on the left and the text on the right, because the array holds numbers and the names
    // have to be fetched from kRows.
    const auto* it = std::lower_bound(kByName.begin(), kByName.end(), name,
                                      [](std::uint16_t i, std::string_view n) { return kRows[i].name < n; });
    // The end has to be tested first, as there is no row to look at there: "zoom" sorts after
    // every name and ends up at the end. Otherwise the row found may just be the next greater one:
    // "copyx" leads to crash_state, which is not equal, so the answer is empty.
    if (it == kByName.end() || kRows[*it].name != name) return std::nullopt;
    return *it;
}

// Gives the family's heading for people to read, worded like the headings between the rows above;
// keep the two alike. The command schema does not use it but writes family_identifier. The views
// returned point at string literals and stay valid.
std::string_view family_name(Family family) {
    switch (family) {
        case Family::ProjectDocument: return "Project document and container";
        case Family::Shell: return "Application shell and command dispatch";
        case Family::OpenDocument: return "Open document lifecycle, history and song files";
        case Family::SongEditing: return "Song and tab editing commands";
        case Family::EngineCore: return "Audio engine core";
        case Family::Playback: return "Playback, recording spool and audio processing";
        case Family::AudioControl: return "Audio control, transport and recording";
        case Family::Tracks: return "Tracks, buses, routing, cue and effect commands";
        case Family::Automation: return "Automation commands";
        case Family::Arrangement: return "Arrangement and clip operations";
        case Family::MidiTracks: return "MIDI tracks and clips";
        case Family::ClipLauncher: return "Clip-launcher session commands";
        case Family::Analysis: return "Audio analysis, transcription and sampled instruments";
        case Family::Effects: return "Built-in effects catalogue and presets";
        case Family::PluginLink: return "Plug-in link (desktop side)";
        case Family::MidiInput: return "MIDI input, controllers and play-along";
        case Family::Export: return "Export, lead sheets and AI DI rendering";
        case Family::Hub: return "Hub connection and song packages";
        case Family::Collaboration: return "Collaboration sessions";
        case Family::Support: return "Support services for crash reports, recovery, updates, feedback and training";
        case Family::PluginPacks: return "Plug-in packs and shipped plug-ins";
        case Family::AddIns: return "Add-ins, themes and assistant";
        case Family::Libraries: return "Song libraries and TabArea tabs";
    }
    // Reached only with a value that matches none of the cases, and gives an empty view. The
    // switch has no default, so a compiler that warns about unhandled enumerators can point out a
    // family added without a heading.
    return {};
}

// Tells whether the command is listed as failing with the Hub's structured error, which
// answer_result writes as an object where other failures are a sentence. The name must match
// exactly; an unknown one gives false, the same as a command that is known but not listed.
bool answers_hub_errors(std::string_view name) {
    // Looks through the names one after another, so the list does not depend on being sorted,
    // unlike the array find_command searches.
    return std::find(std::begin(kHubErrorCommands), std::end(kHubErrorCommands), name) != std::end(kHubErrorCommands);
}

}  // namespace ortle::desktop
