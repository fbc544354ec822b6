/*
 * Drives CodexPoller::read against throwaway shell scripts that stand in for the app server, each
 * playing one scripted conversation over standard input and output. FakeCodexServer writes the
 * script into one temporary folder and gives the poller a second folder as the account home. The
 * script's preamble records its pid, arguments, working folder and each received line in that
 * home, so tests can check both the parsed Reading and what the poller sent. Failure cases are
 * compared through the thrown Error's Failure value, and server tests end with expectGone to
 * confirm the script and anything it noted have exited. The last tests call the environment and
 * candidate-path helpers directly.
 */
#include "connectors/CodexPoller.h"
#include "connectors/CodexAppServer.h"
#include "connectors/CodexCancellation.h"
#include "connectors/CodexExchange.h"
#include "platform/AtomicFile.h"

#include "CodexProcessWatch.h"
#include "support/TemporaryHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace brimlow {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using CodexPoller::Failure;
using testing::TemporaryFolder;

// A limits answer to request id 2 with a 10080-minute primary window, a credits object with
// balance "0.29" and a plan type; the first test expects it back as the seven_day window, credits
// {true, false, 0 and 29} and "plus".
constexpr const char* limitsAnswer =
    R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":42.5,"windowDurationMins":10080,"resetsAt":1767225600},"credits":{"hasCredits":true,"unlimited":false,"balance":"0.29"},"planType":"plus"}}})";

std::string readFile(const fs::path& path) {
    // A file that cannot be read comes back as the empty string, which expectGone takes as a pid
    // never noted.
    return readWholeFile(path.string()).value_or("");
}

// A fake `codex app-server`: a shell script whose body plays one conversation. It notes its pid,
// arguments, working folder and every line it receives in its Codex home.
class FakeCodexServer {
public:
    // The preamble writes the pid to pid.new and then renames it, so a reader never sees a
    // half-written pid file. The receive helper appends each line it reads from the poller to
    // received, and say writes one line to the poller. The interpreter is a parameter so a test
    // can start the script through an env lookup.
    explicit FakeCodexServer(const std::string& body, const std::string& interpreter = "/bin/sh") {
        executable_ = folder_.path() / "codex";
        std::ofstream(executable_)
            << "#!" << interpreter << "\n"
            << R"(echo $$ > "$CODEX_HOME/pid.new" && mv "$CODEX_HOME/pid.new" "$CODEX_HOME/pid"
printf '%s\n' "$*" > "$CODEX_HOME/arguments"
pwd > "$CODEX_HOME/folder"
receive() { IFS= read -r line && printf '%s\n' "$line" >> "$CODEX_HOME/received"; }
say() { printf '%s\n' "$1"; }
)" << body << "\n";
        ::chmod(executable_.c_str(), 0755);
    }

    // Runs the real poller on this script, with the account home as its folder; the ten-second
    // default leaves room for a loaded machine.
    CodexPoller::Reading read(std::chrono::milliseconds limit = 10s,
                              const CodexCancellation* cancellation = nullptr) {
        return CodexPoller::read(executable_, home_.path(), limit, cancellation);
    }

    // Returns the Failure of a read that is expected to throw CodexPoller::Error; a read that
    // succeeds records a test failure and returns a default-built Failure.
    Failure failure(std::chrono::milliseconds limit = 10s) {
        try {
            read(limit);
        } catch (const CodexPoller::Error& error) {
            return error.failure();
        }
        ADD_FAILURE() << "the read did not fail";
        return {};
    }

    std::string noted(const char* name) const { return readFile(home_.path() / name); }
    // std::stol throws on an empty file, so callers check noted first, as expectGone does.
    pid_t notedPid(const char* name) const { return static_cast<pid_t>(std::stol(noted(name))); }
    const fs::path& folder() const { return folder_.path(); }
    const fs::path& home() const { return home_.path(); }

    // The server and everything it started have ended. A server stopped by a short limit before it
    // could note its pid (a loaded machine) has nothing to check.
    void expectGone(std::initializer_list<const char*> pidFiles = {"pid"}) const {
        for (const char* file : pidFiles) {
            if (noted(file).empty()) {
                continue;
            }
            const pid_t pid = notedPid(file);
            // becomesTrue polls every 10 ms for up to two seconds, and processEnded also counts an
            // unreaped zombie as ended.
            EXPECT_TRUE(testing::becomesTrue([pid] { return testing::processEnded(pid); }))
                << file << " " << pid;
        }
    }

private:
    TemporaryFolder folder_;
    TemporaryFolder home_;
    fs::path executable_;
};

// The background sleep is noted as grandchild so the test can check that it is ended too. After a
// non-JSON line and the first receive, the script mixes a notification and a server request that
// reuses id 1 with the initialize reply, which ends in CRLF. After the next two receives come a
// server request carrying id 2, a notification ended by a lone carriage return and a stray id-1
// result, and only then the real id-2 answer. The final wait keeps the script alive until it is
// stopped.
const std::string fullConversation = std::string(R"(
sleep 30 &
echo $! > "$CODEX_HOME/grandchild"
say 'codex app-server starting'
receive
say '{"method":"configWarning","params":{"summary":"x"}}'
say '{"id":1,"method":"item/tool/requestUserInput","params":{}}'
printf '%s\r\n' '{"id":1,"result":{"userAgent":"fake"}}'
receive
receive
say '{"id":2,"method":"account/chatgptAuthTokens/refresh","params":{}}'
printf '%s\r' '{"method":"account/rateLimits/updated","params":{}}'
say '{"id":1,"result":{}}'
say ')") + limitsAnswer + R"('
wait
)";

// The server's own request with id 2 has a method, so it must not be taken as the answer to the
// poller's id-2 limits request.
TEST(CodexPollerTest, readsTheLimitsPastNotificationsAndServerRequests) {
    FakeCodexServer server(fullConversation);
    const CodexPoller::Reading reading = server.read();

    EXPECT_EQ(reading.windows, (LimitsFile::Windows{{"seven_day", LimitsFile::Window{42.5, 1767225600}}}));
    EXPECT_EQ(reading.credits, (CodexCredits{true, false, CodexDecimal("0", "29")}));
    EXPECT_EQ(reading.planType, "plus");

    // The three receives capture initialize, then the initialized notification, then the limits
    // request, each ending in a newline.
    EXPECT_EQ(server.noted("received"), std::string(CodexExchange::initializeRequest) + "\n" +
                                            std::string(CodexExchange::initializedNotification) + "\n" +
                                            std::string(CodexExchange::rateLimitsRequest) + "\n");
    EXPECT_EQ(server.noted("arguments"), "app-server\n");
    // The server runs with the account home as its working folder.
    EXPECT_EQ(server.noted("folder"), server.home().string() + "\n");
    // After a successful read, both the script and its background sleep must be gone.
    server.expectGone({"pid", "grandchild"});
}

// Each case pairs a script body with the Failure the read must raise, and each one also checks
// that the server was ended. An error reply without a message falls back to a fixed text. Lines
// left on standard error are appended to the ended text after a colon, with blank lines trimmed. A
// limits answer whose primary window is null gives the noLimits case.
TEST(CodexPollerTest, failuresOfTheServer) {
    const struct {
        const char* name;
        std::string body;
        Failure expected;
    } cases[] = {
        {"error with message",
         R"(receive; say '{"id":1,"error":{"code":-1,"message":"login required"}}'; sleep 30)",
         Failure::server("login required")},
        {"error without message", R"(receive; say '{"id":1,"error":{"code":-1}}'; sleep 30)",
         Failure::server("codex app-server 오류")},
        {"error on the limits request",
         R"(receive; say '{"id":1,"result":{}}'; receive; receive; say '{"id":2,"error":{"message":"no auth"}}'; sleep 30)",
         Failure::server("no auth")},
        // Its output ends while it still reads what we send.
        {"ends after the first answer",
         R"(receive; say '{"id":1,"result":{}}'; exec >&-; receive; receive; sleep 1)",
         Failure::server("codex app-server가 끝났어요")},
        {"ends without a word", "exit 0", Failure::server("codex app-server가 끝났어요")},
        // Our next request meets a closed input (a broken pipe); its ended output is what counts.
        {"stops reading after the first answer",
         R"(receive; exec <&-; say '{"id":1,"result":{}}'; sleep 0.5)",
         Failure::server("codex app-server가 끝났어요")},
        // What it said on its way out is the message.
        {"ends with a word on standard error",
         R"(echo 'Error: Not logged in.' >&2; printf 'Run codex login\n\n' >&2; exit 1)",
         Failure::server("codex app-server가 끝났어요: Error: Not logged in.\nRun codex login")},
        {"answers without windows",
         R"(receive; say '{"id":1,"result":{}}'; receive; receive; say '{"id":2,"result":{"rateLimits":{"primary":null}}}'; sleep 30)",
         Failure{Failure::Case::noLimits, {}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeCodexServer server(testCase.body);
        EXPECT_EQ(server.failure(), testCase.expected);
        server.expectGone();
    }
}

// Twenty thousand lines on standard error outgrow a pipe buffer, so the read can finish only if
// standard error is drained while the server runs.
TEST(CodexPollerTest, aServerThatSaysMuchOnStandardErrorLeavesItsLastLines) {
    // Far more than a pipe holds: the server must not block on it, and only its end is kept.
    FakeCodexServer talkative(R"(i=0; while [ $i -lt 20000 ]; do echo "warning $i" >&2; i=$((i+1)); done
echo 'fatal: gave up' >&2; exit 3)");
    const Failure failure = talkative.failure();
    const std::string prefix = "codex app-server가 끝났어요: ";
    ASSERT_TRUE(failure.message.starts_with(prefix)) << failure.message;
    // The tail is whatever follows the fixed prefix that ended-server failures carry.
    const std::string tail = failure.message.substr(prefix.size());
    EXPECT_LE(tail.size(), CodexAppServer::standardErrorKept);
    // The tail must stay within standardErrorKept bytes and fall no more than 20 bytes short of
    // it. The longest warning line, "warning 19999" with its newline, is 14 bytes, so dropping the
    // partial first line loses less than that.
    EXPECT_GT(tail.size(), CodexAppServer::standardErrorKept - 20);
    EXPECT_TRUE(tail.starts_with("warning ")) << "whole lines only";
    EXPECT_TRUE(tail.ends_with("warning 19999\nfatal: gave up"));

    // A server that talks as much before it answers still answers in time.
    FakeCodexServer chatty(R"(i=0; while [ $i -lt 20000 ]; do echo "starting $i" >&2; i=$((i+1)); done
)" + fullConversation);
    // The same flood before a normal conversation still yields the reading within the ten-second
    // default.
    EXPECT_EQ(chatty.read().planType, "plus");
    chatty.expectGone({"pid", "grandchild"});
}

// A path that does not exist and a path that is a plain file both count as folderMissing, and the
// script is never started, so no pid is noted.
TEST(CodexPollerTest, aMissingAccountFolderIsItsOwnFailureAndStartsNothing) {
    FakeCodexServer server(fullConversation);
    TemporaryFolder place;
    const fs::path file = place.path() / "a-file";
    std::ofstream(file) << "not a folder";
    for (const fs::path& folder : {place.path() / "missing", file}) {
        try {
            CodexPoller::read(server.folder() / "codex", folder, 10s);
            ADD_FAILURE() << "read " << folder;
        } catch (const CodexPoller::Error& error) {
            EXPECT_EQ(error.failure(), (Failure{Failure::Case::folderMissing, {}})) << folder;
        }
    }
    EXPECT_TRUE(server.noted("pid").empty());
    // The text shown for folderMissing is pinned exactly.
    EXPECT_EQ(Failure::folderMissingText, "계정 폴더가 없어요. 폴더를 옮겼거나 지웠는지 확인해 주세요.");
}

// A script that never answers hits the 300 ms limit. The read must return well within three
// seconds, and the background sleep must end too, through the ending of its group that the test
// name refers to.
TEST(CodexPollerTest, aSilentServerTimesOutAndItsGroupIsEnded) {
    FakeCodexServer server(R"(sleep 30 &
echo $! > "$CODEX_HOME/grandchild"
wait)");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.failure(300ms), (Failure{Failure::Case::timedOut, {}}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    server.expectGone({"pid", "grandchild"});
}

// exec yes floods standard output with notifications that never stop, yet the limit must still end
// the read even though data keeps arriving.
TEST(CodexPollerTest, aServerThatNeverStopsTalkingStillTimesOut) {
    FakeCodexServer server(R"(exec yes '{"method":"thread/started","params":{}}')");
    EXPECT_EQ(server.failure(300ms), (Failure{Failure::Case::timedOut, {}}));
    server.expectGone();
}

// The answer comes about 100 ms after the third request, so limits from 60 to 160 ms in 10 ms
// steps fall on both sides of it. Each read must either return the reading or throw timedOut, and
// it must leave no server behind.
TEST(CodexPollerTest, anAnswerRacingTheTimeLimitCompletesTheReadOnce) {
    FakeCodexServer server(std::string(R"(receive; say '{"id":1,"result":{}}'; receive; receive; sleep 0.1
say ')") + limitsAnswer + "'; sleep 30");
    for (int limit = 60; limit <= 160; limit += 10) {
        SCOPED_TRACE(limit);
        try {
            EXPECT_EQ(server.read(std::chrono::milliseconds(limit)).planType, "plus");
        } catch (const CodexPoller::Error& error) {
            EXPECT_EQ(error.failure(), (Failure{Failure::Case::timedOut, {}}));
        }
        server.expectGone();
    }
}

TEST(CodexPollerTest, writingToAServerThatClosedItsInputFailsWithoutEndingUs) {
    // SIGPIPE on that write would end the test process itself; the server can take no request, so the
    // read ends at once as the server having stopped, not at the time limit.
    FakeCodexServer server(R"(exec 0<&-; say '{"id":1,"result":{}}'; sleep 30)");
    // The script writes nothing to standard error, so the expected Failure is the bare ended text
    // without a tail.
    EXPECT_EQ(server.failure(), Failure::server("codex app-server가 끝났어요"));
    server.expectGone();
}

// The cancel comes from another thread 200 ms in. The read throws std::system_error with
// operation_canceled rather than a CodexPoller::Error, well before its 30 s limit.
TEST(CodexPollerTest, aCancelledReadEndsAtOnce) {
    FakeCodexServer server("receive; sleep 30");
    CodexCancellation cancellation;
    std::thread canceller([&cancellation] {
        std::this_thread::sleep_for(200ms);
        cancellation.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        server.read(30s, &cancellation);
        ADD_FAILURE() << "the read did not fail";
    } catch (const std::system_error& error) {
        EXPECT_TRUE(error.code() == std::errc::operation_canceled) << error.what();
    }
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(cancellation.isCancelled());
    server.expectGone();

    // A read asked for after the cancellation does not start the server.
    FakeCodexServer unstarted(fullConversation);
    // The token is already cancelled, so a fresh read throws before the script starts, and no pid
    // file appears.
    EXPECT_THROW(unstarted.read(10s, &cancellation), std::system_error);
    EXPECT_FALSE(fs::exists(unstarted.home() / "pid"));
}

TEST(CodexPollerTest, anExecutableThatCannotStartFailsWithTheStartError) {
    TemporaryFolder home;
    // A path that does not exist throws ChildProcessError from the start itself, not a
    // CodexPoller::Error.
    EXPECT_THROW(CodexPoller::read(home.path() / "missing-codex", home.path(), 1s), ChildProcessError);
}

// brimlow-test-node is a shim that execs /bin/sh, and PATH names a folder that does not exist. The
// script's env lookup can therefore succeed only through the executable's folder, which the poller
// puts on PATH.
TEST(CodexPollerTest, aNodeScriptRunsWithTheShortPathOfADesktopSession) {
    // Like an npm install: the interpreter lives beside the script and is found through PATH.
    FakeCodexServer server(fullConversation, "/usr/bin/env brimlow-test-node");
    std::ofstream(server.folder() / "brimlow-test-node") << "#!/bin/sh\nexec /bin/sh \"$@\"\n";
    ::chmod((server.folder() / "brimlow-test-node").c_str(), 0755);
    testing::ScopedEnvironment shortPath("PATH", "/nonexistent");
    EXPECT_EQ(server.read().planType, "plus");
}

// environmentFor drops an inherited CODEX_HOME and appends one for the account folder. It rebuilds
// PATH as the executable's folder, then a fixed list of system folders, then the inherited PATH,
// and puts it after the other entries, which keep their order. With /usr/bin/codex, the fixed
// list's /usr/bin is not repeated after the executable's folder, while the inherited /usr/bin in
// the first case is kept.
TEST(CodexPollerTest, theServersEnvironmentPutsTheExecutablesFolderAndNodeAhead) {
    const std::vector<std::string> environment = CodexAppServer::environmentFor(
        "/opt/tools/bin/codex", fs::path("/home/me/.codex-work"),
        {"HOME=/home/me", "PATH=/usr/bin:/custom", "CODEX_HOME=/elsewhere", "LANG=C"});
    EXPECT_EQ(environment,
              (std::vector<std::string>{
                  "HOME=/home/me",
                  "LANG=C",
                  "PATH=/opt/tools/bin:/usr/local/bin:/usr/bin:/bin:/home/linuxbrew/.linuxbrew/bin:"
                  "/usr/bin:/custom",
                  "CODEX_HOME=/home/me/.codex-work",
              }));
    // Without an account folder the inherited CODEX_HOME stays.
    EXPECT_EQ(CodexAppServer::environmentFor("/usr/bin/codex", std::nullopt, {"CODEX_HOME=/x"}),
              (std::vector<std::string>{"CODEX_HOME=/x",
                                        "PATH=/usr/bin:/usr/local/bin:/bin:/home/linuxbrew/.linuxbrew/bin"}));
}

// The fixed candidates come first, in order: bundle paths, the same paths under the home, then
// package-manager and user folders. PATH entries that are not already listed follow. The relative
// and empty PATH entries are skipped, /usr/bin and the home's .local/bin are not repeated, and a
// home containing a space stays one path.
TEST(CodexPollerTest, candidatePathsAreThePlainPathsInSearchOrder) {
    const std::vector<fs::path> candidates = CodexPoller::candidatePaths(
        "/home/my name", {{"PATH", "/opt/codex/bin:relative/bin::/usr/bin:/home/my name/.local/bin"}});
    EXPECT_EQ(candidates, (std::vector<fs::path>{
                              "/Applications/ChatGPT.app/Contents/Resources/codex-cli/bin/codex",
                              "/Applications/ChatGPT.app/Contents/Resources/codex",
                              "/Applications/Codex.app/Contents/Resources/codex-cli/bin/codex",
                              "/Applications/Codex.app/Contents/Resources/codex",
                              "/home/my name/Applications/ChatGPT.app/Contents/Resources/codex-cli/bin/codex",
                              "/home/my name/Applications/ChatGPT.app/Contents/Resources/codex",
                              "/opt/homebrew/bin/codex",
                              "/usr/local/bin/codex",
                              "/home/my name/.local/bin/codex",
                              "/usr/bin/codex",
                              "/home/linuxbrew/.linuxbrew/bin/codex",
                              "/opt/codex/bin/codex",
                          }));
    // With no PATH, only the eleven fixed candidates remain.
    EXPECT_EQ(CodexPoller::candidatePaths("/h", {}).size(), 11u);
}

} // namespace
} // namespace brimlow
