#include "commands/effects/preset_commands.hpp"

#include <optional>
#include <string>

#include "audio/audio_state.hpp"
#include "dispatch/handler.hpp"
#include "presets/user_presets.hpp"

namespace ortle::desktop {

void register_preset_commands(CommandSet& commands) {
    using targets::Target;
    using Text = std::string;
    must_add(commands, "effect_presets",
             make_handler([](Docs& docs, Audio&, Target target) { return effect_presets_body(docs, target); },
                          state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target")));
    must_add(commands, "load_effect_preset",
             make_handler([](Docs& docs, Audio& audio, Target target,
                             Text name) { return load_effect_preset_body(docs, audio, target, name); },
                          state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target"), arg<Text>("name")));
    must_add(commands, "user_presets",
             make_handler([](App& app, Docs& docs, Audio&, Target target) { return user_presets_body(app, docs, target); },
                          app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target")));
    must_add(commands, "save_user_preset",
             make_handler([](App& app, Docs& docs, Audio&, Target target,
                             Text name) { return save_user_preset_body(app, docs, target, name); },
                          app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target"),
                          arg<Text>("name")));
    must_add(commands, "load_user_preset",
             make_handler([](App& app, Docs& docs, Audio& audio, Target target,
                             Text name) { return load_user_preset_body(app, docs, audio, target, name); },
                          app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target"),
                          arg<Text>("name")));
    must_add(commands, "rename_user_preset",
             make_handler(
                 [](App& app, Docs& docs, Audio&, Target target, Text from, Text to, std::optional<bool> replace) {
                     return rename_user_preset_body(app, docs, target, from, to, replace.value_or(false));
                 },
                 app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target"), arg<Text>("from"),
                 arg<Text>("to"), opt<bool>("replace")));
    must_add(commands, "delete_user_preset",
             make_handler([](App& app, Docs& docs, Audio&, Target target,
                             Text name) { return delete_user_preset_body(app, docs, target, name); },
                          app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<Target>("target"),
                          arg<Text>("name")));
}

}  // namespace ortle::desktop
