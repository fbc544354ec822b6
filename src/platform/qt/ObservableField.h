#pragma once

#include <utility>

namespace brimlow {

// The value behind an observable property of a main-thread object. The owner's setter always stores
// (and then runs its own follow-up steps, such as saving a setting) and emits its `...Changed` signal
// only when set() reports that the stored value differs from the one before:
//
//     void Thing::setEnabled(bool value) {
//         const bool changed = enabled_.set(value);
//         settings_.setBool("enabled", value);
//         if (changed) emit enabledChanged();
//     }
template <typename T> class ObservableField {
public:
    ObservableField() = default;
    explicit ObservableField(T value) : value_(std::move(value)) {}

    const T& get() const noexcept { return value_; }

    // Stores the value, equal or not, and tells whether it differs from the previous one.
    [[nodiscard]] bool set(T value) {
        const bool changed = !(value_ == value);
        value_ = std::move(value);
        return changed;
    }

    // The whole setter of a property without follow-up steps: stores the value and emits the owner's
    // `...Changed` signal when it differs from the previous one.
    template <typename Owner> void set(T value, Owner& owner, void (Owner::*changed)()) {
        if (set(std::move(value))) {
            (owner.*changed)();
        }
    }

private:
    T value_{};
};

} // namespace brimlow
