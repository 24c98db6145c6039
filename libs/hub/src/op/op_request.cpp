#include "ortle/hub/op/op_request.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "ortle/hub/address.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::hub {
namespace {

// One row of the operation table, at the operation's index in HubOp. "{key}" in a path stands
// for the field of that key, checked as an item id and percent-encoded. The rest of a request
// follows from the operation's fields: paged lists (those with `offset` and `limit`) put them in
// the query, with `state` third; `before` is appended to the path; an operation with an
// `idempotencyKey` is sent in the keyed POST form; a POST, PUT or PATCH carries the fields that
// are neither in the path nor the key as its body (none when no field is left).
struct OpRow {
    std::string_view tag;
    std::string_view method;
    std::string_view path;
    std::string_view capability;
    bool session;
};

constexpr bool with_session = true;
constexpr bool without_session = false;

constexpr std::array<OpRow, hub_op_count> op_rows{{
    {"register", "POST", "/auth/register", "accounts", without_session},
    {"verify", "POST", "/auth/verify", "accounts", without_session},
    {"resendVerification", "POST", "/auth/resend-verification", "accounts", without_session},
    {"forgotPassword", "POST", "/auth/forgot-password", "accounts", without_session},
    {"resetPassword", "POST", "/auth/reset-password", "accounts", without_session},
    {"me", "GET", "/me", "accounts", with_session},
    {"profile", "GET", "/profiles/{id}", "profiles", without_session},
    {"updateProfile", "PATCH", "/me/profile", "profiles", with_session},
    {"follow", "PUT", "/artists/{artistId}/follow", "profiles", with_session},
    {"unfollow", "DELETE", "/artists/{artistId}/follow", "profiles", with_session},
    {"following", "GET", "/me/following", "profiles", with_session},
    {"updateArtist", "PATCH", "/artists/{id}", "profiles", with_session},
    {"block", "PUT", "/me/blocks/{userId}", "profiles", with_session},
    {"unblock", "DELETE", "/me/blocks/{userId}", "profiles", with_session},
    {"blocks", "GET", "/me/blocks", "profiles", with_session},
    {"uploadStatus", "GET", "/uploads/{id}", "uploads", with_session},
    {"cancelUpload", "DELETE", "/uploads/{id}", "uploads", with_session},
    {"publish", "POST", "/uploads/{id}/publish", "uploads", with_session},
    {"versions", "GET", "/songs/{songId}/versions", "uploads", without_session},
    {"updateSong", "PATCH", "/songs/{id}", "uploads", with_session},
    {"reviews", "GET", "/songs/{songId}/reviews", "reviews", without_session},
    {"saveReview", "PUT", "/songs/{songId}/reviews/me", "reviews", with_session},
    {"deleteReview", "DELETE", "/songs/{songId}/reviews/me", "reviews", with_session},
    {"helpful", "PUT", "/reviews/{reviewId}/helpful", "reviews", with_session},
    {"unhelpful", "DELETE", "/reviews/{reviewId}/helpful", "reviews", with_session},
    {"newThread", "POST", "/forums/{forumId}/threads", "forum_writes", with_session},
    {"newPost", "POST", "/threads/{threadId}/posts", "forum_writes", with_session},
    {"editPost", "PATCH", "/posts/{postId}", "forum_writes", with_session},
    {"deletePost", "DELETE", "/posts/{postId}", "forum_writes", with_session},
    {"threadPosts", "GET", "/threads/{threadId}/posts", "forum_writes", without_session},
    {"subscribe", "PUT", "/threads/{threadId}/subscription", "forum_writes", with_session},
    {"unsubscribe", "DELETE", "/threads/{threadId}/subscription", "forum_writes", with_session},
    {"markThreadRead", "PUT", "/threads/{threadId}/read", "forum_writes", with_session},
    {"subscriptions", "GET", "/me/subscriptions", "forum_writes", with_session},
    {"voteThread", "PUT", "/threads/{threadId}/vote", "forum_votes", with_session},  // DELETE for 0
    {"reactPost", "PUT", "/posts/{postId}/reaction", "forum_reactions", with_session},  // DELETE without kind
    {"startConversation", "POST", "/conversations", "messages", with_session},
    {"conversations", "GET", "/me/conversations", "messages", with_session},
    {"messages", "GET", "/conversations/{conversationId}/messages", "messages", with_session},
    {"sendMessage", "POST", "/conversations/{conversationId}/messages", "messages", with_session},
    {"markConversationRead", "PUT", "/conversations/{conversationId}/read", "messages", with_session},
    {"privacy", "GET", "/me/privacy", "messages", with_session},
    {"setPrivacy", "PATCH", "/me/privacy", "messages", with_session},
    {"sharedProjects", "GET", "/projects", "shared_projects", with_session},
    {"newSharedProject", "POST", "/projects", "shared_projects", with_session},
    {"sharedProject", "GET", "/projects/{id}", "shared_projects", with_session},
    {"inviteToProject", "POST", "/projects/{projectId}/invites", "shared_projects", with_session},
    {"projectHistory", "GET", "/projects/{projectId}/history", "shared_projects", with_session},
    {"acceptInvite", "POST", "/invites/accept", "shared_projects", with_session},
    {"removeProjectMember", "DELETE", "/projects/{projectId}/members/{accountId}", "shared_projects", with_session},
    {"deleteSharedProject", "DELETE", "/projects/{id}", "shared_projects", with_session},
    {"report", "POST", "/reports", "moderation", with_session},
    {"moderationReports", "GET", "/moderation/reports", "moderation", with_session},
    {"moderationAction", "POST", "/moderation/reports/{reportId}/actions", "moderation", with_session},
    {"takedown", "POST", "/takedowns", "moderation", with_session},
}};

HubError invalid_request(std::string message) { return hub_error("invalid", "invalid_request", std::move(message)); }

template <std::size_t N>
bool one_of(std::string_view word, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

constexpr std::array<std::string_view, 6> reactions{"like", "love", "haha", "wow", "sad", "thanks"};
constexpr std::array<std::string_view, 6> report_targets{"message", "profile", "review", "thread", "song", "post"};
constexpr std::array<std::string_view, 4> report_reasons{"spam", "abuse", "other", "copyright"};
constexpr std::array<std::string_view, 3> moderation_actions{"restore", "dismiss", "hide"};

bool is_score(std::uint8_t s) { return s >= 1 && s <= 5; }

// The checks of words and ranges, which come before every id. True when the operation takes
// something back (a vote of 0, a reaction without a kind) and is sent as a DELETE.
HubResult<bool> check_vocabulary(const HubOp& operation) {
    if (const auto* review = std::get_if<op::SaveReview>(&operation)) {
        if (!is_score(review->accuracy) || !is_score(review->playability) || !is_score(review->overall))
            return base::unexpected(invalid_request("Scores are 1 to 5."));
    } else if (const auto* vote = std::get_if<op::VoteThread>(&operation)) {
        if (vote->value == 0) return true;
        if (vote->value != 1 && vote->value != -1)
            return base::unexpected(invalid_request("Gain is +1, Mute is -1 (0 takes it back)."));
    } else if (const auto* reaction = std::get_if<op::ReactPost>(&operation)) {
        if (!reaction->kind) return true;
        if (!one_of(*reaction->kind, reactions)) return base::unexpected(invalid_request("Unknown reaction."));
    } else if (const auto* report = std::get_if<op::Report>(&operation)) {
        if (!one_of(report->target_type, report_targets) || !one_of(report->reason, report_reasons))
            return base::unexpected(invalid_request("Unknown report target or reason."));
    } else if (const auto* action = std::get_if<op::ModerationAction>(&operation)) {
        if (!one_of(action->action, moderation_actions))
            return base::unexpected(invalid_request("Unknown moderation action."));
    }
    return false;
}

// One member of an operation as its description writes it: the key and the value.
struct Member {
    std::string_view key;
    json::Value value;
};
using Members = std::vector<Member>;

const json::Value* find(const Members& members, std::string_view key) {
    for (const Member& m : members)
        if (m.key == key) return &m.value;
    return nullptr;
}

// Takes the writing of one operation's members (a key, then its value) and keeps each member as
// a value, in declared order; lists and objects inside a member are built by a value builder.
class MemberCollector {
public:
    static constexpr bool builds_value = true;

    explicit MemberCollector(Members& members) : members_(members) {}

    void null() { put(json::Value()); }
    void boolean(bool b) { put(json::Value(b)); }
    void u64(std::uint64_t x) { put(json::Value(x)); }
    void i64(std::int64_t x) { put(json::Value(x)); }
    void f64(double x) { put(json::Value(x)); }
    void f32(float x) { put(json::Value(x)); }
    void string(std::string_view s) { put(json::Value(s)); }
    void value(json::Value v) { put(std::move(v)); }

    void begin_array() { open().begin_array(); }
    void end_array() {
        nested_.end_array();
        close();
    }
    void begin_object() { open().begin_object(); }
    void end_object() {
        nested_.end_object();
        close();
    }
    void key(std::string_view k) {
        if (depth_ == 0) key_ = k;  // the description's own key, which outlives the collector
        else nested_.key(k);
    }

private:
    void put(json::Value v) {
        if (depth_ == 0) members_.push_back({key_, std::move(v)});
        else nested_.value(std::move(v));
    }
    json::ValueBuilder& open() {
        ++depth_;
        return nested_;
    }
    void close() {
        if (--depth_ == 0) members_.push_back({key_, nested_.take()});
    }

    Members& members_;
    json::ValueBuilder nested_;
    std::string_view key_;
    int depth_ = 0;
};

// The operation's fields as its own description writes them: texts, lists, numbers, and null
// for an absent optional. The four operations without fields have none.
Members members_of(const HubOp& operation) {
    Members members;
    std::visit(
        [&](const auto& alternative) {
            using A = std::decay_t<decltype(alternative)>;
            if constexpr (json::Described<A>) {
                const auto& record = json::description<A>();
                members.reserve(record.size);
                MemberCollector collector(members);
                record.write_fields(collector, alternative);
            }
        },
        operation);
    return members;
}

// The row's path with each "{key}" replaced by its checked id, in path order; the keys it used.
HubResult<std::string> fill_path(std::string_view pattern, const Members& fields,
                                 std::vector<std::string_view>& used) {
    std::string path;
    path.reserve(pattern.size() + 16);
    while (!pattern.empty()) {
        const std::size_t open = pattern.find('{');
        path.append(pattern.substr(0, open));
        if (open == std::string_view::npos) break;
        const std::size_t close = pattern.find('}', open);
        const std::string_view key = pattern.substr(open + 1, close - open - 1);
        const json::Value* id = find(fields, key);
        assert(id && id->is_string());
        auto segment = check_item_id(*id->as_string());
        if (!segment) return base::unexpected(std::move(segment).error());
        path.append(*segment);
        used.push_back(key);
        pattern.remove_prefix(close + 1);
    }
    return path;
}

std::optional<std::uint32_t> as_u32(const json::Value* v) {
    if (const std::uint64_t* u = v ? v->as_u64() : nullptr) return static_cast<std::uint32_t>(*u);
    return std::nullopt;
}

}  // namespace

std::vector<QueryPair> paging_query(std::optional<std::uint32_t> offset, std::optional<std::uint32_t> limit) {
    auto digits = [](std::optional<std::uint32_t> v) { return v ? std::to_string(*v) : std::string(); };
    return {{"offset", digits(offset)}, {"limit", digits(limit)}};
}

OpRequest keyed_post(std::string path, std::optional<json::Value> body, std::string idempotency_key) {
    OpRequest request;
    request.path = std::move(path);
    request.idempotency_key = std::move(idempotency_key);
    request.body = std::move(body);
    request.method = "POST";
    request.needs_session = true;
    request.key_required = true;
    return request;
}

HubResult<OpRequest> build_op_request(const HubOp& operation) {
    const auto withdrawn = check_vocabulary(operation);
    if (!withdrawn) return base::unexpected(withdrawn.error());

    const OpRow& row = op_rows[operation.index()];
    assert(row.tag == json::description<HubOp>().name_of(operation));
    Members fields = members_of(operation);

    std::vector<std::string_view> in_path;
    auto path = fill_path(row.path, fields, in_path);
    if (!path) return base::unexpected(std::move(path).error());
    if (const json::Value* before = find(fields, "before")) {
        if (const std::uint64_t* mark = before->as_u64()) path->append("?before=").append(std::to_string(*mark));
    }

    const std::string_view method = *withdrawn ? "DELETE" : row.method;
    std::optional<json::Value> body;
    if (method == "POST" || method == "PUT" || method == "PATCH") {
        // Values are moved out; what is looked at below (the key, the paging of a list) is
        // never part of a body.
        std::vector<json::Object::Entry> members;
        members.reserve(fields.size());
        for (Member& field : fields) {
            if (field.key == "idempotencyKey" ||
                std::find(in_path.begin(), in_path.end(), field.key) != in_path.end())
                continue;
            members.emplace_back(std::string(field.key), std::move(field.value));
        }
        if (!members.empty()) body = json::Value(json::Object::from_entries(std::move(members)));
    }

    OpRequest request;
    if (const json::Value* key = find(fields, "idempotencyKey")) {
        request = keyed_post(std::move(*path), std::move(body), *key->as_string());
    } else {
        request.path = std::move(*path);
        request.body = std::move(body);
        request.method = method;
        request.needs_session = row.session;
        const json::Value* offset = find(fields, "offset");
        const json::Value* limit = find(fields, "limit");
        if (offset && limit) {
            request.query = paging_query(as_u32(offset), as_u32(limit));
            if (const json::Value* state = find(fields, "state"))
                request.query.push_back({"state", state->is_string() ? *state->as_string() : std::string()});
        }
    }
    request.capability = row.capability;
    return request;
}

}  // namespace ortle::hub
