/*
 * Tables of paths and names pin down four text rules: which endings mark a project file, which
 * folder its audio belongs in, whether a relative name climbs out of a folder, and whether a name
 * is a bare file name. The folder choice builds on the first rule, since a path without a project
 * ending gets the unsaved folder. No test creates a file or folder.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ortle/project/root/media_folder.hpp"

using namespace ortle::project;

TEST(ProjectPath, ByTheEndingInAnyCase) {
    struct Case {
        const char* path;
        bool project;
    };
    // The last ending alone decides, so a.tnv.ortle counts and a.ortle.kve does not. The name .tnv
    // counts too, although std::filesystem::path gives it an empty extension.
    const Case cases[] = {
        {"/songs/a.tnv", true},   {"/songs/A.TNV", true},     {"x.Ortle", true},   {"a.ortle.kve", false},
        {"/songs/a.kve", false},  {".tnv", true},             {"tnv", false},      {"", false},
        {"a.tnvx", false},        {"a.tnv.ortle", true},      {"song.TnV", true},  {"ortle", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_project_path(c.path), c.project) << c.path;
}

TEST(MediaFolder, BesideTheProjectOrUnsaved) {
    const std::filesystem::path unsaved = unsaved_audio_folder("/home/u/.local/state");
    EXPECT_EQ(unsaved, std::filesystem::path("/home/u/.local/state/Tunvale/Unsaved audio"));

    Arrangement plain;
    Arrangement named;
    named.media_folder = "Takes";
    Arrangement absolute;
    absolute.media_folder = "/data/takes";
    struct Case {
        std::optional<std::string> path;
        const Arrangement* arrangement;
        std::filesystem::path folder;
    };
    // Only the last ending is cut before " Audio" is added, so Blues.live.ORTLE keeps its .live.
    // Paths compare part by part, so the leading "./" for a bare Blues.tnv is part of the expected
    // result.
    const Case cases[] = {
        {std::nullopt, &plain, unsaved},
        {std::nullopt, &named, unsaved},  // an unsaved document ignores the setting
        {"/songs/Blues.kve", &named, unsaved},
        {"/songs/Blues.tnv", &plain, "/songs/Blues Audio"},
        {"/songs/Blues.live.ORTLE", &plain, "/songs/Blues.live Audio"},
        {"/songs/Blues.tnv", &named, "/songs/Takes"},
        {"/songs/Blues.tnv", &absolute, "/songs/Blues Audio"},
        {"Blues.tnv", &plain, "./Blues Audio"},
        {"/songs/.tnv", &plain, "/songs/.tnv Audio"},
    };
    for (const Case& c : cases) {
        // The view points into the string held by the table, which outlives the call.
        std::optional<std::string_view> path;
        if (c.path) path = *c.path;
        EXPECT_EQ(media_folder(path, *c.arrangement, unsaved), c.folder) << c.path.value_or("(none)");
    }
}

TEST(MediaFolder, OnlyAPlainFolderNameFromTheProjectIsUsed) {
    struct Case {
        std::string name;
        std::filesystem::path folder;
    };
    // Only the exact names "." and ".." are refused, so ..x passes. The length 3 keeps the zero
    // byte in the string; without it the name would be a plain "a".
    const Case cases[] = {
        {"Stems", "/songs/Stems"},          {"Take 1 (old)", "/songs/Take 1 (old)"},
        {"..x", "/songs/..x"},              {"/etc", "/songs/Riff Audio"},
        {"../x", "/songs/Riff Audio"},      {"a/b", "/songs/Riff Audio"},
        {"..", "/songs/Riff Audio"},        {".", "/songs/Riff Audio"},
        {"", "/songs/Riff Audio"},          {std::string("a\0b", 3), "/songs/Riff Audio"},
        {"Stems/", "/songs/Riff Audio"},
    };
    for (const Case& c : cases) {
        Arrangement arrangement;
        arrangement.media_folder = c.name;
        EXPECT_EQ(media_folder(std::string_view("/songs/Riff.tnv"), arrangement, "/unsaved"), c.folder) << c.name;
    }
}

TEST(MediaFolder, NamesThatClimbOut) {
    struct Case {
        const char* name;
        bool inside;
    };
    // What counts is the depth along the way: sub/../../a.wav goes 1, 0, -1 and is out, while a/..
    // ends at 0 and is still inside.
    const Case cases[] = {
        {"a.wav", true},        {"sub/a.wav", true},     {"sub/../a.wav", true},  {"./a.wav", true},
        {"../a.wav", false},    {"sub/../../a.wav", false}, {"..", false},       {"a/..", true},
        {"/etc/passwd", false}, {"sub//a.wav", true},    {"", true},              {"...", true},
        {"a/b/../../../c", false},
    };
    for (const Case& c : cases) EXPECT_EQ(stays_inside_folder(c.name), c.inside) << c.name;
}

TEST(MediaFolder, BareFileNames) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view name;
        bool bare;
    };
    // Stricter than staying inside: separators, a colon and a leading dot are refused, yet two
    // dots within a name are fine.
    const Case cases[] = {
        {"001 Gtr.wav", true},  {"Café (2).wav", true}, {"", false},           {".hidden.wav", false},
        {"..", false},          {"sub/a.wav", false},   {"../a.wav", false},   {"/etc/passwd", false},
        {"c:a.wav", false},     {"a\\b.wav", false},    {"a\0b.wav"sv, false}, {"a..wav", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_bare_file_name(c.name), c.bare) << c.name;
    EXPECT_EQ(not_a_media_file("Gtr", "../x.wav"), "Gtr: ../x.wav is not a file of the media folder.");
}
