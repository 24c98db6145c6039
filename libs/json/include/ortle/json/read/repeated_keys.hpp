#pragma once
// Keys given twice in the objects of a JSON text. A value tree keeps the last of them
// (parse_text), so whoever must refuse them looks at the text: here, under one member of the
// top-level object, the way a call's arguments stand under "args" in its message.

#include <string>
#include <string_view>
#include <vector>

namespace ortle::json {

struct RepeatedKey {
    std::string member;  // the member of the object under the top-level member
    std::string key;     // a key given twice in one object within that member's value, or the member itself
    friend bool operator==(const RepeatedKey&, const RepeatedKey&) = default;
};

struct RepeatsUnder {
    // The top-level object gives the member more than once.
    bool member_twice = false;
    // The value of the member's last occurrence, when an object: for each of its members that is
    // given twice, or within whose value some object gives a key twice, one entry (the first
    // found for that member). Objects are looked at as they close, inner ones first.
    std::vector<RepeatedKey> within;
};

// Looks through `text`, which parse_text has read (other text gives no useful answer, never a
// fault). Keys are compared as decoded ("\u0061" is "a"). Memory grows with the keys of the
// objects open at one time, never with the depth alone beyond the text's size.
RepeatsUnder repeated_keys_under(std::string_view text, std::string_view member);

}  // namespace ortle::json
