#include "phone/ComputerIdentifier.h"

#include <QUuid>

#include <exception>

namespace brimlow {

namespace {
constexpr const char* macIDKey = "macID";
} // namespace

std::string computerIdentifier(SettingsStore& settings) {
    if (auto stored = settings.stringValue(macIDKey)) {
        return *stored;
    }
    const std::string identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    try {
        settings.setString(macIDKey, identifier);
    } catch (const std::exception&) {
        // The store keeps the value in memory, so this process goes on with the same identifier.
    }
    return identifier;
}

std::string computerIdentifier() {
    static FileSettingsStore standardSettings;
    // Another process may have made the identifier since the file was read.
    if (!standardSettings.stringValue(macIDKey)) {
        standardSettings.reload();
    }
    return computerIdentifier(standardSettings);
}

} // namespace brimlow
