/*
 * Gives every Hub operation a type of its own, so that the type held in a HubOp says what is
 * asked. A call's JSON goes to read_hubop; the tag list at the end links each "op" name to a
 * struct, and that struct's describe_json links JSON keys to members. An operation with fields
 * therefore needs four matching entries: the struct, its describe_json, its place in the variant
 * and its tag. One without fields needs no describe_json and is listed with unit. The structs are
 * plain values with no shared state, and a successful read does not mean that a request can be
 * built from them.
 */
#pragma once
// The Hub operations the front end runs through `hub_call`: 55 operations, each a struct of its
// fields, held in `HubOp` in the order of the operation table (op_request.hpp). In JSON an
// operation is an object whose "op" names it by its tag ("register", "resendVerification", …)
// beside one member per field, or an array of the tag followed by every field in declared order
// (an optional field as null when absent). Messages name an operation by its tag with the first
// letter in upper case ("struct variant HubOp::ResendVerification").
//
// Reading checks the JSON kind of each field and the range of its integers, nothing more: ids,
// vocabularies, scores and idempotency keys are judged when the request is built. Keys are
// compared exactly; keys that name no field are skipped with their values; a field's key that
// is missing is "missing field `key`", the first in declared order, after every present value
// has read; an optional field may be absent or null.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::hub {

namespace op {

// ---- accounts

struct Register {
    std::string email;
    std::string password;
    std::string display_name;
    // Starts as false, so a Register built in code confirms nothing until told to. Read from JSON,
    // the key must be there, but false reads as well as true: only a missing key or a value that
    // is no boolean is refused.
    bool age_confirmed = false;
    bool terms_accepted = false;
};
struct Verify {
    std::string token;
};
// Has the same single field as ForgotPassword. They stay separate types because the fields alone
// could not tell one operation from the other; a handler that picks its case by type can.
struct ResendVerification {
    std::string email;
};
struct ForgotPassword {
    std::string email;
};
struct ResetPassword {
    std::string token;
    std::string password;
};
// Has no fields, so it has no describe_json either and stands in the tag list as a unit.
// {"op":"me"} is the whole object form, and ["me"] the array form.
struct Me {};

// ---- profiles, following and blocking

struct Profile {
    std::string id;
};
// There is no id here, unlike Profile and UpdateArtist. Since unknown keys are skipped, an "id"
// sent along is dropped without a message. No field is optional, so a change of the bio alone must
// still carry the name, both lists and the revision.
struct UpdateProfile {
    std::string display_name;
    std::string bio;
    std::vector<std::string> instruments;
    // The value must be an array, but its elements may be of any JSON kind, even mixed. In
    // instruments, by contrast, one number among the strings fails the whole read.
    std::vector<json::Value> links;  // kept as they came
    std::uint64_t revision = 0;
};
// The key is "artistId", while Block and Unblock use "userId". An object with the wrong one of the
// two fails: the unknown key is skipped, and then the expected one is reported as missing.
struct Follow {
    std::string artist_id;
};
struct Unfollow {
    std::string artist_id;
};
// Absent and 0 are different values: {"op":"following","offset":0} holds an offset of 0 and no
// limit, while {"op":"following"} holds neither. Code that uses these fields must test for
// presence, not for zero.
struct Following {
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> limit;
};
// All seven fields are required, so the caller sends the full state and not just what changed. An
// empty string or an empty list counts as present and reads without error.
struct UpdateArtist {
    std::string id;
    std::string name;
    std::string genre;
    std::string bio;
    std::vector<std::string> instruments;
    std::vector<json::Value> links;
    std::uint64_t revision = 0;
};
struct Block {
    std::string user_id;
};
struct Unblock {
    std::string user_id;
};
struct Blocks {};

// ---- uploads and songs

struct UploadStatus {
    std::string id;
};
struct CancelUpload {
    std::string id;
};
struct Publish {
    std::string id;
    std::uint64_t revision = 0;
    // Any string reads here, an empty one too. The 36-byte UUID pattern that check_idempotency_key
    // describes is not looked at while reading, so a malformed key shows up only when the request
    // is built.
    std::string idempotency_key;
};
struct Versions {
    std::string song_id;
};
struct UpdateSong {
    std::string id;
    std::string description;
    std::vector<std::string> tags;
    // A missing key and null both read as no value, so a caller cannot express a difference
    // between leaving the difficulty out and clearing it. The type bounds it to 0 to 255: 256
    // fails the read, while 200 passes and is left to the later check.
    std::optional<std::uint8_t> difficulty;
    std::uint64_t revision = 0;
};

// ---- reviews

struct Reviews {
    std::string song_id;
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> limit;
};
// The three scores are neighbours of the same type. In the array form a swapped pair reads without
// error, so ["saveReview","s1",4,5,3,"text",null] means accuracy 4, playability 5 and overall 3 by
// position alone.
struct SaveReview {
    std::string song_id;
    std::uint8_t accuracy = 0;
    std::uint8_t playability = 0;
    std::uint8_t overall = 0;
    std::string body;
    // A revision of 0 is a present value and so does not mark a new review; only null or a missing
    // key does. This is why the field is optional and not a plain number with 0 as its default.
    std::optional<std::uint64_t> revision;  // none for a new review
};
struct DeleteReview {
    std::string song_id;
};
struct Helpful {
    std::string review_id;
};
struct Unhelpful {
    std::string review_id;
};

// ---- forums

struct NewThread {
    std::string forum_id;
    std::string title;
    std::string body;
    std::string idempotency_key;
};
struct NewPost {
    std::string thread_id;
    std::string body;
    std::string idempotency_key;
};
// Here the revision is required, unlike in SaveReview, because a post is created by another
// operation, NewPost. Without it the read ends with "missing field `revision`"; the initial 0 is
// no fallback for JSON input.
struct EditPost {
    std::string post_id;
    std::string body;
    std::uint64_t revision = 0;
};
struct DeletePost {
    std::string post_id;
};
struct ThreadPosts {
    std::string thread_id;
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> limit;
};
struct Subscribe {
    std::string thread_id;
};
struct Unsubscribe {
    std::string thread_id;
};
// Both ids are plain strings and are not compared with each other while reading. A post id that
// belongs to another thread, or the two ids swapped in the array form, passes this stage.
struct MarkThreadRead {
    std::string thread_id;
    std::string post_id;
};
struct Subscriptions {
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> limit;
};
struct VoteThread {
    std::string thread_id;
    // Signed, so that negative votes can be held. Reading takes -128 to 127 and refuses 128, but
    // it does not narrow the value to a set of votes: 2 reads as well as 1 or -1.
    std::int8_t value = 0;
};
struct ReactPost {
    std::string post_id;
    // An empty string is a present kind and not the same as none, so
    // {"op":"reactPost","postId":"p1","kind":""} does not ask to take the reaction back. Leaving
    // "kind" out does, which means that a forgotten key has that effect too.
    std::optional<std::string> kind;  // none takes the reaction back
};

// ---- conversations

struct StartConversation {
    std::string recipient_id;
    std::string idempotency_key;
};
struct Conversations {
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> limit;
};
// The conversation id is required and the paging is not: {"op":"messages","conversationId":"c1"}
// is complete. In the array form the paging still takes its places, as in
// ["messages","c1",null,20] for a limit of 20 without an offset.
struct Messages {
    std::string conversation_id;
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> limit;
};
struct SendMessage {
    std::string conversation_id;
    std::string body;
    std::string idempotency_key;
};
struct MarkConversationRead {
    std::string conversation_id;
    std::string message_id;
};
struct Privacy {};
// The counterpart of Privacy, which has no fields. The false that allow_messages starts with
// applies only to a value built in code; JSON without the key is refused and not taken as a wish
// to block messages.
struct SetPrivacy {
    bool allow_messages = false;
    std::uint64_t revision = 0;
};

// ---- shared projects

struct SharedProjects {};
struct NewSharedProject {
    std::string name;
};
struct SharedProject {
    std::string id;
};
struct InviteToProject {
    std::string project_id;
    // A free string at this stage: an unknown role gives no reading error, so code that handles
    // the operation must not assume one of a fixed set.
    std::string role;
    // Unsigned, so -1 fails the read, while 0 and very large numbers up to 4294967295 pass it.
    std::uint32_t days = 0;
};
struct ProjectHistory {
    std::string project_id;
    // Absent sets no bound at all, whereas 0 is a bound like any other, below which no unsigned
    // sequence number lies. The two must not be folded together.
    std::optional<std::uint64_t> before;  // only changes older than this sequence number
};
struct AcceptInvite {
    std::string token;
};
struct RemoveProjectMember {
    std::string project_id;
    std::string account_id;
};
struct DeleteSharedProject {
    std::string id;
};

// ---- moderation

struct Report {
    std::string target_type;
    std::string target_id;
    std::string reason;
    std::string details;
    std::string idempotency_key;
};
// The state comes before the paging in declared order, so a limit alone is written
// ["moderationReports",null,null,50] in the array form. As an object,
// {"op":"moderationReports","limit":50} gives the same value.
struct ModerationReports {
    std::optional<std::string> state;
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> limit;
};
struct ModerationAction {
    std::string report_id;
    std::string action;
    std::string note;
    std::uint64_t revision = 0;
    std::string idempotency_key;
};
// All seven fields are required strings, and an empty one passes reading. If several keys are
// missing, only the first in the order below is named, so a caller may learn of them one at a
// time.
struct Takedown {
    std::string song_id;
    std::string claimant_name;
    std::string contact_email;
    std::string work_description;
    std::string statement;
    std::string signature;
    std::string idempotency_key;
};

// ---- their fields, in declared order

using json::field;
using json::record;

// Each describe_json is found through its Tag argument, so it must stay in the namespace of its
// struct. The return type is deduced, so the definition has to be seen before it is used, and
// inline lets several source files include it. The order of the fields is part of the format:
// ["register","e","p","Ann",true,false] puts "Ann" into display_name because that field is third.
// Exchanging two string fields here would still compile, but would change what such an array
// means.
inline auto describe_json(json::Tag<Register>) {
    return record<Register>("Register", field("email", &Register::email), field("password", &Register::password),
                            field("displayName", &Register::display_name),
                            field("ageConfirmed", &Register::age_confirmed),
                            field("termsAccepted", &Register::terms_accepted));
}
inline auto describe_json(json::Tag<Verify>) { return record<Verify>("Verify", field("token", &Verify::token)); }
inline auto describe_json(json::Tag<ResendVerification>) {
    return record<ResendVerification>("ResendVerification", field("email", &ResendVerification::email));
}
inline auto describe_json(json::Tag<ForgotPassword>) {
    return record<ForgotPassword>("ForgotPassword", field("email", &ForgotPassword::email));
}
inline auto describe_json(json::Tag<ResetPassword>) {
    return record<ResetPassword>("ResetPassword", field("token", &ResetPassword::token),
                                 field("password", &ResetPassword::password));
}
inline auto describe_json(json::Tag<Profile>) { return record<Profile>("Profile", field("id", &Profile::id)); }
// The keys are written in camel case and the members in snake case, with no automatic conversion
// between them. A misspelt key compiles, and then the correct key from a caller is skipped as
// unknown and the misspelt one is reported as missing.
inline auto describe_json(json::Tag<UpdateProfile>) {
    return record<UpdateProfile>("UpdateProfile", field("displayName", &UpdateProfile::display_name),
                                 field("bio", &UpdateProfile::bio), field("instruments", &UpdateProfile::instruments),
                                 field("links", &UpdateProfile::links), field("revision", &UpdateProfile::revision));
}
inline auto describe_json(json::Tag<Follow>) { return record<Follow>("Follow", field("artistId", &Follow::artist_id)); }
inline auto describe_json(json::Tag<Unfollow>) {
    return record<Unfollow>("Unfollow", field("artistId", &Unfollow::artist_id));
}
inline auto describe_json(json::Tag<Following>) {
    return record<Following>("Following", field("offset", &Following::offset), field("limit", &Following::limit));
}
inline auto describe_json(json::Tag<UpdateArtist>) {
    return record<UpdateArtist>("UpdateArtist", field("id", &UpdateArtist::id), field("name", &UpdateArtist::name),
                                field("genre", &UpdateArtist::genre), field("bio", &UpdateArtist::bio),
                                field("instruments", &UpdateArtist::instruments), field("links", &UpdateArtist::links),
                                field("revision", &UpdateArtist::revision));
}
inline auto describe_json(json::Tag<Block>) { return record<Block>("Block", field("userId", &Block::user_id)); }
inline auto describe_json(json::Tag<Unblock>) { return record<Unblock>("Unblock", field("userId", &Unblock::user_id)); }
inline auto describe_json(json::Tag<UploadStatus>) {
    return record<UploadStatus>("UploadStatus", field("id", &UploadStatus::id));
}
inline auto describe_json(json::Tag<CancelUpload>) {
    return record<CancelUpload>("CancelUpload", field("id", &CancelUpload::id));
}
inline auto describe_json(json::Tag<Publish>) {
    return record<Publish>("Publish", field("id", &Publish::id), field("revision", &Publish::revision),
                           field("idempotencyKey", &Publish::idempotency_key));
}
inline auto describe_json(json::Tag<Versions>) { return record<Versions>("Versions", field("songId", &Versions::song_id)); }
inline auto describe_json(json::Tag<UpdateSong>) {
    return record<UpdateSong>("UpdateSong", field("id", &UpdateSong::id),
                              field("description", &UpdateSong::description), field("tags", &UpdateSong::tags),
                              field("difficulty", &UpdateSong::difficulty), field("revision", &UpdateSong::revision));
}
inline auto describe_json(json::Tag<Reviews>) {
    return record<Reviews>("Reviews", field("songId", &Reviews::song_id), field("offset", &Reviews::offset),
                           field("limit", &Reviews::limit));
}
inline auto describe_json(json::Tag<SaveReview>) {
    return record<SaveReview>("SaveReview", field("songId", &SaveReview::song_id),
                              field("accuracy", &SaveReview::accuracy), field("playability", &SaveReview::playability),
                              field("overall", &SaveReview::overall), field("body", &SaveReview::body),
                              field("revision", &SaveReview::revision));
}
inline auto describe_json(json::Tag<DeleteReview>) {
    return record<DeleteReview>("DeleteReview", field("songId", &DeleteReview::song_id));
}
inline auto describe_json(json::Tag<Helpful>) { return record<Helpful>("Helpful", field("reviewId", &Helpful::review_id)); }
inline auto describe_json(json::Tag<Unhelpful>) {
    return record<Unhelpful>("Unhelpful", field("reviewId", &Unhelpful::review_id));
}
inline auto describe_json(json::Tag<NewThread>) {
    return record<NewThread>("NewThread", field("forumId", &NewThread::forum_id), field("title", &NewThread::title),
                             field("body", &NewThread::body), field("idempotencyKey", &NewThread::idempotency_key));
}
inline auto describe_json(json::Tag<NewPost>) {
    return record<NewPost>("NewPost", field("threadId", &NewPost::thread_id), field("body", &NewPost::body),
                           field("idempotencyKey", &NewPost::idempotency_key));
}
inline auto describe_json(json::Tag<EditPost>) {
    return record<EditPost>("EditPost", field("postId", &EditPost::post_id), field("body", &EditPost::body),
                            field("revision", &EditPost::revision));
}
inline auto describe_json(json::Tag<DeletePost>) {
    return record<DeletePost>("DeletePost", field("postId", &DeletePost::post_id));
}
inline auto describe_json(json::Tag<ThreadPosts>) {
    return record<ThreadPosts>("ThreadPosts", field("threadId", &ThreadPosts::thread_id),
                               field("offset", &ThreadPosts::offset), field("limit", &ThreadPosts::limit));
}
inline auto describe_json(json::Tag<Subscribe>) {
    return record<Subscribe>("Subscribe", field("threadId", &Subscribe::thread_id));
}
inline auto describe_json(json::Tag<Unsubscribe>) {
    return record<Unsubscribe>("Unsubscribe", field("threadId", &Unsubscribe::thread_id));
}
inline auto describe_json(json::Tag<MarkThreadRead>) {
    return record<MarkThreadRead>("MarkThreadRead", field("threadId", &MarkThreadRead::thread_id),
                                  field("postId", &MarkThreadRead::post_id));
}
inline auto describe_json(json::Tag<Subscriptions>) {
    return record<Subscriptions>("Subscriptions", field("offset", &Subscriptions::offset),
                                 field("limit", &Subscriptions::limit));
}
inline auto describe_json(json::Tag<VoteThread>) {
    return record<VoteThread>("VoteThread", field("threadId", &VoteThread::thread_id),
                              field("value", &VoteThread::value));
}
// "kind" needs no mark of its own to be optional when read; that follows from the member's
// std::optional type. Changing the member to a plain string would make the key required and leave
// no way to express none.
inline auto describe_json(json::Tag<ReactPost>) {
    return record<ReactPost>("ReactPost", field("postId", &ReactPost::post_id), field("kind", &ReactPost::kind));
}
inline auto describe_json(json::Tag<StartConversation>) {
    return record<StartConversation>("StartConversation", field("recipientId", &StartConversation::recipient_id),
                                     field("idempotencyKey", &StartConversation::idempotency_key));
}
inline auto describe_json(json::Tag<Conversations>) {
    return record<Conversations>("Conversations", field("offset", &Conversations::offset),
                                 field("limit", &Conversations::limit));
}
inline auto describe_json(json::Tag<Messages>) {
    return record<Messages>("Messages", field("conversationId", &Messages::conversation_id),
                            field("offset", &Messages::offset), field("limit", &Messages::limit));
}
inline auto describe_json(json::Tag<SendMessage>) {
    return record<SendMessage>("SendMessage", field("conversationId", &SendMessage::conversation_id),
                               field("body", &SendMessage::body),
                               field("idempotencyKey", &SendMessage::idempotency_key));
}
inline auto describe_json(json::Tag<MarkConversationRead>) {
    return record<MarkConversationRead>("MarkConversationRead",
                                        field("conversationId", &MarkConversationRead::conversation_id),
                                        field("messageId", &MarkConversationRead::message_id));
}
inline auto describe_json(json::Tag<SetPrivacy>) {
    return record<SetPrivacy>("SetPrivacy", field("allowMessages", &SetPrivacy::allow_messages),
                              field("revision", &SetPrivacy::revision));
}
inline auto describe_json(json::Tag<NewSharedProject>) {
    return record<NewSharedProject>("NewSharedProject", field("name", &NewSharedProject::name));
}
inline auto describe_json(json::Tag<SharedProject>) {
    return record<SharedProject>("SharedProject", field("id", &SharedProject::id));
}
inline auto describe_json(json::Tag<InviteToProject>) {
    return record<InviteToProject>("InviteToProject", field("projectId", &InviteToProject::project_id),
                                   field("role", &InviteToProject::role), field("days", &InviteToProject::days));
}
inline auto describe_json(json::Tag<ProjectHistory>) {
    return record<ProjectHistory>("ProjectHistory", field("projectId", &ProjectHistory::project_id),
                                  field("before", &ProjectHistory::before));
}
inline auto describe_json(json::Tag<AcceptInvite>) {
    return record<AcceptInvite>("AcceptInvite", field("token", &AcceptInvite::token));
}
inline auto describe_json(json::Tag<RemoveProjectMember>) {
    return record<RemoveProjectMember>("RemoveProjectMember", field("projectId", &RemoveProjectMember::project_id),
                                       field("accountId", &RemoveProjectMember::account_id));
}
inline auto describe_json(json::Tag<DeleteSharedProject>) {
    return record<DeleteSharedProject>("DeleteSharedProject", field("id", &DeleteSharedProject::id));
}
inline auto describe_json(json::Tag<Report>) {
    return record<Report>("Report", field("targetType", &Report::target_type), field("targetId", &Report::target_id),
                          field("reason", &Report::reason), field("details", &Report::details),
                          field("idempotencyKey", &Report::idempotency_key));
}
inline auto describe_json(json::Tag<ModerationReports>) {
    return record<ModerationReports>("ModerationReports", field("state", &ModerationReports::state),
                                     field("offset", &ModerationReports::offset),
                                     field("limit", &ModerationReports::limit));
}
// No field of any operation may use the key "op", since the tag stands under it in the same
// object. That is why the moderator's choice can be called "action" but not "op".
inline auto describe_json(json::Tag<ModerationAction>) {
    return record<ModerationAction>("ModerationAction", field("reportId", &ModerationAction::report_id),
                                    field("action", &ModerationAction::action), field("note", &ModerationAction::note),
                                    field("revision", &ModerationAction::revision),
                                    field("idempotencyKey", &ModerationAction::idempotency_key));
}
inline auto describe_json(json::Tag<Takedown>) {
    return record<Takedown>("Takedown", field("songId", &Takedown::song_id),
                            field("claimantName", &Takedown::claimant_name),
                            field("contactEmail", &Takedown::contact_email),
                            field("workDescription", &Takedown::work_description),
                            field("statement", &Takedown::statement), field("signature", &Takedown::signature),
                            field("idempotencyKey", &Takedown::idempotency_key));
}

}  // namespace op

// One Hub operation; the alternatives stand in the order of the operation table.
using HubOp = std::variant<
    op::Register, op::Verify, op::ResendVerification, op::ForgotPassword, op::ResetPassword, op::Me, op::Profile,
    op::UpdateProfile, op::Follow, op::Unfollow, op::Following, op::UpdateArtist, op::Block, op::Unblock, op::Blocks,
    op::UploadStatus, op::CancelUpload, op::Publish, op::Versions, op::UpdateSong, op::Reviews, op::SaveReview,
    op::DeleteReview, op::Helpful, op::Unhelpful, op::NewThread, op::NewPost, op::EditPost, op::DeletePost,
    op::ThreadPosts, op::Subscribe, op::Unsubscribe, op::MarkThreadRead, op::Subscriptions, op::VoteThread,
    op::ReactPost, op::StartConversation, op::Conversations, op::Messages, op::SendMessage, op::MarkConversationRead,
    op::Privacy, op::SetPrivacy, op::SharedProjects, op::NewSharedProject, op::SharedProject, op::InviteToProject,
    op::ProjectHistory, op::AcceptInvite, op::RemoveProjectMember, op::DeleteSharedProject, op::Report,
    op::ModerationReports, op::ModerationAction, op::Takedown>;

// Taken from the variant itself, so it follows when an alternative is added or removed; with the
// present list it is 55.
inline constexpr std::size_t hub_op_count = std::variant_size_v<HubOp>;

namespace op {

// "internally tagged enum HubOp" with its tag under "op"; a tag is a name, never a position.
inline auto describe_json(json::Tag<HubOp>) {
    using json::fields;
    using json::unit;
    // Must stay in namespace op: HubOp is only an alias for a std::variant, so lookup by argument
    // searches the namespace of the alternatives and not the one that holds the alias. The tags
    // follow the order of the variant, and each names its type explicitly. For example,
    // {"op":"follow","artistId":"a1"} selects Follow by "follow" and then reads "artistId" through
    // Follow's own description. The four structs without fields (Me, Blocks, Privacy,
    // SharedProjects) use unit; giving one of them a field means adding a describe_json and
    // changing unit to fields.
    return json::internally_tagged<HubOp>(
               "HubOp", "op", fields<Register>("register"), fields<Verify>("verify"),
               fields<ResendVerification>("resendVerification"), fields<ForgotPassword>("forgotPassword"),
               fields<ResetPassword>("resetPassword"), unit<Me>("me"), fields<Profile>("profile"),
               fields<UpdateProfile>("updateProfile"), fields<Follow>("follow"), fields<Unfollow>("unfollow"),
               fields<Following>("following"), fields<UpdateArtist>("updateArtist"), fields<Block>("block"),
               fields<Unblock>("unblock"), unit<Blocks>("blocks"), fields<UploadStatus>("uploadStatus"),
               fields<CancelUpload>("cancelUpload"), fields<Publish>("publish"), fields<Versions>("versions"),
               fields<UpdateSong>("updateSong"), fields<Reviews>("reviews"), fields<SaveReview>("saveReview"),
               fields<DeleteReview>("deleteReview"), fields<Helpful>("helpful"), fields<Unhelpful>("unhelpful"),
               fields<NewThread>("newThread"), fields<NewPost>("newPost"), fields<EditPost>("editPost"),
               fields<DeletePost>("deletePost"), fields<ThreadPosts>("threadPosts"), fields<Subscribe>("subscribe"),
               fields<Unsubscribe>("unsubscribe"), fields<MarkThreadRead>("markThreadRead"),
               fields<Subscriptions>("subscriptions"), fields<VoteThread>("voteThread"),
               fields<ReactPost>("reactPost"), fields<StartConversation>("startConversation"),
               fields<Conversations>("conversations"), fields<Messages>("messages"),
               fields<SendMessage>("sendMessage"), fields<MarkConversationRead>("markConversationRead"),
               unit<Privacy>("privacy"), fields<SetPrivacy>("setPrivacy"), unit<SharedProjects>("sharedProjects"),
               fields<NewSharedProject>("newSharedProject"), fields<SharedProject>("sharedProject"),
               fields<InviteToProject>("inviteToProject"), fields<ProjectHistory>("projectHistory"),
               fields<AcceptInvite>("acceptInvite"), fields<RemoveProjectMember>("removeProjectMember"),
               fields<DeleteSharedProject>("deleteSharedProject"), fields<Report>("report"),
               fields<ModerationReports>("moderationReports"), fields<ModerationAction>("moderationAction"),
               fields<Takedown>("takedown"))
        .names_only();
}

}  // namespace op

// Reads the argument of `hub_call` (the parsed JSON the call carried); the JSON reader's message
// on failure ("missing field `op`", "unknown variant `x`, expected one of `register`, …").
// Reading touches nothing else and sends nothing.
base::Result<HubOp> read_hubop(const json::Value& value);

}  // namespace ortle::hub
