/*
 * Copies sound sources and turns them and their parts into debug text. A source is a variant:
 * std::visit picks the DebugVisitor overload for the alternative it holds, and that overload
 * passes labelled fields to debug_record.
 */
#include "ortle/project/sources/sound_source.hpp"

#include "ortle/base/debug.hpp"

namespace ortle::project {

using base::debug_record;

SoundSource clone_sound_source(const SoundSource& source) {
    // Every alternative holds its strings, maps, pads and plug-in reference by value.
    return source;
}

// A mode other than Render prints as "Live", so a further mode would need its own case here.
std::string debug_text(AiDiMode mode) { return mode == AiDiMode::Render ? "Render" : "Live"; }

std::string debug_text(const PluginRef& p) {
    return debug_record("PluginRef", {{"format", p.format}, {"path", p.path}, {"cid", p.cid},
                                      {"name", p.name}, {"vendor", p.vendor}, {"state", p.state}});
}

std::string debug_text(const KitPad& pad) {
    return debug_record("KitPad", {{"key", pad.key}, {"file", pad.file}, {"settings", pad.settings},
                                   {"level_db", pad.level_db}, {"pan", pad.pan}, {"choke", pad.choke}});
}

namespace {

// std::visit needs a call that fits each alternative, so a new kind of source normally fails to
// compile until it has an overload here. The labels are written by hand, and a field added to a
// source shows up in the text once it is listed.
struct DebugVisitor {
    // Prints the bare name, with no field list.
    std::string operator()(const BuiltIn&) const { return "BuiltIn"; }
    std::string operator()(const MidiOut& s) const {
        return debug_record("MidiOut", {{"port", s.port}, {"channel", s.channel}});
    }
    std::string operator()(const Sampler& s) const {
        return debug_record("Sampler", {{"profile", s.profile}});
    }
    std::string operator()(const Plugin& s) const {
        return debug_record("Plugin", {{"plugin", s.plugin}, {"input_from", s.input_from}});
    }
    std::string operator()(const External& s) const {
        return debug_record("External", {{"port", s.port}, {"channel", s.channel}, {"input", s.input},
                                         {"latency", s.latency}, {"gain_db", s.gain_db}});
    }
    std::string operator()(const AiDi& s) const {
        return debug_record("AiDi", {{"profile", s.profile}, {"mode", s.mode}, {"bundle", s.bundle},
                                     {"tone", s.tone}, {"seed", s.seed}});
    }
    std::string operator()(const Sample& s) const {
        return debug_record("Sample", {{"file", s.file}, {"settings", s.settings}});
    }
    std::string operator()(const Kit& s) const { return debug_record("Kit", {{"pads", s.pads}}); }
    std::string operator()(const Instrument& s) const {
        return debug_record("Instrument", {{"kind", s.kind}, {"settings", s.settings}});
    }
};

}  // namespace

// A variant left without a value by an exception makes std::visit throw std::bad_variant_access.
std::string debug_text(const SoundSource& source) { return std::visit(DebugVisitor{}, source); }

}  // namespace ortle::project
