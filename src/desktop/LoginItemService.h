#pragma once

#include <stdexcept>
#include <string>

namespace brimlow {

// Whether the application opens when the user logs in. The desktop keeps the answer (an autostart
// entry on Linux); the model only switches it and reads it back.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    // The status as the desktop would see it at the next login.
    virtual bool isEnabled() const = 0;

    // Registers (true) or unregisters (false) the application; throws LoginItemError on failure.
    virtual void setEnabled(bool enabled) = 0;
};

// A failed switch of the login item; what() is a short description for the user's alert.
class LoginItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace brimlow
