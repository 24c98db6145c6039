#include "commands/addins/addin_commands.hpp"

#include <string>
#include <utility>

#include "addins/addin_runner.hpp"
#include "addins/addin_store.hpp"
#include "answers/answer.hpp"
#include "app/app.hpp"
#include "dispatch/handler.hpp"
#include "document/docs.hpp"
#include "ortle/json/read/messages.hpp"

namespace ortle::desktop {

namespace {

// The reader's words for a value that is not the map "params" must be.
std::string not_a_map(const json::Value& v) {
    namespace m = json;
    std::string found;
    if (v.is_null()) found = std::string(m::found_null);
    else if (const bool* b = v.as_bool()) found = m::found_bool(*b);
    else if (const std::uint64_t* u = v.as_u64()) found = m::found_u64(*u);
    else if (const std::int64_t* i = v.as_i64()) found = m::found_i64(*i);
    else if (const double* d = v.as_f64()) found = m::found_f64(*d);
    else if (const std::string* s = v.as_string()) found = m::found_string(*s);
    else found = "sequence";
    return "invalid type: " + found + ", expected a map";
}

}  // namespace

void register_addin_commands(CommandSet& commands) {
    using S = std::string;
    must_add(commands, "addins_list", make_handler(
                                          [](App& a) -> base::Result<AnswerText> {
                                              auto list = list_addins(a.environment());
                                              if (!list) return base::fail(std::move(list).error());
                                              return AnswerText{serialize_addin_list(*list)};
                                          },
                                          app_handle()));
    must_add(commands, "addin_install", make_handler(
                                            [](App& a, S folder) -> base::Result<AnswerText> {
                                                auto installed = install_addin(a.environment(), folder);
                                                if (!installed) return base::fail(std::move(installed).error());
                                                return AnswerText{addin_manifest_compact(*installed)};
                                            },
                                            app_handle(), arg<S>("folder")));
    using U64 = std::uint64_t;
    must_add(commands, "addin_run",
             make_handler(
                 [](App& a, Docs& docs, S id, json::Value params, U64 track, U64 from, U64 to)
                     -> base::Result<AddinRunResult> {
                     json::Object* choices = params.as_object();
                     if (!choices) return base::fail(not_a_map(params));
                     return run_addin(a.environment(), docs, AddinRunRequest{std::move(id), std::move(*choices), track, from, to});
                 },
                 app_handle(), state<Docs>("docs"), arg<S>("id"), arg<json::Value>("params"), arg<U64>("track"),
                 arg<U64>("from"), arg<U64>("to")));
    must_add(commands, "addin_remove",
             make_handler([](App& a, S id) { return remove_addin(a.environment(), id); }, app_handle(), arg<S>("id")));
}

}  // namespace ortle::desktop
