/*
 * Turns a publisher's state into its status line. The destination picks the two phone-specific
 * phrasings at compile time, a sent state adds its time of day, a failed one shows its stored
 * text, and the other kinds give fixed lines. The two explicit instantiations at the end provide
 * the definitions that the header's extern declarations promise.
 */
#include "phone/PublishState.h"

#include "phone/SendFailure.h"
#include "phone/ShortTime.h"

namespace brimlow {

namespace {

// The words of the status lines that differ between the phones.
struct DestinationTexts {
    const char* sent;
    const char* unavailable;
};

constexpr DestinationTexts textsOf(PublishDestination destination) {
    return destination == PublishDestination::iPhone
               ? DestinationTexts{"iPhone으로 보냄: ", "개발용 빌드라 iPhone으로 보내지 않아요."}
               : DestinationTexts{"안드로이드로 보냄: ", "개발용 빌드라 안드로이드로 보내지 않아요."};
}

} // namespace

template <PublishDestination destination> std::string PublishState<destination>::text() const {
    constexpr DestinationTexts texts = textsOf(destination);
    switch (kind_) {
    case Kind::sent:
        return texts.sent + shortTimeOfDay(time_);
    case Kind::failed:
        return text_;
    case Kind::unavailable:
        return texts.unavailable;
    case Kind::off:
        return "iPhone으로 보내지 않아요.";
    case Kind::notLinked:
        return "연결하지 않았어요.";
    case Kind::waiting:
        return "보낼 한도를 기다리고 있어요.";
    case Kind::paused:
        return "모두 해제로 멈췄어요. QR 보기를 누르면 다시 보내요.";
    case Kind::noAccount:
        return SendFailure::signInText;
    }
    // Reached only for a kind outside the enumerators, and gives an empty line.
    return {};
}

template class PublishState<PublishDestination::iPhone>;
template class PublishState<PublishDestination::android>;

} // namespace brimlow
