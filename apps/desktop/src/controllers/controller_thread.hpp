#pragma once
// The controller thread "midi-controller": in cycles of a 25 ms pause and then the work, it
// drains the rings of the controller's inputs (always taking the next message from the first
// ring that has one, with the Controllers lock held for a ring's worth of messages at a time),
// completes a pending learn (a control change of any value or a note on above 0; the message is
// then not matched),
// matches the rest against the bindings and gathers the actions: levels merge per target at the
// place of their last arrival, presses never merge. Then, with no lock of its own held, it applies
// them in order; record and practice presses become events for the front end; one
// `controller-moved` follows a cycle in which anything was applied, failures included.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "controllers/controller_match.hpp"
#include "controllers/controllers_state.hpp"
#include "ortle/audio/midi/midi_in.hpp"

namespace ortle::desktop {

inline constexpr std::chrono::milliseconds kControllerCycle{25};

using ControllerRings = std::vector<audio::RingConsumer<audio::LiveMidiMessage>>;

// The payload of `controller-practice`: the practice action a control asked for, by its target's
// type name ("loop", "speedDown", …), and the block for "rigBlock".
struct PracticeRequest {
    std::string action;
    std::optional<std::uint8_t> block;
    friend bool operator==(const PracticeRequest&, const PracticeRequest&) = default;
};

inline auto describe_json(json::Tag<PracticeRequest>) {
    return json::record<PracticeRequest>("PracticeRequest", json::field("action", &PracticeRequest::action),
                                         json::field("block", &PracticeRequest::block).omit_when_absent());
}

// The events of the controller thread: a control learned for the target that waited for one, the
// record button pressed, a practice action asked for, an action that failed (its sentence), and
// controls moved (the page reads the state anew).
inline constexpr auto kControllerLearned = declare_event<Binding>("controller-learned");
inline constexpr auto kControllerRecord = declare_event<void>("controller-record");
inline constexpr auto kControllerPractice = declare_event<PracticeRequest>("controller-practice");
inline constexpr auto kControllerError = declare_event<std::string>("controller-error");
inline constexpr auto kControllerMoved = declare_event<void>("controller-moved");

// The practice request of a practice target.
PracticeRequest practice_request(const Target& target);

// The drain of one cycle: the batch of actions in order, merged as above.
std::vector<ControllerAction> drain_controller_rings(App& app, Controllers& controllers, ControllerRings& rings,
                                                     LastValues& last);

// Carries out a batch: applies, emits the record and practice events, `controller-error` for a
// failure and the one `controller-moved`.
void run_controller_batch(App& app, const std::vector<ControllerAction>& batch);

// One cycle's work (without its pause).
void controller_cycle(App& app, Controllers& controllers, ControllerRings& rings, LastValues& last);

// The thread's body: until the flag is set (tested at the start of each cycle), pause and work.
void controller_thread(App& app, Controllers& controllers, std::shared_ptr<std::atomic<bool>> stop,
                       ControllerRings rings);

}  // namespace ortle::desktop
