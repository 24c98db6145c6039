/*
 * Ties the recovery and training commands to the functions that do their work. Each declaration
 * pairs a command's name and run mode with a handler, and the bindings after the lambda supply its
 * parameters in the same order. The handlers hold no state: they pass on shared objects, the app's
 * environment or the caller's arguments and return the result, and only the restore wraps its
 * answer for the view.
 */
#include "commands/support/recovery_commands.hpp"

#include <optional>
#include <string>

#include "app/document_names.hpp"
#include "args/argument_records.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/document/docs.hpp"
#include "support/recovery.hpp"
#include "support/training.hpp"

namespace ortle::desktop {

void register_recovery_commands(CommandSet& commands) {
    // The listing takes no caller arguments; the shared Recovery object is its one input.
    declare(commands, {"recovery_list", Sync, Family::Support, Plain},
            make_handler([](Recovery& rec) { return recovery_list(rec); }, state<Recovery>("rec")));
    // The id is a required argument here, bound with arg rather than opt.
    declare(commands, {"recovery_discard", Sync, Family::Support, Plain},
            make_handler([](Recovery& rec, std::string id) { return recovery_discard(rec, id); },
                         state<Recovery>("rec"), arg<std::string>("id")));
    // Audio is taken for the installation's sake: the restored document goes to the audio side.
    declare(commands, {"recovery_restore", Async, Family::Support, View},
            make_handler([](Recovery& rec, Docs& docs, Audio&,
                            std::string id) { return view_answer(restore_recovery_entry(rec, docs, id)); },
                         state<Recovery>("rec"), state<Docs>("docs"), state<Audio>("audio"),
                         arg<std::string>("id")));
}

void register_training_data_commands(CommandSet& commands) {
    // This handler needs neither the app nor its folders, so the optional file is its only
    // binding.
    declare(commands, {"training_exercises", Sync, Family::Support, Plain},
            make_handler([](std::optional<std::string> file) { return training_exercises(file); },
                         opt<std::string>("file")));
    declare(commands, {"training_open_exercise", Sync, Family::Support, Plain},
            make_handler(
                [](App& app, std::string id, std::optional<std::string> file) {
                    // The environment is read from the app at each call, so the handler captures
                    // nothing when it is registered.
                    return training_open_exercise(app.environment(), id, file);
                },
                app_handle(), arg<std::string>("id"), opt<std::string>("file")));
    declare(commands, {"training_examples", Sync, Family::Support, Plain},
            make_handler(
                [](App& app, std::optional<std::string> profile) {
                    return training_examples(app.environment(), profile);
                },
                app_handle(), opt<std::string>("profile")));
    // Declared Async, unlike the other three training commands. The consent flag arrives under the
    // key "consentConfirmed" and is passed on unchecked, so the decision about it belongs to
    // training_keep_take.
    declare(commands, {"training_keep_take", Async, Family::Support, Plain},
            make_handler(
                [](App& app, Docs& docs, Audio& audio, std::string take, std::string profile, Sharing sharing,
                   bool consent) {
                    return training_keep_take(app.environment(), docs, audio, take, profile, sharing,
                                              consent);
                },
                app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<std::string>("take"),
                arg<std::string>("profile"), arg<Sharing>("sharing"), arg<bool>("consentConfirmed")));
}

}  // namespace ortle::desktop
