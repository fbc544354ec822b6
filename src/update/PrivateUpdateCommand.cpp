/*
 * Carries out a private-update command on a store and turns the outcome into one line of output
 * and an exit status. Every failure, whatever its type, goes through reportPrivateUpdateFailure,
 * so nothing escapes the noexcept entry.
 */
#include "update/PrivateUpdateCommand.h"

#include "update/PrivateUpdateFailure.h"

#include <string>

namespace brimlow {

namespace {

constexpr int successStatus = 0;
constexpr int failureStatus = 2;

void writeLine(std::FILE* stream, const char* text) noexcept {
    std::fputs(text, stream);
    std::fputc('\n', stream);
    // Flushed at once so the line is out before the process exits with its status.
    std::fflush(stream);
}

} // namespace

void configurePrivateUpdates(const PrivateUpdates::Command& command, PrivateUpdateStore& store) {
    if (const auto* configure = std::get_if<PrivateUpdates::Configure>(&command)) {
        const std::string bytes = PrivateUpdates::readConfigurationFile(configure->path);
        store.save(PrivateUpdateCredentials::parse(bytes));
    } else {
        store.clear();
    }
}

int runPrivateUpdateCommand(const PrivateUpdates::Command& command, PrivateUpdateStore& store, std::FILE* out,
                            std::FILE* err) noexcept {
    try {
        configurePrivateUpdates(command, store);
    } catch (...) {
        return reportPrivateUpdateFailure(std::current_exception(), err);
    }
    writeLine(out, "Private update configuration updated. Restart the app to apply it.");
    return successStatus;
}

int reportPrivateUpdateFailure(const std::exception_ptr& failure, std::FILE* err) noexcept {
    std::string text = "Private update configuration failed.";
    try {
        // A null pointer, as the mode gives when the module cannot be loaded, keeps the generic
        // text.
        if (failure) {
            // Rethrown only to learn its type. A PrivateUpdateFailure supplies its own text;
            // anything else keeps the generic one.
            std::rethrow_exception(failure);
        }
    } catch (const PrivateUpdateFailure& known) {
        text = known.message();
    } catch (...) {
    }
    writeLine(err, text.c_str());
    return failureStatus;
}

} // namespace brimlow
