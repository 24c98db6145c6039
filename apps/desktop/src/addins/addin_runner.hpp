#pragma once
// Running an add-in on a part of one track: the request built from a copy of the song, the
// module run in the sandbox with no lock held (fuel and memory bounded, no host functions), the
// answer read and every edit checked against the permission, the track and the part, and the
// edits applied through the edit path as one undo step.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "addins/manifest.hpp"
#include "app/document_names.hpp"
#include "app/environment.hpp"
#include "ortle/base/result.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::desktop {

// The reply of addin_run.
struct AddinRunResult {
    DocumentView update;
    std::uint64_t edits = 0;  // the answer's edits applied
    std::string message;
};

inline auto describe_json(json::Tag<AddinRunResult>) {
    using R = AddinRunResult;
    return json::record<R>("AddinRunResult", json::field("update", &R::update), json::field("edits", &R::edits),
                           json::field("message", &R::message));
}

// The limits of one run.
inline constexpr std::uint64_t kAddinRunFuel = 500'000'000;
inline constexpr std::uint32_t kAddinMemoryPages = 1024;  // 64 MiB
inline constexpr std::uint64_t kMaxAddinAnswerBytes = 16'777'216;
inline constexpr std::size_t kMaxAddinEdits = 100'000;

// The "params" object handed to the add-in: each option's resolved value from the user's choice
// and its default.
json::Value resolve_addin_params(const std::vector<AddinParam>& params, const json::Object& choices);

// The request's bytes: compact JSON, every object's keys in byte order. `to` is clipped to the
// track's length already; `track` is a track of the song.
std::string addin_request(std::string_view addin_id, const json::Value& params, const core::Song& song,
                          std::uint64_t track, std::uint64_t from, std::uint64_t to);

// The sentence of a failed call into the module.
std::string run_failure_text(std::string_view description);

// Whether an edit of the answer stays within what the run may change.
bool addin_edit_allowed(const json::Value& edit, std::uint64_t track, std::uint64_t from, std::uint64_t to,
                        std::uint64_t strings);

// What an answer asks for once it passed every check: the edits in the edit format, its message.
struct AddinAnswer {
    std::vector<core::editjson::EditJson> ops;
    std::string message;
};

// Reads the answer's bytes and checks it: JSON, no "error", at most kMaxAddinEdits edits, each
// within the run's track, part and strings (and only with the "editNotes" permission), each in
// the edit format. The sentence of the first check that fails.
base::Result<AddinAnswer> read_addin_answer(std::string_view bytes, bool may_edit, std::uint64_t track,
                                            std::uint64_t from, std::uint64_t to, std::uint64_t strings);

struct AddinRunRequest {
    std::string id;
    json::Object choices;
    std::uint64_t track = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

// Runs the add-in. `after_module` (tests only) is called once the module has answered, before
// the edits are applied. Once `stop` is requested the module is stopped within a slice of its
// fuel and the run ends with kAddinCancelled, nothing applied.
base::Result<AddinRunResult> run_addin(const Environment& env, Docs& docs, const AddinRunRequest& request,
                                       const std::function<void()>& after_module = {}, std::stop_token stop = {});

// The sentence of a run that was cancelled.
inline constexpr std::string_view kAddinCancelled = "The add-in was cancelled; nothing was changed.";

// The sentence when the document's tracks are no longer the ones the add-in was run on.
inline constexpr std::string_view kAddinTracksChanged = "The song's tracks changed while the add-in ran; run it again.";

}  // namespace ortle::desktop
