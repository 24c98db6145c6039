// The page table compiled into the panel helper and the rule that serves it.
#include <gtest/gtest.h>

#include <string>

#include "helper_protocol.hpp"
#include "page_files.hpp"

namespace panel_resources_test {

using namespace fernhollow::panelhost;

namespace {

// All table entries share this one byte, because the tests on this table compare names and types
// and never look at the contents.
const unsigned char some_bytes[] = {'x'};
// The shim has an entry here on purpose: the rows that refuse it then show that serving leaves it
// out by rule, not because it is absent.
const PageFile table[] = {
    {"panel_css", "panel.css", some_bytes, 1},   {"index_html", "index.html", some_bytes, 1},
    {"qz_core_js", "qz_core.js", some_bytes, 1}, {"gyre_html", "gyre.html", some_bytes, 1},
    {"data_bin", "data.bin", some_bytes, 1},     {"desktop_shim_js", "desktop_shim.js", some_bytes, 1}};

}  // namespace

TEST(PageFiles, ServeTable) {
    struct Row {
        const char* path;
        const char* file;  // nullptr: nothing served
        const char* type;
    };
    // The query and fragment are dropped and the last path component is looked up, so
    // "/css/panel.css?v=3#top" comes down to "panel.css". An empty path or one of slashes alone
    // gives the index, but "css/" gives nothing. Names are case-sensitive, so "Index.html" is not
    // found.
    const Row rows[] = {
        {"", "index.html", "text/html"},
        {"/", "index.html", "text/html"},
        {"//", "index.html", "text/html"},
        {"/css/panel.css?v=3#top", "panel.css", "text/css"},
        {"js/qz_core.js", "qz_core.js", "text/javascript"},
        {"/gyre.html", "gyre.html", "text/html"},
        {"data.bin", "data.bin", "application/octet-stream"},
        {"?x", "index.html", "text/html"},
        {"desktop_shim.js", nullptr, nullptr},
        {"/desktop_shim.js", nullptr, nullptr},
        {"js/desktop_shim.js", nullptr, nullptr},
        {"Index.html", nullptr, nullptr},
        {"css/", nullptr, nullptr},
        {"missing.js", nullptr, nullptr},
        {"../../etc/passwd", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        const auto served = serveResource(table, row.path);
        // Rows that expect nothing end here, before the result is dereferenced below.
        if (row.file == nullptr) {
            EXPECT_FALSE(served) << row.path;
            continue;
        }
        ASSERT_TRUE(served) << row.path;
        EXPECT_STREQ(served->file->fileName, row.file) << row.path;
        EXPECT_EQ(served->mimeType, row.type) << row.path;
    }
}

TEST(PageFiles, HelperTableFollowsTheTwelveNamesInOrder) {
    // The helper's table holds the page files there are, in the order of the twelve names, each
    // under its resource name; the shim and the bridge are always there.
    const auto files = pageFiles();
    // This position only moves forward through the twelve names. A page file that is absent is
    // stepped over, while a file out of order runs the search off the end and fails the assertion.
    size_t next = 0;
    for (const PageFile& file : files) {
        const std::string name = file.fileName;
        while (next < page_file_names.size() && page_file_names[next] != name) ++next;
        ASSERT_LT(next, page_file_names.size()) << name << " is out of order or not a page file";
        std::string resource = name;
        // The resource name is the file name with its dots replaced: "qz_core.js" must be listed
        // as "qz_core_js".
        for (char& c : resource)
            if (c == '.') c = '_';
        EXPECT_EQ(std::string(file.resourceName), resource);
        EXPECT_GT(file.size, 0u);
        // A name ending in neither .js nor .css has to be HTML, so a page file of another type
        // would fail here.
        EXPECT_EQ(mimeTypeFor(name), name.ends_with(".js") ? "text/javascript" : name.ends_with(".css") ? "text/css" : "text/html");
    }
    EXPECT_NE(findPageFile(files, "desktop_shim.js"), nullptr);
    EXPECT_NE(findPageFile(files, "bridge.js"), nullptr);
    EXPECT_NE(findPageFile(files, "qz_core.js"), nullptr);
    // The lookup above finds the shim in the same table, yet serving it by path is refused.
    EXPECT_FALSE(serveResource(files, "desktop_shim.js"));
}

TEST(HelperProtocol, CommandsAndPageMessages) {
    struct Row {
        const char* line;
        bool read;
        HostCommand::Kind kind;
        const char* text;
    };
    // An eval without a script is still read, with empty text. An unknown or non-string "t", a
    // document that is not an object and an empty line are refused. The kind and text in those
    // refused rows are fillers that the loop never compares.
    const Row rows[] = {
        {R"({"t":"init","script":"window.QZHostInit = {};"})", true, HostCommand::Kind::init, "window.QZHostInit = {};"},
        {R"({"t":"load","path":"gyre.html"})", true, HostCommand::Kind::load, "gyre.html"},
        {R"({"t":"eval","script":"a\nb"})", true, HostCommand::Kind::eval, "a\nb"},
        {R"({"t":"eval"})", true, HostCommand::Kind::eval, ""},
        {R"({"t":"exec","script":"x"})", false, HostCommand::Kind::eval, ""},
        {R"({"t":1})", false, HostCommand::Kind::eval, ""},
        {R"([])", false, HostCommand::Kind::eval, ""},
        {"", false, HostCommand::Kind::eval, ""},
    };
    for (const Row& row : rows) {
        const auto command = readHostCommand(row.line);
        ASSERT_EQ(command.has_value(), row.read) << row.line;
        if (!command) continue;
        EXPECT_EQ(command->kind, row.kind);
        EXPECT_EQ(command->text, row.text);
    }
    const auto ok = readPageMessage(R"({"token":"t1","id":"qzm1","payload":{"op":"hello","a":[]}})", "t1");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->id, "qzm1");
    // The payload is written out anew rather than copied: "op" was sent first, but "a" comes first
    // here.
    EXPECT_EQ(ok->payloadJson, R"({"a":[],"op":"hello"})");
    EXPECT_EQ(eventLine(*ok), "{\"t\":\"event\",\"id\":\"qzm1\",\"payload\":{\"a\":[],\"op\":\"hello\"}}\n");
    // A wrong token, a missing token and an empty expected token are each refused.
    EXPECT_FALSE(readPageMessage(R"({"token":"guess","id":"qzm1","payload":{}})", "t1"));
    EXPECT_FALSE(readPageMessage(R"({"id":"qzm1","payload":{}})", "t1"));
    EXPECT_FALSE(readPageMessage(R"({"token":"t1","id":"qzm1","payload":{}})", ""));
    EXPECT_TRUE(isPageAddress("fernhollow://panel/gyre.html"));
    // The host name must match whole, so a longer name that merely begins with "panel" is not a
    // page address.
    EXPECT_FALSE(isPageAddress("fernhollow://panelx/"));
    EXPECT_FALSE(isPageAddress("file:///etc/passwd"));
    EXPECT_EQ(failLine("display", 0, "no \"X\""), "{\"t\":\"fail\",\"step\":\"display\",\"code\":0,\"text\":\"no \\\"X\\\"\"}\n");
}

}  // namespace panel_resources_test
