/*
 * Registers the asynchronous commands for effect presets, chain presets, the rig audition and
 * preset files. Each handler receives its states and arguments by position from the descriptors
 * listed after the lambda, then passes them to a function under presets/ that does the work. The
 * lambdas add little beyond filling in a default for an absent flag. Commands that load a preset
 * into the document are declared View, the others Plain.
 */
#include "commands/effects/preset_commands.hpp"

#include <optional>
#include <string>

#include "audio/audio_state.hpp"
#include "dispatch/handler.hpp"
#include "presets/chain_presets.hpp"
#include "presets/preset_files.hpp"
#include "presets/user_presets.hpp"

namespace ortle::desktop {

// The descriptors after each lambda pair with its parameters by position, so the two lists must
// keep the same order and length. Where neighbours share a type, as with two Text arguments, the
// compiler cannot notice a swap.
void register_preset_commands(CommandSet& commands) {
    using targets::Target;
    using Text = std::string;
    // Audio is listed as a state but left unnamed in the lambda, because the body does not use it.
    // The descriptor still has to stay while the parameter does.
    declare(commands, {"effect_presets", Async, Family::Effects, Plain},
            make_handler([](Docs& docs, Audio&, Target target) { return effect_presets_body(docs, target); },
                         state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target")));
    // Loading needs the audio state as well as the document, so here Audio is named and handed on,
    // unlike in the listing command above.
    declare(commands, {"load_effect_preset", Async, Family::Effects, View},
            make_handler([](Docs& docs, Audio& audio, Target target,
                            Text name) { return load_effect_preset_body(docs, audio, target, name); },
                         state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target"),
                         arg<Text>("name")));
    // User presets need the application handle in addition to the document, which the factory
    // presets of effect_presets do without.
    declare(commands, {"user_presets", Async, Family::Effects, Plain},
            make_handler([](App& app, Docs& docs, Audio&,
                            Target target) { return user_presets_body(app, docs, target); },
                         app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target")));
    // Saving changes the stored presets and not the document view, hence Plain although Docs is
    // passed to the body.
    declare(commands, {"save_user_preset", Async, Family::Effects, Plain},
            make_handler([](App& app, Docs& docs, Audio&, Target target,
                            Text name) { return save_user_preset_body(app, docs, target, name); },
                         app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target"),
                         arg<Text>("name")));
    declare(commands, {"load_user_preset", Async, Family::Effects, View},
            make_handler([](App& app, Docs& docs, Audio& audio, Target target,
                            Text name) { return load_user_preset_body(app, docs, audio, target, name); },
                         app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target"),
                         arg<Text>("name")));
    // "from" and "to" are both Text, so exchanging their descriptors would still compile and would
    // rename in the wrong direction.
    declare(
        commands, {"rename_user_preset", Async, Family::Effects, Plain},
        make_handler(
            [](App& app, Docs& docs, Audio&, Target target, Text from, Text to, std::optional<bool> replace) {
                // A call without "replace" counts as false, so replacing has to be asked for
                // explicitly.
                return rename_user_preset_body(app, docs, target, from, to, replace.value_or(false));
            },
            app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target"),
            arg<Text>("from"), arg<Text>("to"), opt<bool>("replace")));
    declare(commands, {"delete_user_preset", Async, Family::Effects, Plain},
            make_handler([](App& app, Docs& docs, Audio&, Target target,
                            Text name) { return delete_user_preset_body(app, docs, target, name); },
                         app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target"),
                         arg<Text>("name")));

    // Chain presets and the rig audition.
    using targets::ChainTarget;
    // Listing chain presets takes neither a target nor a document: the application handle is all
    // that the body receives.
    declare(commands, {"chain_presets", Async, Family::Effects, Plain},
            make_handler([](App& app) { return chain_presets_body(app); }, app_handle()));
    // A chain is addressed by ChainTarget, not by the Target of the single-effect commands, and
    // its descriptor key is "chain" instead of "target".
    declare(commands, {"save_chain_preset", Async, Family::Effects, Plain},
            make_handler([](App& app, Docs& docs, Audio&, ChainTarget chain,
                            Text name) { return save_chain_preset_body(app, docs, chain, name); },
                         app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<ChainTarget>("chain"),
                         arg<Text>("name")));
    declare(commands, {"load_chain_preset", Async, Family::Effects, View},
            make_handler(
                [](App& app, Docs& docs, Audio& audio, ChainTarget chain, Text name,
                   std::optional<bool> factory) {
                    // An absent "factory" means false, so a bare name is passed on as a
                    // non-factory one. Callers wanting a factory chain must send true.
                    return load_chain_preset_body(app, docs, audio, chain, name, factory.value_or(false));
                },
                app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<ChainTarget>("chain"),
                arg<Text>("name"), opt<bool>("factory")));
    // Deleting and renaming work on the name alone, with no chain and no Docs, since no open
    // document is involved in the call.
    declare(commands, {"delete_chain_preset", Async, Family::Effects, Plain},
            make_handler([](App& app, Text name) { return delete_chain_preset_body(app, name); },
                         app_handle(), arg<Text>("name")));
    declare(commands, {"rename_chain_preset", Async, Family::Effects, Plain},
            make_handler(
                [](App& app, Text from, Text to, std::optional<bool> replace) {
                    return rename_chain_preset_body(app, from, to, replace.value_or(false));
                },
                app_handle(), arg<Text>("from"), arg<Text>("to"), opt<bool>("replace")));
    // The audition takes the same arguments as load_chain_preset, with the same default for
    // "factory", but is declared Plain and so does not answer as a View command.
    declare(commands, {"rig_audition", Async, Family::Effects, Plain},
            make_handler(
                [](App& app, Docs& docs, Audio& audio, ChainTarget chain, Text name,
                   std::optional<bool> factory) {
                    return rig_audition_body(app, docs, audio, chain, name, factory.value_or(false));
                },
                app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<ChainTarget>("chain"),
                arg<Text>("name"), opt<bool>("factory")));
    // Ending the audition names no chain or preset: the body gets only Docs and Audio and must
    // find what to end from them.
    declare(commands, {"rig_audition_end", Async, Family::Effects, Plain},
            make_handler([](Docs& docs, Audio& audio) { return rig_audition_end_body(docs, audio); },
                         state<Docs>("docs"), state<Audio>("audio")));

    // Preset files.
    declare(commands, {"export_user_preset", Async, Family::Effects, Plain},
            make_handler([](App& app, Docs& docs, Audio&, Target target, Text name,
                            Text path) { return export_user_preset_body(app, docs, target, name, path); },
                         app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target"),
                         arg<Text>("name"), arg<Text>("path")));
    // "name" comes before "path" and both are Text, so this order must match the lambda's
    // parameters.
    declare(
        commands, {"export_chain_preset", Async, Family::Effects, Plain},
        make_handler([](App& app, Text name, Text path) { return export_chain_preset_body(app, name, path); },
                     app_handle(), arg<Text>("name"), arg<Text>("path")));
    declare(commands, {"import_preset", Async, Family::Effects, Plain},
            make_handler(
                [](App& app, Docs& docs, Text path) {
                    // The plugin resolver is built from the engine slots reached through Docs,
                    // which is why an import asks for Docs though it names no target.
                    return import_preset_file(app.environment(), plugin_resolver(docs.engine().slots()),
                                              path);
                },
                app_handle(), state<Docs>("docs"), arg<Text>("path")));
}

}  // namespace ortle::desktop
