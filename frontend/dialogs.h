// Toasts and the modal dialog (through frontend/frontend.h): the records,
// the operations that open them and the rules by which a dialog is answered.
// Drawing them is the frame composition's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lv {

struct Toast {
    std::string text;
    double time = 0;  // UI clock at creation, seconds
    bool is_error = false;
};

constexpr std::size_t max_toasts = 4;
constexpr double toast_seconds = 2.8;

// Appends a toast stamped `now`, in place of one with the same text; the
// oldest goes when more than four remain.
void add_toast(std::vector<Toast>& toasts, std::string text, bool is_error, double now);
// Drops the toasts shown for longer than toast_seconds.
void expire_toasts(std::vector<Toast>& toasts, double now);
// Drops the toasts made before `now`: play starts without the menus' news,
// but with the outcome of the step that started it.
void drop_earlier_toasts(std::vector<Toast>& toasts, double now);

struct Dialog {
    bool open = false;
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    std::int32_t selection = 0;
    std::function<void(int)> on_choice;  // may be empty
    std::uint64_t serial = 0;            // a new number for every dialog opened
};

// Replaces the dialog whole (an open one's callback is not called).
void show_dialog(Dialog& d, std::string title, std::string text, std::vector<std::string> buttons, int selection,
                 std::function<void(int)> on_choice);
// Buttons (confirm_label, "Cancel") with "Cancel" preselected; on_yes runs for index 0.
void confirm_dialog(Dialog& d, std::string title, std::string text, std::function<void()> on_yes,
                    std::string confirm_label);
// One "OK" button, no callback.
void message_dialog(Dialog& d, std::string title, std::string text);

// What reaches an open dialog: up, down and right are `next`, left is
// `previous`, back and menu are `back`; a left click on a button selects it
// and is `accept`, any other mouse button is `back`.
enum class DialogInput { next, previous, accept, back };
// Moves the selection or closes the dialog and then calls a copy of its
// callback (accept: the selected index; back: the last index, only with two
// or more buttons), so the callback may open another dialog.
void answer_dialog(Dialog& d, DialogInput input);

}  // namespace lv
