/*
 * Holds the single process-wide cloud database in a function-local static, null until configure
 * installs one.
 */
#include "phone/CloudBackend.h"

namespace brimlow {

namespace {
std::shared_ptr<CloudDatabase>& configuredDatabase() {
    static std::shared_ptr<CloudDatabase> database;
    return database;
}
} // namespace

std::shared_ptr<CloudDatabase> CloudBackend::publicDatabase() {
    return configuredDatabase();
}

void CloudBackend::configure(std::shared_ptr<CloudDatabase> database) {
    configuredDatabase() = std::move(database);
}

} // namespace brimlow
