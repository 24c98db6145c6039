// The bindings of the automation commands: Docs and Audio first, then the arguments by key in
// the table's order; indexes and spaces are read in integer form only, values as 32-bit floats
// (a number beyond their range becomes an infinity, which the bodies refuse), and an optional
// argument given as null counts as absent.
#include "audio/audio_state.hpp"
#include "commands/automation/automation_commands.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/json/record/codec.hpp"

namespace ortle::desktop {

// Each handler is a thin adapter: it passes the bound values to the body of the same name and, for
// commands marked View, wraps the result with view_answer. Parameters are matched with bindings by
// position, not by key. Many neighbours are both Text, so swapping two of them on one side still
// compiles but sends an effect name where a parameter name belongs.
void register_automation_commands(CommandSet& commands) {
    using Text = std::string;
    using Space = std::uint32_t;
    // The two state bindings are made once and shared by all the declarations. Audio is bound even
    // where the handler leaves it unnamed, so dropping it from a binding list means dropping the
    // parameter too.
    const auto docs = state<Docs>("docs");
    const auto audio = state<Audio>("audio");
    // The one Sync command here; the others are Async. The track is a number, while the MIDI,
    // audio and send commands below name theirs by text.
    declare(
        commands, {"set_automation_point", Sync, Family::Automation, View},
        make_handler(
            [](Docs& d, Audio&, std::uint64_t track, Space space, Text effect, Text param, float value,
               bool ramp, std::optional<Space> from) {
                // The optional start is passed on as it is, so the body can tell a missing start
                // from a start at space 0.
                return view_answer(set_automation_point(d, track, space, effect, param, value, ramp, from));
            },
            docs, audio, arg<std::uint64_t, json::Usize>("track"), arg<Space>("space"), arg<Text>("effect"),
            arg<Text>("param"), arg<float>("value"), arg<bool>("ramp"), opt<Space>("from")));
    // Removal needs just the address of the point: the same track, space, effect and parameter
    // that set it, without value, ramp or start.
    declare(commands, {"remove_automation_point", Async, Family::Automation, View},
            make_handler(
                [](Docs& d, Audio&, std::uint64_t track, Space space, Text effect, Text param) {
                    return view_answer(remove_automation_point(d, track, space, effect, param));
                },
                docs, audio, arg<std::uint64_t, json::Usize>("track"), arg<Space>("space"),
                arg<Text>("effect"), arg<Text>("param")));
    // The track is text here, but the position is still a whole space as for tab tracks, so 12 is
    // accepted and 12.5 is not.
    declare(commands, {"set_midi_automation_point", Async, Family::Automation, View},
            make_handler(
                [](Docs& d, Audio&, Text track, Space space, Text effect, Text param, float value, bool ramp,
                   std::optional<Space> from) {
                    return view_answer(
                        set_midi_automation_point(d, track, space, effect, param, value, ramp, from));
                },
                docs, audio, arg<Text>("track"), arg<Space>("space"), arg<Text>("effect"), arg<Text>("param"),
                arg<float>("value"), arg<bool>("ramp"), opt<Space>("from")));
    declare(commands, {"remove_midi_automation_point", Async, Family::Automation, View},
            make_handler(
                [](Docs& d, Audio&, Text track, Space space, Text effect, Text param) {
                    return view_answer(remove_midi_automation_point(d, track, space, effect, param));
                },
                docs, audio, arg<Text>("track"), arg<Space>("space"), arg<Text>("effect"),
                arg<Text>("param")));
    // From here on, single points are placed by a floating-point position, so 12.5 is valid. The
    // effect also moves to the end and becomes optional, where the other effect lanes require it
    // before the parameter; keep this order in step with the body's.
    declare(commands, {"set_audio_automation_point", Async, Family::Automation, View},
            make_handler(
                [](Docs& d, Audio&, Text track, double at, Text param, float value, bool ramp,
                   std::optional<double> from, std::optional<Text> effect) {
                    return view_answer(
                        set_audio_automation_point(d, track, at, param, value, ramp, from, effect));
                },
                docs, audio, arg<Text>("track"), arg<double>("at"), arg<Text>("param"), arg<float>("value"),
                arg<bool>("ramp"), opt<double>("from"), opt<Text>("effect")));
    // The effect must be given or left out just as it was when the point was set. Leaving it out
    // addresses the track's own lanes, while passing "mix" addresses an effect's lane, so the two
    // do not reach the same point.
    declare(commands, {"remove_audio_automation_point", Async, Family::Automation, View},
            make_handler(
                [](Docs& d, Audio&, Text track, double at, Text param, std::optional<Text> effect) {
                    return view_answer(remove_audio_automation_point(d, track, at, param, effect));
                },
                docs, audio, arg<Text>("track"), arg<double>("at"), arg<Text>("param"), opt<Text>("effect")));
    // Unlike for audio tracks, the effect is required: a bus lane has no form without one. The
    // position stands between the bus and the effect, in the body's order.
    declare(commands, {"set_bus_automation_point", Async, Family::Automation, View},
            make_handler(
                [](Docs& d, Audio&, Text bus, double at, Text effect, Text param, float value, bool ramp,
                   std::optional<double> from) {
                    return view_answer(
                        set_bus_automation_point(d, bus, at, effect, param, value, ramp, from));
                },
                docs, audio, arg<Text>("bus"), arg<double>("at"), arg<Text>("effect"), arg<Text>("param"),
                arg<float>("value"), arg<bool>("ramp"), opt<double>("from")));
    declare(commands, {"remove_bus_automation_point", Async, Family::Automation, View},
            make_handler(
                [](Docs& d, Audio&, Text bus, double at, Text effect, Text param) {
                    return view_answer(remove_bus_automation_point(d, bus, at, effect, param));
                },
                docs, audio, arg<Text>("bus"), arg<double>("at"), arg<Text>("effect"), arg<Text>("param")));
    // There is no track or bus to name, so the effect and parameter alone pick the lane and the
    // position comes first.
    declare(commands, {"set_master_automation_point", Async, Family::Automation, View},
            make_handler(
                [](Docs& d, Audio&, double at, Text effect, Text param, float value, bool ramp,
                   std::optional<double> from) {
                    return view_answer(set_master_automation_point(d, at, effect, param, value, ramp, from));
                },
                docs, audio, arg<double>("at"), arg<Text>("effect"), arg<Text>("param"), arg<float>("value"),
                arg<bool>("ramp"), opt<double>("from")));
    declare(commands, {"remove_master_automation_point", Async, Family::Automation, View},
            make_handler(
                [](Docs& d, Audio&, double at, Text effect, Text param) {
                    return view_answer(remove_master_automation_point(d, at, effect, param));
                },
                docs, audio, arg<double>("at"), arg<Text>("effect"), arg<Text>("param")));
    // A send lane is identified by its track and bus together, with no effect or parameter. Both
    // are Text, so their order matters: swapped, the call would look for a track under the bus's
    // name.
    declare(commands, {"set_send_automation_point", Async, Family::Automation, View},
            make_handler(
                [](Docs& d, Audio&, Text track, Text bus, double at, float value, bool ramp,
                   std::optional<double> from) {
                    return view_answer(set_send_automation_point(d, track, bus, at, value, ramp, from));
                },
                docs, audio, arg<Text>("track"), arg<Text>("bus"), arg<double>("at"), arg<float>("value"),
                arg<bool>("ramp"), opt<double>("from")));
    // The track, bus and position are enough to find the point, since the pair has a single lane.
    declare(
        commands, {"remove_send_automation_point", Async, Family::Automation, View},
        make_handler([](Docs& d, Audio&, Text track, Text bus,
                        double at) { return view_answer(remove_send_automation_point(d, track, bus, at)); },
                     docs, audio, arg<Text>("track"), arg<Text>("bus"), arg<double>("at")));
    // The edits travel as one list so that they succeed or fail together and undo as one step.
    // Sending them as separate commands would make an undo step for each and could leave some
    // applied when a later one is refused.
    declare(commands, {"replace_automation_ranges", Async, Family::Automation, View},
            make_handler(
                [](Docs& d, Audio&, std::vector<project::RangeEdit> edits) {
                    return view_answer(replace_automation_ranges(d, edits));
                },
                docs, audio, arg<std::vector<project::RangeEdit>>("edits")));
    // Plain rather than View because holds do not change the document, so there is no new view to
    // answer with. The body's result is returned directly, and this is the one handler that uses
    // Audio.
    declare(commands, {"set_automation_holds", Async, Family::Automation, Plain},
            make_handler(
                [](Docs& d, Audio& a, std::vector<project::HoldSpec> holds, std::optional<bool> clear) {
                    // A missing or null flag means false, which leaves earlier holds in place
                    // beside the new ones. With true they are released first, so an empty list
                    // with the flag set just releases everything.
                    return set_automation_holds(d, a, holds, clear.value_or(false));
                },
                docs, audio, arg<std::vector<project::HoldSpec>>("holds"), opt<bool>("clear")));
}

}  // namespace ortle::desktop
