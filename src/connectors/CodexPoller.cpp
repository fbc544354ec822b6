#include "connectors/CodexPoller.h"

#include "connectors/CodexAppServer.h"
#include "connectors/CodexCancellation.h"
#include "connectors/CodexExchange.h"

#include <algorithm>
#include <system_error>

namespace brimlow::CodexPoller {

namespace fs = std::filesystem;

namespace {

constexpr const char* serverEndedText = "codex app-server가 끝났어요";
// How long a server whose output ended may take to finish its standard error.
constexpr std::chrono::milliseconds standardErrorGrace{500};

std::string describe(const Failure& failure) {
    switch (failure.kind) {
    case Failure::Case::server:
        return "codex app-server failed: " + failure.message;
    case Failure::Case::notFound:
        return "no codex executable was found";
    case Failure::Case::timedOut:
        return "codex app-server did not answer in time";
    case Failure::Case::noLimits:
        return "codex app-server reported no usable limits";
    case Failure::Case::folderMissing:
        return "the Codex account folder does not exist";
    }
    return "codex app-server failed";
}

// The failure of a server that stopped before it answered, with the last of its standard error.
Error serverEnded(CodexAppServer& server, CodexAppServer::Clock::time_point deadline) {
    const std::string why =
        server.standardErrorTail(std::min(deadline, CodexAppServer::Clock::now() + standardErrorGrace));
    return Error(
        Failure::server(why.empty() ? std::string(serverEndedText) : serverEndedText + (": " + why)));
}

} // namespace

Error::Error(Failure failure) : std::runtime_error(describe(failure)), failure_(std::move(failure)) {}

std::vector<fs::path> candidatePaths(const fs::path& home,
                                     const std::map<std::string, std::string>& environment) {
    const std::string homePath = home.string();
    std::vector<fs::path> candidates{
        "/Applications/ChatGPT.app/Contents/Resources/codex-cli/bin/codex",
        "/Applications/ChatGPT.app/Contents/Resources/codex",
        "/Applications/Codex.app/Contents/Resources/codex-cli/bin/codex",
        "/Applications/Codex.app/Contents/Resources/codex",
        homePath + "/Applications/ChatGPT.app/Contents/Resources/codex-cli/bin/codex",
        homePath + "/Applications/ChatGPT.app/Contents/Resources/codex",
        "/opt/homebrew/bin/codex",
        "/usr/local/bin/codex",
        homePath + "/.local/bin/codex",
        "/usr/bin/codex",
        "/home/linuxbrew/.linuxbrew/bin/codex",
    };
    if (const auto path = environment.find("PATH"); path != environment.end()) {
        std::string_view rest = path->second;
        while (!rest.empty()) {
            const std::size_t colon = std::min(rest.find(':'), rest.size());
            const fs::path folder(rest.substr(0, colon));
            // Relative entries would depend on whichever folder the application was started in.
            if (folder.is_absolute()) {
                candidates.push_back(folder / "codex");
            }
            rest.remove_prefix(std::min(colon + 1, rest.size()));
        }
    }
    std::vector<fs::path> unique;
    for (fs::path& candidate : candidates) {
        if (std::find(unique.begin(), unique.end(), candidate) == unique.end()) {
            unique.push_back(std::move(candidate));
        }
    }
    return unique;
}

Reading read(const fs::path& executable, const std::optional<fs::path>& accountFolder,
             std::chrono::milliseconds limit, const CodexCancellation* cancellation) {
    if (cancellation && cancellation->isCancelled()) {
        throw std::system_error(std::make_error_code(std::errc::operation_canceled),
                                "codex app-server read cancelled");
    }
    // The folder is the server's working folder: without this check a missing one would read as a
    // codex executable that cannot be started.
    std::error_code error;
    if (accountFolder && !fs::is_directory(*accountFolder, error)) {
        throw Error({Failure::Case::folderMissing, {}});
    }
    const auto deadline = CodexAppServer::Clock::now() + limit;
    // One thread reads, writes and watches the deadline, so the answer and the time limit can never
    // both complete the read; the server's group is ended on every way out.
    CodexAppServer server(executable, accountFolder);
    CodexExchange exchange;
    // A server whose input is closed can take no more requests, so no answer will come; like one whose
    // output ended, it has stopped, and what it said on its way out tells why. (A server that exits at
    // once can close its input before we have written.)
    const auto send = [&](std::string_view message) {
        try {
            server.send(message, deadline, cancellation);
        } catch (const std::system_error& failure) {
            if (failure.code() != std::errc::broken_pipe) {
                throw;
            }
            throw serverEnded(server, deadline);
        }
    };
    send(CodexExchange::initializeRequest);
    for (;;) {
        const std::optional<std::string> line = server.readLine(deadline, cancellation);
        if (!line) {
            throw serverEnded(server, deadline);
        }
        CodexExchange::Step step = exchange.handleLine(*line);
        for (std::string_view message : step.messages) {
            send(message);
        }
        if (step.reading) {
            server.close();
            if (step.reading->windows.empty()) {
                throw Error({Failure::Case::noLimits, {}});
            }
            return std::move(*step.reading);
        }
    }
}

} // namespace brimlow::CodexPoller
