// Toasts (at most four, expiry by age) and the answering rules of dialogs.
#include <gtest/gtest.h>

#include "frontend/frontend.h"

namespace {

using lv::DialogInput;

// Checks the toast list and the dialogs on plain values, without a window or a clock. The toast
// functions get the list and a time in seconds from the caller, so ages can be set exactly. The
// dialog tests open a Dialog, feed it inputs through answer_dialog and look at its selection, its
// open flag and the calls its callback made.
TEST(Toasts, KeepTheNewestFourAndExpireByAge) {
    std::vector<lv::Toast> t;
    // The five toasts get the times 1.0 to 5.0, and the fifth pushes out t0.
    for (int i = 0; i < 5; ++i) lv::add_toast(t, "t" + std::to_string(i), i == 4, 1.0 + i);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t.front().text, "t1");
    EXPECT_EQ(t.back().text, "t4");
    EXPECT_TRUE(t.back().is_error);
    EXPECT_DOUBLE_EQ(t.back().time, 5.0);
    lv::expire_toasts(t, 2.0 + 2.8);  // t1 is exactly 2.8 s old: still shown
    EXPECT_EQ(t.size(), 4u);
    // t2, from 3.0, is now just past 2.8 s and goes together with t1; the tiny addition is needed
    // because the limit itself still shows.
    lv::expire_toasts(t, 3.0 + 2.8 + 1e-9);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t.front().text, "t3");
}

TEST(Toasts, TheSameTextReplacesTheOneShowing) {
    std::vector<lv::Toast> t;
    lv::add_toast(t, "Preset applied", false, 1.0);
    lv::add_toast(t, "Saved", false, 1.5);
    // Each repeat drops the earlier entry and appends a new one, so the text moves behind "Saved"
    // and ends with the last call's values: time 2.0 + 3 and the error flag.
    for (int i = 0; i < 4; ++i) lv::add_toast(t, "Preset applied", i == 3, 2.0 + i);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "Saved");
    EXPECT_EQ(t[1].text, "Preset applied");
    EXPECT_DOUBLE_EQ(t[1].time, 5.0);  // its time starts again
    EXPECT_TRUE(t[1].is_error);
    lv::expire_toasts(t, 1.5 + 2.8 + 1e-9);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "Preset applied");
}

// Each row: a confirmation, the inputs given, and whether on_yes ran.
TEST(Dialogs, ConfirmationRunsOnlyOnItsConfirmButton) {
    struct Case {
        const char* name;
        std::vector<DialogInput> inputs;
        bool called;
    } cases[] = {
        {"back", {DialogInput::back}, false},
        {"accept on Cancel", {DialogInput::accept}, false},
        {"left then accept", {DialogInput::previous, DialogInput::accept}, true},
        {"right then accept", {DialogInput::next, DialogInput::accept}, true},
        {"right twice then accept", {DialogInput::next, DialogInput::next, DialogInput::accept}, false},
        {"right then back", {DialogInput::next, DialogInput::back}, false},
    };
    for (const Case& c : cases) {
        lv::Dialog d;
        int calls = 0;
        lv::confirm_dialog(
            d, "Quit", "Really?", [&] { ++calls; }, "Quit");
        ASSERT_TRUE(d.open);
        EXPECT_EQ(d.buttons, (std::vector<std::string>{"Quit", "Cancel"}));
        // It opens on Cancel, so a stray accept confirms nothing. With two buttons, one step
        // either way reaches Quit and a second step returns to Cancel.
        EXPECT_EQ(d.selection, 1);
        for (DialogInput in : c.inputs) lv::answer_dialog(d, in);
        EXPECT_FALSE(d.open) << c.name;
        EXPECT_EQ(calls, c.called ? 1 : 0) << c.name;
        lv::answer_dialog(d, DialogInput::accept);  // a closed dialog takes nothing
        EXPECT_EQ(calls, c.called ? 1 : 0) << c.name;
    }
}

TEST(Dialogs, MessageClosesWithoutCallback) {
    for (DialogInput in : {DialogInput::accept, DialogInput::back}) {
        lv::Dialog d;
        lv::message_dialog(d, "Could not load", "Bad set.");
        EXPECT_EQ(d.buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(d.selection, 0);
        EXPECT_FALSE(d.on_choice);
        // With a single button the selection wraps onto itself and the dialog stays open.
        lv::answer_dialog(d, DialogInput::next);
        EXPECT_TRUE(d.open);
        EXPECT_EQ(d.selection, 0);
        lv::answer_dialog(d, in);
        EXPECT_FALSE(d.open);
    }
}

TEST(Dialogs, ThreeButtonsWrapAndBackChoosesTheLast) {
    lv::Dialog d;
    std::vector<int> chosen;
    auto open = [&] {
        lv::show_dialog(d, "Switch edition", "", {"Save & Switch", "Switch", "Cancel"}, 0,
                        [&](int i) { chosen.push_back(i); });
    };
    open();
    lv::answer_dialog(d, DialogInput::previous);
    EXPECT_EQ(d.selection, 2);
    lv::answer_dialog(d, DialogInput::next);
    EXPECT_EQ(d.selection, 0);
    // Back reports the last button, 2, although the selection is at 0; the accept after reopening
    // adds the 1.
    lv::answer_dialog(d, DialogInput::back);
    open();
    lv::answer_dialog(d, DialogInput::next);
    lv::answer_dialog(d, DialogInput::accept);
    EXPECT_EQ(chosen, (std::vector<int>{2, 1}));
}

TEST(Dialogs, CallbackMayOpenTheNextDialog) {
    lv::Dialog d;
    int second = 0;
    // The callback reopens the same Dialog that is being answered. Closing has to come before the
    // call, since closing afterwards would shut the second dialog at once.
    lv::show_dialog(d, "First", "", {"Go", "Stay"}, 0, [&](int i) {
        EXPECT_FALSE(d.open) << "closed before the callback runs";
        lv::confirm_dialog(
            d, "Second", "", [&] { ++second; }, "Yes");
    });
    lv::answer_dialog(d, DialogInput::accept);
    ASSERT_TRUE(d.open);
    EXPECT_EQ(d.title, "Second");
    // The confirmation starts on Cancel, so one step is needed to reach Yes.
    lv::answer_dialog(d, DialogInput::next);
    lv::answer_dialog(d, DialogInput::accept);
    EXPECT_EQ(second, 1);

    // Replacing an open dialog does not call the old callback.
    int old_calls = 0;
    lv::show_dialog(d, "Old", "", {"A", "B"}, 0, [&](int) { ++old_calls; });
    lv::message_dialog(d, "New", "text");
    lv::answer_dialog(d, DialogInput::back);
    EXPECT_EQ(old_calls, 0);
}

}  // namespace
