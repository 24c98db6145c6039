// The assistant: its server started, reused, replaced and ended (against a fake server program
// written in python3 that follows a script in its model file), the chat request and reply, and
// the model's installation from zips made with python3's zipfile.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ask/ask_install.hpp"
#include "ask/ask_server.hpp"
#include "fake_clock.hpp"
#include "loopback_server.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "packs/pack_source.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::ask_test {
namespace {

namespace fs = std::filesystem;
using base::testing::FakeClock;
using base::testing::TempFolder;
using namespace std::chrono_literals;

const fs::path kScripts = TUNVALE_ASK_TEST_DIR;

std::vector<json::Value> log_lines(const fs::path& path) {
    std::vector<json::Value> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (auto v = json::parse_text(line)) out.push_back(*v);
    return out;
}

std::string json_quote(const std::string& text) { return json::write_compact(text); }

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

template <class F>
bool eventually(F condition, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// A folder holding the fake server as "llama-server" and its script as "model.gguf".
struct ServerFolder {
    explicit ServerFolder(const std::string& script) {
        fs::create_directories(path);
        testing::write_text_file(path / "llama-server", "#!/usr/bin/python3\n" + testing::read_text_file(kScripts / "fake_llama_server.py"));
        ::chmod((path / "llama-server").c_str(), 0755);
        testing::write_text_file(path / "model.gguf", script);
    }
    std::vector<json::Value> starts() const { return log_lines(path / "starts.log"); }
    std::vector<json::Value> chats() const { return log_lines(path / "chats.log"); }
    pid_t pid(std::size_t start) const {
        return static_cast<pid_t>(*starts().at(start).get("pid")->as_u64());
    }
    TempFolder temp{"ask_server"};
    fs::path path = temp.path / "server";
};

Environment env_with_dir(const fs::path& dir) { return Environment::of({{"TUNVALE_ASK_DIR", dir.string()}}); }

const std::string kAnswer = R"({"choices":[{"message":{"role":"assistant","content":"3"}}]})";

class AskServerTest : public ::testing::Test {
protected:
    void TearDown() override { stop_ask_server(ask); }
    Ask ask;
};

TEST_F(AskServerTest, FirstQuestionStartsTheServerAndTheNextReusesIt) {
    ServerFolder folder(R"({"health_delay":0.3,"chat":{"body":)" + json_quote(kAnswer) + "}}");
    const Environment env = env_with_dir(folder.path);
    const std::vector<AskMessage> messages{{"system", "Pick one"}, {"user", "1. a\n2. b"}};
    auto first = ask_chat_body(ask, env, std::nullopt, messages);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, "3");
    auto second = ask_chat_body(ask, env, std::nullopt, messages);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, "3");

    const auto starts = folder.starts();
    ASSERT_EQ(starts.size(), 1u) << "the second question reuses the server";
    std::vector<std::string> argv;
    for (const auto& a : *starts[0].get("argv")->as_array()) argv.push_back(*a.as_string());
    const unsigned cores = std::thread::hardware_concurrency();
    const std::string port = std::to_string(ask.server->server->port);
    const std::vector<std::string> expected{(folder.path / "llama-server").string(),
                                            "-m", (folder.path / "model.gguf").string(), "--host", "127.0.0.1",
                                            "--port", port, "-c", "4096", "--jinja", "--no-webui", "-t",
                                            std::to_string(ask_thread_count(cores ? std::optional(cores) : std::nullopt))};
    EXPECT_EQ(argv, expected);
    EXPECT_EQ(*starts[0].get("cwd")->as_string(), folder.path.string());
    EXPECT_EQ(*starts[0].get("ld")->as_string(), folder.path.string());

    const auto chats = folder.chats();
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(*chats[0].get("type")->as_string(), "application/json");
    EXPECT_EQ(*chats[0].get("body")->as_string(),
              R"({"chat_template_kwargs":{"enable_thinking":false},"max_tokens":16,"messages":)"
              R"([{"content":"Pick one","role":"system"},{"content":"1. a\n2. b","role":"user"}],"temperature":0})");
}

TEST_F(AskServerTest, ACrashedServerIsReplacedOnTheNextQuestion) {
    ServerFolder folder(R"({"chat":{"body":)" + json_quote(kAnswer) + "}}");
    const Environment env = env_with_dir(folder.path);
    ASSERT_TRUE(ask_chat_body(ask, env, std::nullopt, {{"user", "a"}}));
    const pid_t first = folder.pid(0);
    ::kill(first, SIGKILL);
    ASSERT_TRUE(eventually([&] { return ::waitpid(first, nullptr, WNOHANG) != 0 || !alive(first); }));
    auto again = ask_chat_body(ask, env, std::nullopt, {{"user", "b"}});
    ASSERT_TRUE(again) << again.error();
    const auto starts = folder.starts();
    ASSERT_EQ(starts.size(), 2u);
    const auto& argv = *starts[1].get("argv")->as_array();
    EXPECT_EQ(*argv[6].as_string(), std::to_string(ask.server->server->port)) << "registered on its own port";
    EXPECT_TRUE(alive(folder.pid(1)));
}

TEST_F(AskServerTest, AnEarlyExitNamesItsStatusOrSignal) {
    const struct {
        std::string script;
        std::string why;
    } cases[] = {{R"({"exit":3})", "exit status: 3"}, {R"({"signal":11})", "signal: 11 (SIGSEGV)"}};
    for (const auto& c : cases) {
        ServerFolder folder(c.script);
        auto answer = ask_chat_body(ask, env_with_dir(folder.path), std::nullopt, {{"user", "a"}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "Ask's model stopped as it started (" + c.why + "). It needs about 2 GB of free memory.");
        EXPECT_FALSE(ask.server->server.has_value());
    }
}

// A fresh fake clock that is never freed, held where the leak check sees it: a detached
// watchdog may still sleep on it after its test.
FakeClock* kept_clock() {
    static auto* const kept = new std::vector<FakeClock*>();
    kept->push_back(new FakeClock());
    return kept->back();
}

// Runs `work` on a thread and moves the fake clock on by `step` whenever a thread waits on it
// (and `may_advance`, when given, allows it), until the work is done.
template <class T>
T pump(FakeClock& clock, std::int64_t step_ns, std::function<T()> work, const std::function<bool()>& may_advance = {}) {
    auto done = std::async(std::launch::async, std::move(work));
    while (done.wait_for(5ms) != std::future_status::ready)
        if (clock.waiting() > 0 && (!may_advance || may_advance())) clock.advance(step_ns);
    return done.get();
}

TEST(AskServerClock, AServerNeverReadyIsKilledAfterNinetySeconds) {
    FakeClock* clock = kept_clock();
    Ask ask(*clock);
    ServerFolder folder(R"({"health_delay":1e9})");
    // The clock stands still until the fake server has logged its start (30 s at most): on a
    // loaded machine the 90 s could otherwise pass before the process ran at all.
    auto answer = pump<base::Result<std::string>>(
        *clock, 5'000'000'000,
        [&] { return ask_chat_body(ask, env_with_dir(folder.path), std::nullopt, {{"user", "a"}}); },
        [&, begun = std::chrono::steady_clock::now()] {
            return !folder.starts().empty() || std::chrono::steady_clock::now() - begun > 30s;
        });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Ask's model didn't start in time.");
    EXPECT_GE(clock->now_ns(), 90'000'000'000);
    EXPECT_LT(clock->now_ns(), 96'000'000'000);
    EXPECT_TRUE(eventually([&] { return !alive(folder.pid(0)); }));
    EXPECT_FALSE(ask.server->server.has_value());
}

TEST(AskServerClock, TheWatchdogEndsAServerIdleForTenMinutes) {
    FakeClock* clock = kept_clock();
    Ask ask(*clock);
    ServerFolder folder(R"({"chat":{"body":"{}"}})");
    auto answer = pump<base::Result<std::string>>(*clock, 150'000'000, [&] {
        return ask_chat_body(ask, env_with_dir(folder.path), std::nullopt, {{"user", "a"}});
    });
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "") << "no choices: the empty answer";
    const pid_t pid = folder.pid(0);
    const std::int64_t used = ask.server->server->last_used_ns;
    ASSERT_TRUE(clock->wait_for_waiting(1)) << "the watchdog sleeps";
    clock->advance_to(used + 590'000'000'000);
    ASSERT_TRUE(clock->wait_for_waiting(1));
    {
        std::lock_guard lock(ask.server->lock);
        EXPECT_TRUE(ask.server->server.has_value()) << "590 s idle: kept";
    }
    clock->advance(60'000'000'000);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(ask.server->lock);
        return !ask.server->server.has_value();
    }));
    EXPECT_TRUE(eventually([&] { return !alive(pid); }));
    EXPECT_TRUE(eventually([&] { return clock->waiting() == 0; })) << "the watchdog's thread ended";
}

TEST_F(AskServerTest, AStopDuringAStartEndsIt) {
    ServerFolder folder(R"({"health_delay":1e9})");
    auto answer = std::async(std::launch::async,
                             [&] { return ask_chat_body(ask, env_with_dir(folder.path), std::nullopt, {{"user", "a"}}); });
    ASSERT_TRUE(eventually([&] { return folder.starts().size() == 1; }));
    stop_ask_server(ask);
    const auto result = answer.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Ask was closed.");
    EXPECT_FALSE(ask.server->server.has_value());
    EXPECT_FALSE(ask.stopping->load());
    EXPECT_FALSE(alive(folder.pid(0)));
}

TEST_F(AskServerTest, BusyRefusesANewServerButNotALiveOne) {
    ServerFolder folder(R"({"chat":{"body":)" + json_quote(kAnswer) + "}}");
    const Environment env = env_with_dir(folder.path);
    ask.busy->store(true);
    auto refused = ask_chat_body(ask, env, std::nullopt, {{"user", "a"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Ask's model is being installed or removed: ask again when that's done.");
    EXPECT_TRUE(folder.starts().empty());
    ask.busy->store(false);
    ASSERT_TRUE(ask_chat_body(ask, env, std::nullopt, {{"user", "a"}}));
    ask.busy->store(true);
    auto answered = ask_chat_body(ask, env, std::nullopt, {{"user", "b"}});
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(*answered, "3");
    ask.busy->store(false);
}

TEST_F(AskServerTest, ChatFailuresAreSentences) {
    ServerFolder folder(R"({"chat":{"status":500,"body":"{}"}})");
    auto refused = ask_chat_body(ask, env_with_dir(folder.path), std::nullopt, {{"user", "a"}});
    ASSERT_FALSE(refused);
    const std::string url = "http://127.0.0.1:" + std::to_string(ask.server->server->port) + "/v1/chat/completions";
    EXPECT_EQ(refused.error(), "Ask's model didn't answer (" + url + ": status code 500).");
    EXPECT_TRUE(ask.server->server.has_value()) << "the server stays registered";

    auto none = ask_chat_body(ask, Environment::of({}), std::nullopt, {{"user", "a"}});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), refused.error()) << "the live server is asked even with no files named";
    stop_ask_server(ask);
    auto missing = ask_chat_body(ask, Environment::of({}), std::nullopt, {{"user", "a"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Ask's model isn't installed.");
}

TEST(AskReply, TheAnswerIsTheFirstChoicesContentElseEmpty) {
    const struct {
        std::string body;
        std::string answer;
    } cases[] = {
        {kAnswer, "3"},
        {R"({"choices":[]})", ""},
        {R"({"choices":[{"message":{"content":7}}]})", ""},
        {R"({"choices":{}})", ""},
        {R"([1,2])", ""},
        {R"({"choices":[{"message":{}}]})", ""},
        {R"({"choices":[{"message":{"content":"a"}},{"message":{"content":"b"}}]})", "a"},
    };
    for (const auto& c : cases) {
        auto answer = read_ask_reply(c.body);
        ASSERT_TRUE(answer) << c.body;
        EXPECT_EQ(*answer, c.answer) << c.body;
    }
    auto bad = read_ask_reply("{\"choices\":");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().rfind("Failed to read JSON: ", 0), 0u) << bad.error();
}

TEST(AskMessages, ObjectOrTwoStringArray) {
    auto both = json::read_text<std::vector<AskMessage>>(R"([["user","hi"],{"role":"system","content":"x","extra":1}])");
    ASSERT_TRUE(both) << both.error();
    EXPECT_EQ(*both, (std::vector<AskMessage>{{"user", "hi"}, {"system", "x"}}));
    for (const char* bad : {R"([["user"]])", R"([["a","b","c"]])", R"([{"role":"user"}])", R"([{"role":1,"content":"x"}])",
                            R"([{"role":"a","role":"b","content":"x"}])", R"(["user"])"})
        EXPECT_FALSE(json::read_text<std::vector<AskMessage>>(bad)) << bad;
}

TEST(AskThreads, HalfTheProcessorsBetweenTwoAndEight) {
    const struct {
        std::optional<unsigned> processors;
        unsigned threads;
    } cases[] = {{5, 2}, {6, 3}, {17, 8}, {std::nullopt, 4}, {1, 2}, {4, 2}, {12, 6}, {16, 8}, {64, 8}};
    for (const auto& c : cases) EXPECT_EQ(ask_thread_count(c.processors), c.threads) << c.processors.value_or(0);
}

TEST(AskPaths, TheNamedFolderFirstThenTheModelFolderRegularFilesOnly) {
    TempFolder temp("ask_paths");
    const fs::path named = temp.path / "named", model = temp.path / "Ask";
    fs::create_directories(named);
    fs::create_directories(model);
    testing::write_text_file(model / "llama-server", "x");
    testing::write_text_file(model / "model.gguf", "x");
    const Environment none = Environment::of({});
    ASSERT_TRUE(ask_paths(none, model));
    EXPECT_EQ(ask_paths(none, model)->program, model / "llama-server");
    EXPECT_EQ(ask_paths(env_with_dir(named), model)->program, model / "llama-server") << "the named folder is empty";
    testing::write_text_file(named / "llama-server", "x");
    fs::create_symlink(model / "model.gguf", named / "model.gguf");
    EXPECT_EQ(ask_paths(env_with_dir(named), model)->program, model / "llama-server") << "a link is not taken";
    fs::remove(named / "model.gguf");
    testing::write_text_file(named / "model.gguf", "x");
    EXPECT_EQ(ask_paths(env_with_dir(named), model)->program, named / "llama-server");
    fs::remove(model / "model.gguf");
    fs::create_directory(model / "model.gguf");
    EXPECT_FALSE(ask_paths(none, model)) << "a folder is no model";
    EXPECT_FALSE(ask_paths(none, std::nullopt));
}

// ---- installation

struct ZipRig {
    ZipRig() {
        python = base::testing::find_program("python3").value_or("/usr/bin/python3");
    }
    // A zip made by python3's zipfile from "name=content" items.
    fs::path make_zip(const std::string& file, const std::vector<std::string>& items) {
        const fs::path out = temp.path / file;
        std::vector<fs::path> args{kScripts / "make_zip.py", out};
        for (const auto& i : items) args.emplace_back(i);
        EXPECT_EQ(base::testing::run_program(python, args), 0);
        return out;
    }
    ModelZip describe(const fs::path& zip) {
        return ModelZip{"Tunvale-ask-test-linux.zip", fs::file_size(zip), *base::file_sha256_hex(zip)};
    }
    fs::path model_folder() const { return *ask_model_dir(env); }
    base::Result<void> install(const fs::path& zip_path, const ModelZip& zip) {
        return install_ask_model_file(ask, env, zip_path.string(), zip, [&](const AskProgress& p) {
            std::lock_guard lock(mutex);
            progress.push_back(p);
        });
    }

    TempFolder temp{"ask_install"};
    Environment env = Environment::of({{"HOME", (temp.path / "home").string()},
                                       {"XDG_DATA_HOME", (temp.path / "data").string()}});
    fs::path python;
    Ask ask;
    std::mutex mutex;
    std::vector<AskProgress> progress;
};

const std::vector<std::string> kGood{"llama-server=#!/bin/sh\n", "model.gguf=weights", "libggml.so=lib",
                                      "libllama.so.0.1=lib", "LICENSE-llama.txt=MIT"};

TEST(AskInstall, TheBuiltInDescriptionIsItsDocumentAndReadsInBothForms) {
    const std::string text(builtin_ask_model_text());
    const ModelZip zip = builtin_model_zip();
    EXPECT_EQ(text, "{\n  \"file\": \"" + zip.file + "\",\n  \"size\": " + std::to_string(zip.size) +
                        ",\n  \"sha256\": \"" + zip.sha256 + "\"\n}\n");
    EXPECT_EQ(zip.file.rfind("Tunvale-ask-", 0), 0u);
    EXPECT_TRUE(zip.file.ends_with("-linux.zip"));
    EXPECT_TRUE(base::is_sha256_hex(zip.sha256));
    EXPECT_GT(zip.size, 0u);
    auto positional = json::read_text<ModelZip>(R"(["a.zip",12,"ff"])");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(*positional, (ModelZip{"a.zip", 12, "ff"}));
    EXPECT_FALSE(json::read_text<ModelZip>(R"({"file":"a.zip","size":12})"));
    EXPECT_FALSE(json::read_text<ModelZip>(R"({"file":"a.zip","size":12,"sha256":"x","size":1})"));
}

TEST(AskInstall, EntryNamesFollowTheRules) {
    const std::string at79 = "lib" + std::string(73, 'a') + ".so";  // 79 bytes
    ASSERT_EQ(at79.size(), 79u);
    const struct {
        std::string entry;  // as make_zip.py takes it
        std::string shown;  // the decoded name in the refusal; empty: accepted
    } cases[] = {
        {"libggml.so=x", ""},
        {"libggml-base.so.1.2=x", ""},
        {"LICENSE-curl.txt=x", ""},
        {at79 + "=x", ""},
        {"sub/model.gguf=x", "sub/model.gguf"},
        {"folder/=", "folder/"},
        {"Model.gguf=x", "Model.gguf"},
        {"libggml.SO=x", "libggml.SO"},
        {".libhidden.so=x", ".libhidden.so"},
        {"README.md=x", "README.md"},
        {"lib" + std::string(74, 'a') + ".so=x", "lib" + std::string(74, 'a') + ".so"},
        {"lib ggml.so=x", "lib ggml.so"},
        {"libgg\xc3\xbcml.so=x", "libgg\xc3\xbcml.so"},
        {"cp437:lib\xc3\xa9.so=x", "lib\xc3\xa9.so"},  // stored as byte 0x82
        {"llama-server.exe=x", "llama-server.exe"},
        {"ggml.dll=x", "ggml.dll"},
    };
    for (const auto& c : cases) {
        ZipRig rig;
        const fs::path zip = rig.make_zip("m.zip", {"llama-server=#!/bin/sh\n", "model.gguf=w", c.entry});
        auto result = rig.install(zip, rig.describe(zip));
        if (c.shown.empty()) {
            EXPECT_TRUE(result) << c.entry << ": " << result.error();
        } else {
            ASSERT_FALSE(result) << c.entry;
            EXPECT_EQ(result.error(), "The zip holds a file Ask doesn't use (" + c.shown + ").");
            EXPECT_FALSE(fs::exists(rig.model_folder().parent_path() / "Ask.unpacking")) << c.entry;
            EXPECT_FALSE(fs::exists(rig.model_folder())) << c.entry;
        }
    }
}

TEST(AskInstall, ARenamedCopyInstallsWithTheProgramRunnable) {
    ZipRig rig;
    const fs::path zip = rig.make_zip("my copy.zip", kGood);
    auto result = rig.install(zip, rig.describe(zip));
    ASSERT_TRUE(result) << result.error();
    const fs::path model = rig.model_folder();
    EXPECT_EQ(testing::read_text_file(model / "model.gguf"), "weights");
    EXPECT_EQ(testing::read_text_file(model / "libllama.so.0.1"), "lib");
    EXPECT_EQ(fs::status(model / "llama-server").permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    EXPECT_TRUE(fs::exists(zip)) << "the chosen zip is left where it is";
    EXPECT_FALSE(rig.ask.busy->load());
    const std::vector<AskProgress> expected{{"check", 0, rig.describe(zip).size},
                                            {"unpack", rig.describe(zip).size, rig.describe(zip).size}};
    EXPECT_EQ(rig.progress, expected);
    EXPECT_TRUE(ask_status_body(rig.ask, rig.env, rig.describe(zip)).installed);
}

TEST(AskInstall, SizeDigestAndMissingFilesAreRefusedAndTheOldModelStays) {
    ZipRig rig;
    const fs::path old_zip = rig.make_zip("old.zip", {"llama-server=old", "model.gguf=old"});
    ASSERT_TRUE(rig.install(old_zip, rig.describe(old_zip)));
    const fs::path model = rig.model_folder();

    const fs::path only_model = rig.make_zip("only.zip", {"model.gguf=new"});
    const fs::path empty = rig.make_zip("empty.zip", {});
    const fs::path good = rig.make_zip("good.zip", kGood);
    ModelZip off_by_one = rig.describe(good);
    off_by_one.size += 1;
    ModelZip wrong_digest = rig.describe(good);
    wrong_digest.sha256[0] = wrong_digest.sha256[0] == '0' ? '1' : '0';
    const struct {
        fs::path zip;
        ModelZip described;
        std::string error;
    } cases[] = {
        {only_model, rig.describe(only_model), "The zip is missing Ask's model or its program."},
        {empty, rig.describe(empty), "The zip is missing Ask's model or its program."},
        {good, off_by_one, "That isn't Ask's model for this version of Tunvale (Tunvale-ask-test-linux.zip)."},
        {good, wrong_digest, "The file is damaged or isn't Ask's model (its contents don't match). Download it again."},
        {rig.temp.path / "absent.zip", rig.describe(good), "Could not open the file: " + base::os_error_text(ENOENT)},
    };
    for (const auto& c : cases) {
        auto result = rig.install(c.zip, c.described);
        ASSERT_FALSE(result) << c.zip;
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(testing::read_text_file(model / "model.gguf"), "old") << c.zip;
        EXPECT_FALSE(fs::exists(model.parent_path() / "Ask.unpacking"));
        EXPECT_FALSE(rig.ask.busy->load());
    }
    const fs::path not_zip = rig.temp.path / "not.zip";
    testing::write_text_file(not_zip, "plain text");
    auto unreadable = rig.install(not_zip, rig.describe(not_zip));
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().rfind("The zip can't be read: ", 0), 0u) << unreadable.error();
}

TEST(AskInstall, ALeftoverStagingFolderIsReplaced) {
    ZipRig rig;
    const fs::path staging = rig.model_folder().parent_path() / "Ask.unpacking";
    fs::create_directories(staging);
    testing::write_text_file(staging / "stale.bin", "stale");
    const fs::path zip = rig.make_zip("m.zip", kGood);
    ASSERT_TRUE(rig.install(zip, rig.describe(zip)));
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(rig.model_folder() / "stale.bin"));
    EXPECT_TRUE(fs::exists(rig.model_folder() / "model.gguf"));
}

TEST(AskInstall, AFailedRenameKeepsTheInstalledModel) {
    TempFolder temp("ask_rename");
    const fs::path model = temp.path / "Ask", staging = temp.path / "Ask.unpacking";
    fs::create_directories(model);
    fs::create_directories(staging);
    testing::write_text_file(model / "model.gguf", "old");
    testing::write_text_file(staging / "model.gguf", "new");
    auto failing = [](const fs::path& from, const fs::path& to) -> std::error_code {
        if (from.filename() == "Ask.unpacking") return std::make_error_code(std::errc::permission_denied);
        return rename_folder(from, to);
    };
    auto result = replace_ask_model_dir(model, staging, failing);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind("Could not install Ask's model: ", 0), 0u) << result.error();
    EXPECT_EQ(testing::read_text_file(model / "model.gguf"), "old");
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(temp.path / "Ask.replaced"));

    fs::create_directories(staging);
    testing::write_text_file(staging / "model.gguf", "new");
    ASSERT_TRUE(replace_ask_model_dir(model, staging));
    EXPECT_EQ(testing::read_text_file(model / "model.gguf"), "new");
    EXPECT_FALSE(fs::exists(temp.path / "Ask.replaced"));
}

TEST(AskInstall, ASecondInstallationOrARemovalIsRefusedWhileOneRuns) {
    ZipRig rig;
    const fs::path zip = rig.make_zip("m.zip", kGood);
    rig.ask.busy->store(true);
    auto second = rig.install(zip, rig.describe(zip));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Ask's model is already being installed.");
    auto removal = remove_ask_model(rig.ask, rig.model_folder());
    ASSERT_FALSE(removal);
    EXPECT_EQ(removal.error(), "Ask's model is already being installed.");
    EXPECT_TRUE(rig.ask.busy->load()) << "left raised for the running one";
    rig.ask.busy->store(false);
}

TEST(AskInstall, RemovalDeletesOnlyTheModelFolder) {
    ZipRig rig;
    const fs::path zip = rig.make_zip("m.zip", kGood);
    ASSERT_TRUE(rig.install(zip, rig.describe(zip)));
    ASSERT_TRUE(remove_ask_model(rig.ask, rig.model_folder()));
    EXPECT_FALSE(fs::exists(rig.model_folder()));
    EXPECT_TRUE(remove_ask_model(rig.ask, rig.model_folder())) << "nothing to remove";

    ServerFolder named("{}");
    rig.env = Environment::of({{"HOME", (rig.temp.path / "home").string()},
                               {"XDG_DATA_HOME", (rig.temp.path / "data").string()},
                               {"TUNVALE_ASK_DIR", named.path.string()}});
    EXPECT_TRUE(ask_status_body(rig.ask, rig.env, rig.describe(zip)).installed);
    ASSERT_TRUE(remove_ask_model(rig.ask, ask_model_dir(rig.env)));
    EXPECT_TRUE(fs::exists(named.path / "model.gguf"));
    EXPECT_TRUE(ask_status_body(rig.ask, rig.env, rig.describe(zip)).installed);
}

// ---- the download

struct DownloadRig : ZipRig {
    base::Result<void> download(const std::string& base, const ModelZip& zip) {
        env = Environment::of({{"HOME", (temp.path / "home").string()},
                               {"XDG_DATA_HOME", (temp.path / "data").string()},
                               {"TUNVALE_PACKS_DOWNLOADS", base}});
        return ask_download(ask, env, host, zip, [&](const AskProgress& p) {
            std::lock_guard lock(mutex);
            progress.push_back(p);
        });
    }
    fs::path part(const ModelZip& zip) const { return model_folder().parent_path() / (zip.file + ".part"); }
    PacksHost host;
};

TEST(AskDownload, AZipFromTheDownloadsFolderInstallsWithProgressInOrder) {
    DownloadRig rig;
    const fs::path downloads = rig.temp.path / "downloads";
    fs::create_directories(downloads);
    const fs::path made = rig.make_zip("made.zip", kGood);
    const ModelZip zip = rig.describe(made);
    fs::copy_file(made, downloads / zip.file);
    auto result = rig.download(downloads.string(), zip);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(fs::exists(rig.model_folder() / "llama-server"));
    EXPECT_FALSE(fs::exists(rig.part(zip)));
    ASSERT_GE(rig.progress.size(), 4u);
    EXPECT_EQ(rig.progress.front(), (AskProgress{"download", 0, zip.size}));
    const std::vector<AskProgress> tail(rig.progress.end() - 3, rig.progress.end());
    EXPECT_EQ(tail, (std::vector<AskProgress>{{"download", zip.size, zip.size}, {"check", 0, zip.size},
                                              {"unpack", zip.size, zip.size}}));
}

TEST(AskDownload, OversizeAndShortDownloadsAreRefusedAndTheirPartFileGoes) {
    DownloadRig rig;
    const fs::path downloads = rig.temp.path / "downloads";
    fs::create_directories(downloads);
    const fs::path made = rig.make_zip("made.zip", kGood);
    const ModelZip real = rig.describe(made);
    fs::copy_file(made, downloads / real.file);
    ModelZip smaller = real;
    smaller.size -= 1;
    auto larger = rig.download(downloads.string(), smaller);
    ASSERT_FALSE(larger);
    EXPECT_EQ(larger.error(), "The download is larger than it should be.");
    EXPECT_FALSE(fs::exists(rig.part(real)));
    EXPECT_FALSE(rig.ask.busy->load());
    ModelZip bigger = real;
    bigger.size += 1;
    auto shorter = rig.download(downloads.string(), bigger);
    ASSERT_FALSE(shorter);
    EXPECT_EQ(shorter.error(), "That isn't Ask's model for this version of Tunvale (Tunvale-ask-test-linux.zip).");
    EXPECT_FALSE(fs::exists(rig.part(real)));
    auto missing = rig.download((rig.temp.path / "nowhere").string(), real);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("Could not read ", 0), 0u) << missing.error();
}

TEST(AskDownload, ACancelDuringAThrottledDownloadStopsIt) {
    DownloadRig rig;
    net::testing::LoopbackServer server;
    ModelZip zip{"Tunvale-ask-test-linux.zip", 4u << 20, std::string(64, '0')};
    server.answer("GET", "/files/" + zip.file,
                  {.body = std::string(4u << 20, 'z'), .content_type = "application/zip",
                   .stall = 1500ms, .stall_after = 256u << 10});
    auto running = std::async(std::launch::async, [&] { return rig.download(server.url("/files///"), zip); });
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(rig.mutex);
        return !rig.progress.empty();
    }));
    std::this_thread::sleep_for(300ms);  // inside the stall
    EXPECT_TRUE(ask_status_body(rig.ask, rig.env, zip).busy);
    auto second = install_ask_model_file(rig.ask, rig.env, (rig.temp.path / "x.zip").string(), zip, [](const AskProgress&) {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Ask's model is already being installed.");
    EXPECT_EQ(remove_ask_model(rig.ask, rig.model_folder()).error(), "Ask's model is already being installed.");
    rig.ask.cancel->store(true);
    const auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Cancelled.");
    EXPECT_FALSE(fs::exists(rig.part(zip)));
    EXPECT_FALSE(rig.ask.busy->load());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/files/" + zip.file) << "trailing slashes dropped";
}

}  // namespace
}  // namespace ortle::desktop::ask_test
