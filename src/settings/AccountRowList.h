#pragma once

#include "settings/SetupSection.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace brimlow {

// The account rows of a section, kept in step with the model: a row whose account is still there is
// updated in place (its widgets, an open rename editor and the keyboard focus stay); only accounts that
// came or went add or remove rows. `Row` is a widget with `shows(content)` and `update(content, enabled)`.
template <typename Row, typename Content> class AccountRowList {
public:
    using Make = std::function<Row*(const Content&, bool enabled)>;

    // The rows go into `section` from row index `first` on.
    AccountRowList(SetupSection& section, int first, Make make)
        : section_(section), first_(first), make_(std::move(make)) {}

    const std::vector<QWidget*>& rows() const noexcept { return rows_; }

    void show(const std::vector<Content>& contents, bool enabled) {
        std::vector<Row*> old = current_;
        std::vector<Row*> next;
        next.reserve(contents.size());
        for (const Content& content : contents) {
            const auto kept =
                std::find_if(old.begin(), old.end(), [&](Row* row) { return row && row->shows(content); });
            if (kept != old.end()) {
                (*kept)->update(content, enabled);
                next.push_back(*kept);
                *kept = nullptr;
            } else {
                next.push_back(nullptr);
            }
        }
        for (Row* gone : old) {
            if (gone)
                section_.removeRow(gone);
        }
        for (std::size_t i = 0; i < contents.size(); ++i) {
            const int index = first_ + static_cast<int>(i);
            if (next[i]) {
                section_.moveRow(next[i], index);
            } else {
                next[i] = make_(contents[i], enabled);
                section_.insertRow(index, next[i]);
            }
        }
        current_ = std::move(next);
        rows_.assign(current_.begin(), current_.end());
    }

private:
    SetupSection& section_;
    int first_;
    Make make_;
    std::vector<Row*> current_;
    std::vector<QWidget*> rows_;
};

} // namespace brimlow
