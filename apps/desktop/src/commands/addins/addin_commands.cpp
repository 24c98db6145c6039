/*
 * Connects the add-in commands to the store and the runner: each handler takes the environment
 * from the app and hands its arguments on. Listing, installing and removing need nothing more,
 * while running also takes the open documents. Results and failures go back as the called function
 * returns them.
 */
#include "commands/addins/addin_commands.hpp"

#include <string>
#include <utility>

#include "addins/addin_runner.hpp"
#include "addins/addin_store.hpp"
#include "app/app.hpp"
#include "app/document_names.hpp"
#include "args/key_maps.hpp"
#include "dispatch/answer.hpp"
#include "dispatch/handler.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop {

void register_addin_commands(CommandSet& commands) {
    using S = std::string;
    declare(commands, {"addins_list", Sync, Family::AddIns, Plain},
            make_handler(
                [](App& a) { return list_addins(a.environment()); },
                app_handle()));
    declare(commands, {"addin_install", Sync, Family::AddIns, Plain},
            make_handler(
                [](App& a, S folder) { return install_addin(a.environment(), folder); },
                app_handle(), arg<S>("folder")));
    using U64 = std::uint64_t;
    // The one command here that is marked as writing the document and that takes Docs, since a run
    // works on a track and a from/to range.
    declare(commands, {"addin_run", Async, Family::AddIns, Plain, WritesDocument},
            make_handler(
                [](App& a, Docs& docs, S id, AddinParams params, U64 track, U64 from,
                   U64 to) -> base::Result<AddinRunResult> {
                    json::Object choices;
                    // The parameters arrive by value, so their values can be moved into the JSON
                    // object; they are not read again afterwards.
                    for (auto& [key, value] : params)
                        choices.insert(key, std::move(value));
                    return run_addin(a.environment(), docs,
                                     AddinRunRequest{std::move(id), std::move(choices), track, from, to});
                },
                app_handle(), state<Docs>("docs"), arg<S>("id"), arg<AddinParams>("params"),
                arg<U64>("track"), arg<U64>("from"), arg<U64>("to")));
    declare(commands, {"addin_remove", Sync, Family::AddIns, Plain},
            make_handler([](App& a, S id) { return remove_addin(a.environment(), id); }, app_handle(),
                         arg<S>("id")));
}

}  // namespace ortle::desktop
