/*
 * Builds the model's two phone publishers, taking each one that was passed in and otherwise
 * constructing the standard one over the shared secrets, settings and public cloud database.
 */
#include "model/ModelPublishers.h"

#include "phone/CloudBackend.h"
#include "phone/keys/PhoneKeychain.h"

namespace brimlow {

// Defaulted here because the header only forward-declares PhoneKeyStore, which a unique_ptr member
// needs complete where it is destroyed.
ModelPublishers::ModelPublishers() = default;
ModelPublishers::ModelPublishers(ModelPublishers&&) noexcept = default;
ModelPublishers& ModelPublishers::operator=(ModelPublishers&&) noexcept = default;
ModelPublishers::~ModelPublishers() = default;

ModelPublishers ModelPublishers::make(std::unique_ptr<CloudPublisher> iPhone,
                                      std::unique_ptr<PhoneLinkPublisher> android, SecretItemStore& secrets,
                                      SettingsStore& defaults, SettingsStore& standard, Clock& clock) {
    ModelPublishers made;
    if (iPhone) {
        made.iPhone = std::move(iPhone);
    } else {
        // publicDatabase is null when no backend is configured and is passed on as it is.
        const auto database = CloudBackend::publicDatabase();
        made.iPhone = std::make_unique<CloudPublisher>(
            &defaults, std::nullopt, CloudPublisher::defaultLoadKey(secrets),
            CloudPublisher::defaultSave(database, standard),
            CloudPublisher::defaultRemove(secrets, database, standard), clock);
    }
    if (android) {
        made.android = std::move(android);
    } else {
        // keyStore is made only for the standard Android publisher, which holds a reference to it;
        // declared before android, it is destroyed after it.
        made.keyStore = std::make_unique<PhoneKeychain>(secrets);
        made.android = std::make_unique<PhoneLinkPublisher>(
            *made.keyStore, &standard, CloudPublisher::hasCloudKitEntitlement(),
            [&standard] { return CloudPublisher::computerIdentifier(standard); },
            PhoneLinkPublisher::cloudOperations(CloudBackend::publicDatabase()), clock);
    }
    return made;
}

} // namespace brimlow
