/*
 * Checks that runGuarded returns true when a handler completes and otherwise turns whatever was
 * thrown into one error box and a false result. ScriptedDialogs records the boxes instead of
 * opening them, so their count, title and text can be compared.
 */
#include "platform/desktop/ErrorGuard.h"
#include "engine/Error.h"
#include "platform/desktop/testing/ScriptedDialogs.h"

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

namespace tessellon::platform {
namespace {

using testing::ScriptedDialogs;

TEST(ErrorGuard, ShowsTheFailureInTheStandardErrorBoxAndReportsIt) {
    // The thrown int carries no text, so a fixed message stands in for it. The other two show
    // their own what() text with the full stop added.
    const struct {
        const char* what;
        std::function<void()> fail;
        const char* shown;
    } cases[] = {
        {"program error", [] { throw Error("Stream read error"); }, "Stream read error."},
        {"standard exception", [] { throw std::out_of_range("index out of range"); }, "index out of range."},
        {"anything else", [] { throw 42; }, "Unknown error."},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that exactly one message can be expected.
        ScriptedDialogs dialogs;
        int stepsDone = 0;
        const bool completed = runGuarded(dialogs, [&] {
            ++stepsDone; // what a handler did before failing stays done
            c.fail();
            ++stepsDone;
        });
        EXPECT_FALSE(completed) << c.what;
        EXPECT_EQ(stepsDone, 1) << c.what;
        ASSERT_EQ(dialogs.messages().size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages()[0].kind, ScriptedDialogs::MessageKind::Error);
        EXPECT_EQ(dialogs.messages()[0].title, "Tessellon");
        EXPECT_EQ(dialogs.messages()[0].text, c.shown) << c.what;
    }
}

TEST(ErrorGuard, HandlerThatCompletesShowsNothing) {
    ScriptedDialogs dialogs;
    bool ran = false;
    EXPECT_TRUE(runGuarded(dialogs, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dialogs.messages().empty());
}

// Even a box that cannot be shown must not let the failure escape into the event loop.
TEST(ErrorGuard, FailureToShowTheBoxDoesNotEscape) {
    // Only showError matters here; the other overrides just make the struct complete. Two failures
    // follow each other: the handler's Error, then bad_alloc while reporting it. The second must
    // be swallowed too, and the result must still be false.
    struct BrokenDialogs : Dialogs {
        bool execute(FileDialog&, QWidget*) override { return false; }
        bool print() override { return false; }
        bool printerSetup() override { return false; }
        void showError(std::string_view, QWidget*) override { throw std::bad_alloc(); }
        void showErrorWithNo(std::string_view, std::string_view) override {}
        void showMessage(std::string_view, QWidget*) override {}
    } dialogs;
    EXPECT_FALSE(runGuarded(dialogs, [] { throw Error("Stream read error"); }));
}

} // namespace
} // namespace tessellon::platform
