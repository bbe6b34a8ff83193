// Toast list upkeep, opening dialogs and answering them.
#include "frontend/dialogs.h"

#include <algorithm>

namespace lv {

// Keeps a short list of timed messages and the state of one modal dialog, both in records the
// caller owns. New toasts go to the end, so the list runs from oldest to newest. Every dialog is
// opened through show_dialog, and answer_dialog turns input into a new selection or a closing
// answer.
void add_toast(std::vector<Toast>& toasts, std::string text, bool is_error, double now) {
    // The same news again (a row stepped twice) shows once, for the time of the latest.
    std::erase_if(toasts, [&text](const Toast& t) { return t.text == text; });
    toasts.push_back(Toast{std::move(text), now, is_error});
    // One toast is added per call, so dropping one is enough to keep the limit.
    if (toasts.size() > max_toasts) toasts.erase(toasts.begin());
}

void expire_toasts(std::vector<Toast>& toasts, double now) {
    toasts.erase(
        std::remove_if(toasts.begin(), toasts.end(), [now](const Toast& t) { return now - t.time > toast_seconds; }),
        toasts.end());
}

void drop_earlier_toasts(std::vector<Toast>& toasts, double now) {
    std::erase_if(toasts, [now](const Toast& t) { return t.time < now; });
}

void show_dialog(Dialog& d, std::string title, std::string text, std::vector<std::string> buttons, int selection,
                 std::function<void(int)> on_choice) {
    // Shared by all dialogs and raised before use, so serial 0 means never opened.
    static std::uint64_t opened = 0;
    d.serial = ++opened;
    d.open = true;
    d.title = std::move(title);
    d.text = std::move(text);
    d.buttons = std::move(buttons);
    d.selection = selection;
    d.on_choice = std::move(on_choice);
}

void confirm_dialog(Dialog& d, std::string title, std::string text, std::function<void()> on_yes,
                    std::string confirm_label) {
    show_dialog(d, std::move(title), std::move(text), {std::move(confirm_label), "Cancel"}, 1,
                [on_yes = std::move(on_yes)](int index) {
                    if (index == 0 && on_yes) on_yes();
                });
}

void message_dialog(Dialog& d, std::string title, std::string text) {
    show_dialog(d, std::move(title), std::move(text), {"OK"}, 0, nullptr);
}

void answer_dialog(Dialog& d, DialogInput input) {
    if (!d.open) return;
    const int n = static_cast<int>(d.buttons.size());
    switch (input) {
    case DialogInput::next:
        if (n > 0) d.selection = (d.selection + 1) % n;
        return;
    case DialogInput::previous:
        // Adding n keeps the remainder from going negative: from 0 of 3 buttons, (0 + 3 - 1) % 3
        // gives 2.
        if (n > 0) d.selection = (d.selection + n - 1) % n;
        return;
    case DialogInput::accept: {
        d.open = false;
        // The callback may open a new dialog in d, which replaces on_choice while it runs; the
        // copy stays alive. Closing d beforehand lets that new dialog remain open.
        auto callback = d.on_choice;
        if (callback) callback(d.selection);
        return;
    }
    case DialogInput::back: {
        d.open = false;
        auto callback = d.on_choice;
        if (n >= 2 && callback) callback(n - 1);
        return;
    }
    }
}

}  // namespace lv
