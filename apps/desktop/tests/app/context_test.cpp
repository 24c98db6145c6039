/*
 * Pins down the built application context and the rules on which window may call which shell
 * operation. An operation is found by its dotted name and carries the module and access name of
 * its entry in the access list. That entry grants it to the main group, the studio group or both,
 * and the label of the calling window decides whether the grant applies. The tests check the list
 * itself, the decisions for single windows and the names the pages use.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "app/context.hpp"
#include "bridge/operations.hpp"

namespace context_test {

using namespace ortle::desktop;

TEST(Context, IdentityAndTheMainWindow) {
    const AppContext c = build_context();
    EXPECT_EQ(c.product_name, "Tunvale");
    EXPECT_EQ(c.version, "1.0.0");
    EXPECT_EQ(c.identifier, "com.nadrel.tunvale");
    EXPECT_EQ(c.main_window.label, "main");
    EXPECT_EQ(c.main_window.page, "index.html");
    EXPECT_EQ(c.main_window.title, "Tunvale");
    // Comparing pairs checks width and height together and prints both when they differ.
    EXPECT_EQ(std::make_pair(c.main_window.width, c.main_window.height), std::make_pair(1400.0, 860.0));
    EXPECT_EQ(std::make_pair(c.main_window.min_width, c.main_window.min_height), std::make_pair(720.0, 420.0));
    EXPECT_TRUE(c.main_window.visible && c.main_window.resizable && c.main_window.decorated);
}

TEST(Context, TheAccessListGrantsNinetySevenOperationsToBothGroupsFourToMainAndFourToTheStudio) {
    int both = 0, main_only = 0, studio_only = 0;
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const auto& g : shell_access_list()) {
        EXPECT_TRUE(seen.insert({g.module, g.name}).second) << g.module << "." << g.name << " twice";
        EXPECT_TRUE(g.main || g.studio) << g.module << "." << g.name;
        // Each bool adds 0 or 1. Given the check above, every entry falls into exactly one of the
        // three counts, so 97 + 4 + 4 has to give the 105 entries.
        both += g.main && g.studio;
        main_only += g.main && !g.studio;
        studio_only += !g.main && g.studio;
    }
    // The last test expects the same total of the built context, so granting or removing an
    // operation changes both numbers.
    EXPECT_EQ(shell_access_list().size(), 105u);
    EXPECT_EQ(both, 97);
    EXPECT_EQ(main_only, 4);
    EXPECT_EQ(studio_only, 4);
}

TEST(Context, EachWindowMayCallWhatItsGroupIsGranted) {
    struct Case {
        std::string_view op, label;
        bool allowed;
    };
    // The rows show the two groups: webview.create is granted to main and plugin-browser but not
    // to arrangement or mixer, while window.set_size is refused to main and granted to mixer.
    // Labels are matched with their case, so "Main" is granted nothing.
    const Case cases[] = {
        {"webview.create", "main", true},
        {"webview.create", "plugin-browser", true},
        {"webview.create", "arrangement", false},
        {"webview.create", "mixer", false},
        {"window.set_position", "main", false},
        {"window.set_size", "main", false},
        {"window.set_size", "mixer", true},
        {"window.set_position", "arrangement", true},
        {"window.maximize", "arrangement", true},
        {"window.show", "mixer", true},
        {"window.show", "main", false},
        {"window.close", "main", true},
        {"window.close", "mixer", false},
        {"window.set_focus", "plugin-browser", true},
        {"window.set_focus", "arrangement", false},
        {"window.set_title", "mixer", true},
        {"window.destroy", "arrangement", true},
        {"dialog.open", "mixer", true},
        {"dialog.message", "arrangement", true},
        {"event.emit", "mixer", true},
        {"window.intercept_close", "arrangement", true},
        {"monitor.all", "arrangement", true},
        {"app.version", "main", true},
        {"link.open", "main", true},
        {"link.open", "plugin-browser", true},
        {"link.open", "arrangement", false},
        {"link.open", "mixer", false},
        // A window the program never makes is granted nothing.
        {"app.version", "settings", false},
        {"app.version", "Main", false},
        {"app.version", "", false},
    };
    for (const auto& c : cases) {
        const auto* op = bridge::find_shell_op(c.op);
        // An unknown name gives a null pointer, which the next line would dereference, so the test
        // has to stop here.
        ASSERT_NE(op, nullptr) << c.op;
        EXPECT_EQ(bridge::shell_op_allowed(*op, c.label), c.allowed) << c.op << " from " << c.label;
    }
    EXPECT_EQ(bridge::find_shell_op("window.start_dragging"), nullptr);
    EXPECT_EQ(bridge::shell_op_refusal("webview.create", "arrangement"),
              "The window arrangement may not use webview.create.");
}

TEST(Context, EveryOperationThePagesCallHasItsEntryInTheAccessList) {
    for (const auto name : {"app.version", "event.emit", "event.emit_to", "window.exists", "window.set_title",
                            "window.destroy", "window.close", "window.set_focus", "window.show", "window.set_position",
                            "window.set_size", "window.maximize", "window.is_maximized", "window.outer_position",
                            "window.outer_size", "window.intercept_close", "webview.create", "monitor.current",
                            "monitor.primary", "monitor.all", "dialog.open", "dialog.save", "dialog.message",
                            "link.open"}) {
        const auto* op = bridge::find_shell_op(name);
        ASSERT_NE(op, nullptr) << name;
        // The list is searched by access_name, not by the name the pages use. An operation that is
        // known but has no entry in the list is caught here.
        EXPECT_NE(find_shell_operation(op->module, op->access_name), nullptr) << name;
    }
}

TEST(Context, IsBuiltOnAThreadOfItsOwn) {
    // Building on another thread can fail, so the result is checked before the context is read.
    auto built = build_context_on_own_thread();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->access.size(), 105u);
}

}  // namespace context_test
