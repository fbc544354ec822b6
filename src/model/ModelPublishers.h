#pragma once

#include "phone/CloudPublisher.h"
#include "phone/PhoneLinkPublisher.h"

#include <memory>

namespace brimlow {

class Clock;
class PhoneKeyStore;
class SecretItemStore;
class SettingsStore;

// The two phone publishers the model owns: the ones it was given, or the standard ones over the
// desktop's secret service and the public cloud database.
struct ModelPublishers {
    // `defaults` is the model's settings (the iPhone switch); `standard` the user's standard settings
    // (the Android pause and this computer's identifier).
    static ModelPublishers make(std::unique_ptr<CloudPublisher> iPhone,
                                std::unique_ptr<PhoneLinkPublisher> android, SecretItemStore& secrets,
                                SettingsStore& defaults, SettingsStore& standard, Clock& clock);

    ModelPublishers();
    ModelPublishers(ModelPublishers&&) noexcept;
    ModelPublishers& operator=(ModelPublishers&&) noexcept;
    ~ModelPublishers();

    std::unique_ptr<PhoneKeyStore> keyStore;
    std::unique_ptr<CloudPublisher> iPhone;
    std::unique_ptr<PhoneLinkPublisher> android;
};

} // namespace brimlow
