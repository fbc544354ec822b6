#include "phone/ComputerIdentifier.h"

#include "platform/SettingsKeys.h"

#include <QUuid>

#include <exception>

namespace brimlow {

std::string computerIdentifier(SettingsStore& settings) {
    if (auto stored = settings.stringValue(settingKeys::macID.key)) {
        return *stored;
    }
    const std::string identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    try {
        settings.setString(settingKeys::macID.key, identifier);
    } catch (const std::exception&) {
        // The store keeps the value in memory, so this process goes on with the same identifier.
    }
    return identifier;
}

std::string computerIdentifier() {
    static FileSettingsStore standardSettings;
    // Another process may have made the identifier since the file was read.
    if (!standardSettings.stringValue(settingKeys::macID.key)) {
        standardSettings.reload();
    }
    return computerIdentifier(standardSettings);
}

} // namespace brimlow
