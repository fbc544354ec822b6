#pragma once

#include <string>
#include <utility>

namespace brimlow {

// The phone a publisher sends to; it names the phone in the status lines.
enum class PublishDestination { iPhone, android };

// What a publisher shows the user: the outcome of its last send, or why it does not send. The iPhone
// publisher uses `off` for its switch; the Android publisher uses `notLinked` and `paused` for its link.
template <PublishDestination destination> class PublishState {
public:
    enum class Kind { sent, failed, unavailable, off, notLinked, waiting, paused, noAccount };

    static PublishState sent(double time) { return PublishState(Kind::sent, time, {}); }
    static PublishState failed(std::string text) { return PublishState(Kind::failed, 0, std::move(text)); }
    static PublishState unavailable() { return PublishState(Kind::unavailable, 0, {}); }
    static PublishState off() { return PublishState(Kind::off, 0, {}); }
    static PublishState notLinked() { return PublishState(Kind::notLinked, 0, {}); }
    static PublishState waiting() { return PublishState(Kind::waiting, 0, {}); }
    static PublishState paused() { return PublishState(Kind::paused, 0, {}); }
    static PublishState noAccount() { return PublishState(Kind::noAccount, 0, {}); }

    Kind kind() const noexcept { return kind_; }
    // The send time of `sent`.
    double sentAt() const noexcept { return time_; }
    // The text of `failed`.
    const std::string& failureText() const noexcept { return text_; }

    // The status line of the popover and the settings window.
    std::string text() const;

    friend bool operator==(const PublishState&, const PublishState&) = default;

private:
    PublishState(Kind kind, double time, std::string text)
        : kind_(kind), time_(time), text_(std::move(text)) {}

    Kind kind_;
    double time_;
    std::string text_;
};

extern template class PublishState<PublishDestination::iPhone>;
extern template class PublishState<PublishDestination::android>;

} // namespace brimlow
