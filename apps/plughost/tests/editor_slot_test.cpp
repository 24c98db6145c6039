// The main thread's editor slot without a display: what it holds, and that close actions run once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "win/editor_window.hpp"

namespace ortle::plughost {
namespace {

// Stands in for a plug-in's view and counts how often the slot detaches it; size changes are
// ignored because these tests never open a window.
struct CountingView : EditorView {
    void on_size(int, int) override {}
    void removed() override { ++removals; }
    int removals = 0;
};

TEST(EditorSlot, HoldsOneWindowAndRunsItsCloseActionOnce) {
    int first = 0, second = 0;
    // The handles are arbitrary numbers, not real windows, so the slot's bookkeeping can be tested
    // without a display.
    install_editor_window(5, [&] { ++first; });
    EXPECT_EQ(editor_window_handle(), 5);
    install_editor_window(6, [&] { ++second; });
    EXPECT_EQ(editor_window_handle(), 6);
    EXPECT_EQ(first, 0) << "an entry installed over is released without running";
    close_editor_window();
    // The second close finds the slot already empty, so the count below stays at 1 rather than
    // reaching 2.
    close_editor_window();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(editor_window_handle(), 0);
    EXPECT_FALSE(editor_window_exists());

    // A close action that closes again finds the slot empty.
    int nested = 0;
    // The slot has to be emptied before its action runs. If it were emptied afterwards, the inner
    // close would find the same action again and recurse.
    install_editor_window(7, [&] {
        ++nested;
        close_editor_window();
        EXPECT_EQ(editor_window_handle(), 0);
    });
    close_editor_window();
    EXPECT_EQ(nested, 1);

    auto view = std::make_shared<CountingView>();
    install_view_editor_window(8, view);
    close_editor_window();
    EXPECT_EQ(view->removals, 1) << "a view is detached when its window closes";
    EXPECT_EQ(view.use_count(), 1) << "and the slot's reference is gone";
}

// The missing rectangle is reported even though there is no window either, so that check comes
// first. The second result relies on the slot being empty when this test starts.
TEST(EditorSlot, AViewsResizeNeedsARectangleAndAWindow) {
    CountingView view;
    const ViewRect rect{0, 0, 300, 200};
    EXPECT_EQ(resize_view(&view, nullptr), ViewResize::invalid);
    EXPECT_EQ(resize_view(&view, &rect), ViewResize::no_window);
}

TEST(EditorSlot, WithoutADisplayNoWindowIsMade) {
    ::unsetenv("DISPLAY");
    int closed = 0, attached = 0;
    // The attach callback would count itself and report success, so a count of 0 shows it was
    // never reached.
    const auto opened = open_vst2_editor_window(
        0, "T", 200, 100, true, [&](std::uint64_t) { return ++attached > 0; }, [&] { ++closed; });
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Could not make the plugin's window.");
    EXPECT_EQ((std::pair{attached, closed}), (std::pair{0, 0})) << "the close action is released unrun";
    auto view = std::make_shared<CountingView>();
    const auto refused = open_view_editor_window(0, "T", 200, 100, true, true, view, [](std::uint64_t) { return true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Could not make the plugin's window.");
    // Unlike the VST2 close action, which is dropped unrun, the view does get its one removed()
    // call although no window was made.
    EXPECT_EQ(view->removals, 1);
    EXPECT_EQ(editor_window_handle(), 0);
}

}  // namespace
}  // namespace ortle::plughost
