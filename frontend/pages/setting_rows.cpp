// Settings page rows made from the settings-keys table: a row shows its
// key's field live, and its setter stores the value, brings the objects that
// use it up to date and saves.
#include <cassert>
#include <cstdlib>

#include "frontend/pages/builders.h"

namespace lv {

namespace {

// Picks how a slider shows its value. The plain format yields an empty function, which the slider
// row takes as its own "%.2f".
std::function<std::string(double)> value_format(SettingFormat f) {
    switch (f) {
    case SettingFormat::percent: return format_percent;
    case SettingFormat::two_decimals: return [](double v) { return format("%.2f", v); };
    // int() drops the fraction, so 2.9 shows as "2", the same cut the integer setter makes when it
    // stores the value.
    case SettingFormat::whole: return [](double v) { return format("%d", int(v)); };
    case SettingFormat::plain: break;
    }
    return {};
}

}  // namespace

// The key must be in the table with a label and a field. The row keeps a pointer to the live field
// and a reference to fe, so both must outlive the row; the getters read through the pointer on
// each call and follow changes made elsewhere.
MenuItem setting_row(Frontend& fe, const std::string& key) {
    const SettingKey* row = find_setting_key(key);
    assert(row && *row->label && (row->field || row->display_field));
    const SettingField field = setting_field(*row, fe);
    // Copies apply out of the table row. Where it is empty, a change is just stored and saved.
    auto then = [&fe, apply = row->apply] {
        if (apply) apply(fe);
    };
    std::vector<std::pair<std::string, std::string>> choices;
    for (const SettingChoice& c : row->choices) choices.emplace_back(c.value, c.label);
    switch (row->type) {
    case SettingType::boolean: {
        bool* p = std::get<bool*>(field);
        return MenuItem::toggle(
            row->label, row->help, [p] { return *p; }, saving(fe, [p, then](bool b) {
                *p = b;
                // Runs after the store, so that apply finds the new value in the field.
                then();
            }));
    }
    case SettingType::string: {
        std::string* p = std::get<std::string*>(field);
        return MenuItem::choice(
            row->label, row->help, std::move(choices), [p] { return *p; }, saving(fe, [p, then](const std::string& s) {
                *p = s;
                then();
            }));
    }
    case SettingType::integer: {
        std::int32_t* p = std::get<std::int32_t*>(field);
        // An integer with a list of choices is matched by its decimal text: a field of 2 reads as
        // "2" and selects the choice whose value is "2", and atoi turns the picked text back into
        // the number.
        if (!row->choices.empty())
            return MenuItem::choice(
                row->label, row->help, std::move(choices), [p] { return format("%d", *p); },
                saving(fe, [p, then](const std::string& s) {
                    *p = std::atoi(s.c_str());
                    then();
                }));
        // The slider works in doubles, so the field is widened for display and cut towards zero on
        // the way back: 7.9 is stored as 7.
        return MenuItem::slider(
            row->label, row->help, row->lo, row->hi, row->step, [p] { return double(*p); },
            saving(fe,
                   [p, then](double v) {
                       *p = int(v);
                       then();
                   }),
            value_format(row->format));
    }
    case SettingType::number: {
        double* p = std::get<double*>(field);
        return MenuItem::slider(
            row->label, row->help, row->lo, row->hi, row->step, [p] { return *p; },
            saving(fe,
                   [p, then](double v) {
                       *p = v;
                       then();
                   }),
            value_format(row->format));
    }
    case SettingType::object: break;
    }
    // An object key has no single value to edit, so it becomes a heading with its label.
    return MenuItem::section(row->label);
}

}  // namespace lv
