#include "update/PrivateUpdateCommand.h"

#include "update/MacPrivateUpdateFailure.h"

#include <string>

namespace brimlow {

namespace {

constexpr int successStatus = 0;
constexpr int failureStatus = 2;

void writeLine(std::FILE* stream, const char* text) noexcept {
    std::fputs(text, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

void configurePrivateUpdates(const MacPrivateUpdates::Command& command, MacPrivateUpdateStore& store) {
    if (const auto* configure = std::get_if<MacPrivateUpdates::Configure>(&command)) {
        const std::string bytes = MacPrivateUpdates::readConfigurationFile(configure->path);
        store.save(MacPrivateUpdateCredentials::parse(bytes));
    } else {
        store.clear();
    }
}

int runPrivateUpdateCommand(const MacPrivateUpdates::Command& command, MacPrivateUpdateStore& store,
                            std::FILE* out, std::FILE* err) noexcept {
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
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const MacPrivateUpdateFailure& known) {
        text = known.message();
    } catch (...) {
    }
    writeLine(err, text.c_str());
    return failureStatus;
}

} // namespace brimlow
