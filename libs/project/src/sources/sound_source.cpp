#include "ortle/project/sources/sound_source.hpp"

#include "ortle/base/debug.hpp"

namespace ortle::project {

using base::DebugRecord;
using base::debug_text;

SoundSource clone_sound_source(const SoundSource& source) {
    // Every alternative holds its strings, maps, pads and plug-in reference by value.
    return source;
}

std::string debug_text(AiDiMode mode) { return mode == AiDiMode::Render ? "Render" : "Live"; }

std::string debug_text(const PluginRef& p) {
    return DebugRecord("PluginRef")
        .field("format", debug_text(p.format))
        .field("path", debug_text(p.path))
        .field("cid", debug_text(p.cid))
        .field("name", debug_text(p.name))
        .field("vendor", debug_text(p.vendor))
        .field("state", debug_text(p.state))
        .done();
}

std::string debug_text(const KitPad& pad) {
    return DebugRecord("KitPad")
        .field("key", debug_text(pad.key))
        .field("file", debug_text(pad.file))
        .field("settings", debug_text(pad.settings))
        .field("level_db", debug_text(pad.level_db))
        .field("pan", debug_text(pad.pan))
        .field("choke", debug_text(pad.choke))
        .done();
}

namespace {

struct DebugVisitor {
    std::string operator()(const BuiltIn&) const { return "BuiltIn"; }
    std::string operator()(const MidiOut& s) const {
        return DebugRecord("MidiOut").field("port", debug_text(s.port)).field("channel", debug_text(s.channel)).done();
    }
    std::string operator()(const Sampler& s) const {
        return DebugRecord("Sampler").field("profile", debug_text(s.profile)).done();
    }
    std::string operator()(const Plugin& s) const {
        return DebugRecord("Plugin")
            .field("plugin", project::debug_text(s.plugin))
            .field("input_from", debug_text(s.input_from))
            .done();
    }
    std::string operator()(const External& s) const {
        return DebugRecord("External")
            .field("port", debug_text(s.port))
            .field("channel", debug_text(s.channel))
            .field("input", debug_text(s.input))
            .field("latency", debug_text(s.latency))
            .field("gain_db", debug_text(s.gain_db))
            .done();
    }
    std::string operator()(const AiDi& s) const {
        return DebugRecord("AiDi")
            .field("profile", debug_text(s.profile))
            .field("mode", project::debug_text(s.mode))
            .field("bundle", debug_text(s.bundle))
            .field("tone", debug_text(s.tone))
            .field("seed", debug_text(s.seed))
            .done();
    }
    std::string operator()(const Sample& s) const {
        return DebugRecord("Sample").field("file", debug_text(s.file)).field("settings", debug_text(s.settings)).done();
    }
    std::string operator()(const Kit& s) const {
        std::string pads = "[";
        for (std::size_t i = 0; i < s.pads.size(); ++i) {
            if (i) pads += ", ";
            pads += project::debug_text(s.pads[i]);
        }
        return DebugRecord("Kit").field("pads", pads + "]").done();
    }
    std::string operator()(const Instrument& s) const {
        return DebugRecord("Instrument")
            .field("kind", debug_text(s.kind))
            .field("settings", debug_text(s.settings))
            .done();
    }
};

}  // namespace

std::string debug_text(const SoundSource& source) { return std::visit(DebugVisitor{}, source); }

}  // namespace ortle::project
