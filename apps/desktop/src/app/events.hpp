#pragma once
// How the back end talks to the windows without being asked: named events with a JSON payload.
// The shell evaluates each event in every window; the command driver prints it; the tests
// record it.
//
// Each event the back end sends is declared once, beside the code that owns it, with the type of
// its payload; the application handle sends it only with a payload of that type, written by the
// type's codec, and the command schema lists it (program/event_table.cpp) for the page's
// generator:
//
//     inline constexpr auto kDocumentChanged = declare_event<DocumentChanged>("document-changed");
//     app.emit(kDocumentChanged, DocumentChanged{…});
//     inline constexpr auto kAudioStatus = declare_event<void>("audio-status");   // payload null
//     app.emit(kAudioStatus);

#include <string>
#include <string_view>

namespace ortle::desktop {

class EventEmitter {
public:
    virtual ~EventEmitter() = default;
    // Sends the event `name` (lower case with hyphens, "document-changed") with its payload, the
    // compact JSON text written once for every window. Safe to call from any thread.
    virtual void emit(std::string_view name, std::string payload_json) = 0;
};

// An event of the back end and the type of its payload: a described or standard JSON type, or
// void for the payload null.
template <class Payload>
struct Event {
    std::string_view name;
};

// Event names are 1 to 40 bytes of lower-case ASCII letters, digits and hyphens, starting with a
// letter: the page's listeners and the shell's own events ("shell:…") are told apart by them.
constexpr bool is_event_name(std::string_view name) {
    if (name.empty() || name.size() > 40 || name.front() < 'a' || name.front() > 'z') return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// The declaration of an event; a name of another form does not compile.
template <class Payload>
consteval Event<Payload> declare_event(std::string_view name) {
    if (!is_event_name(name)) throw "an event name is lower-case letters, digits and hyphens";
    return Event<Payload>{name};
}

}  // namespace ortle::desktop
