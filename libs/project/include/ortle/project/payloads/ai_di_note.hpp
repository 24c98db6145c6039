#pragma once
// The AI DI note record (one note of a render request, and of a kept training take) and the
// "notes.json" text of a training take.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

struct AiDiNote {
    double onset = 0.0;   // seconds
    double offset = 0.0;  // seconds
    std::uint8_t string = 0;
    std::uint8_t fret = 0;
    double pitch = 0.0;
    double velocity = 0.0;
    std::vector<std::string> techniques;
    std::vector<std::array<double, 2>> glide;  // empty when the note has no glide

    bool operator==(const AiDiNote&) const = default;
};

inline auto describe_json(json::Tag<AiDiNote>) {
    return json::record<AiDiNote>("AiDiNote", json::field("onset", &AiDiNote::onset),
                                  json::field("offset", &AiDiNote::offset), json::field("string", &AiDiNote::string),
                                  json::field("fret", &AiDiNote::fret), json::field("pitch", &AiDiNote::pitch),
                                  json::field("velocity", &AiDiNote::velocity),
                                  json::field("techniques", &AiDiNote::techniques),
                                  json::field("glide", &AiDiNote::glide));
}

// The text of a training take's "notes.json": the notes as an indented array, every member
// of every note written.
std::string training_notes_json(const std::vector<AiDiNote>& notes);

}  // namespace ortle::project
