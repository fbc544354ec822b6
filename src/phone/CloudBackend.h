#pragma once

#include "phone/CloudDatabase.h"

#include <memory>

namespace brimlow {

// The cloud service this build publishes to. Publishing is possible only when a backend provides
// a public database; a build without one reports publishing as unavailable. Main thread only.
class CloudBackend {
public:
    // The public database, or null when no backend is configured.
    static std::shared_ptr<CloudDatabase> publicDatabase();
    static bool isConfigured() { return publicDatabase() != nullptr; }

    // Installs (or, with null, removes) the backend's database; done once at start-up by a build
    // that has a backend, and by tests.
    static void configure(std::shared_ptr<CloudDatabase> database);
};

} // namespace brimlow
