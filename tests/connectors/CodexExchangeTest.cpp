/*
 * CodexExchange runs the line-by-line JSON-RPC talk with the Codex app server. The answer with id
 * 1 (initialize) leads to the initialized notification and the rate-limits request with id 2. The
 * answer with id 2 yields a Reading. An error object on any id throws CodexPoller::Error, and
 * anything else is skipped. Each handleLine call returns a Step with the messages to send and an
 * optional Reading.
 */
#include "connectors/CodexExchange.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brimlow {
namespace {

using Failure = CodexPoller::Failure;

constexpr std::string_view initializeAnswer = R"({"id":1,"result":{"userAgent":"codex"}})";
constexpr std::string_view limitsAnswer =
    R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":10,"windowDurationMins":300}}}})";

// Returns the failure carried by the thrown error, or records a test failure if the line threw
// nothing.
Failure failureOf(CodexExchange& exchange, std::string_view line) {
    try {
        exchange.handleLine(line);
    } catch (const CodexPoller::Error& error) {
        return error.failure();
    }
    ADD_FAILURE() << "no failure for " << line;
    return {};
}

TEST(CodexExchangeTest, requestsAreTheExpectedCompactMessages) {
    const nlohmann::json initialize = nlohmann::json::parse(CodexExchange::initializeRequest);
    EXPECT_EQ(initialize, nlohmann::json::parse(R"({"id":1,"method":"initialize","params":{"clientInfo":
        {"name":"brimlow","title":"Brimlow","version":"1.0"}}})"));
    EXPECT_EQ(nlohmann::json::parse(CodexExchange::initializedNotification),
              nlohmann::json({{"method", "initialized"}}));
    EXPECT_EQ(nlohmann::json::parse(CodexExchange::rateLimitsRequest),
              nlohmann::json::parse(R"({"id":2,"method":"account/rateLimits/read",
                  "params":{"excludeResetCreditDetails":true}})"));
    // Slashes are escaped, as the platform's JSON writer does.
    EXPECT_NE(CodexExchange::rateLimitsRequest.find(R"("account\/rateLimits\/read")"),
              std::string_view::npos);
    for (std::string_view message : {CodexExchange::initializeRequest, CodexExchange::initializedNotification,
                                     CodexExchange::rateLimitsRequest}) {
        // Every message must be free of spaces and newlines, because each one is sent as a single
        // line.
        EXPECT_EQ(message.find_first_of(" \n"), std::string_view::npos) << message;
    }
}

TEST(CodexExchangeTest, answersLeadToTheRequestsAndTheReading) {
    CodexExchange exchange;
    const CodexExchange::Step first = exchange.handleLine(initializeAnswer);
    EXPECT_EQ(first.messages, (std::vector<std::string_view>{CodexExchange::initializedNotification,
                                                             CodexExchange::rateLimitsRequest}));
    EXPECT_FALSE(first.reading);
    // A second answer with id 1 does not send the requests again.
    EXPECT_TRUE(exchange.handleLine(initializeAnswer).messages.empty());

    const CodexExchange::Step last = exchange.handleLine(limitsAnswer);
    ASSERT_TRUE(last.reading);
    EXPECT_EQ(last.reading->windows,
              (LimitsFile::Windows{{"five_hour", LimitsFile::Window{10, std::nullopt}}}));
}

TEST(CodexExchangeTest, skipsLinesThatAreNotAnswers) {
    CodexExchange exchange;
    // Lines are skipped when they are not JSON objects or have no integer id (strings, fractions,
    // 1.0, booleans and out-of-range numbers all fail). Unknown id 3 is skipped, as is an error
    // that is not an object. Messages with a method are the server's own and are skipped even when
    // they carry our ids.
    for (std::string_view line : {
             "Codex app server starting",
             "[1,2]",
             "",
             R"({"result":{}})",
             R"({"id":"1","result":{}})",
             R"({"id":1.5,"result":{}})",
             R"({"id":1.0,"result":{}})",
             R"({"id":true,"result":{}})",
             R"({"id":18446744073709551615,"result":{}})",
             R"({"id":3,"result":{}})",
             R"({"id":3,"error":"plain text"})",
             // The server's own notifications and requests, even with the ids of our requests.
             R"({"method":"configWarning","params":{}})",
             R"({"id":1,"method":"item/tool/requestUserInput","params":{}})",
             R"({"id":2,"method":"account/chatgptAuthTokens/refresh","params":{}})",
             R"({"id":2,"method":"bad","error":{"message":"not ours"}})",
         }) {
        const CodexExchange::Step step = exchange.handleLine(line);
        EXPECT_TRUE(step.messages.empty()) << line;
        EXPECT_FALSE(step.reading) << line;
    }
    // An answer that nests deeper than anything we read is not built, so it is no answer either.
    const std::string deep = R"({"id":2,"result":{"x":)" + std::string(70, '[') + std::string(70, ']') + "}}";
    // 70 levels of nesting go past the depth limit, so the answer with id 2 gives no reading.
    EXPECT_FALSE(exchange.handleLine(deep).reading);
}

TEST(CodexExchangeTest, errorObjectsFailWithTheServersMessage) {
    CodexExchange exchange;
    // A string message becomes the failure text. An error with a missing or non-string message
    // falls back to the fixed text. Errors fail whatever their id, including id 9.
    EXPECT_EQ(failureOf(exchange, R"({"id":1,"error":{"code":-32600,"message":"not logged in"}})"),
              Failure::server("not logged in"));
    EXPECT_EQ(failureOf(exchange, R"({"id":1,"error":{"code":-32600}})"),
              Failure::server("codex app-server 오류"));
    EXPECT_EQ(failureOf(exchange, R"({"id":1,"error":{"message":7}})"),
              Failure::server("codex app-server 오류"));
    EXPECT_EQ(failureOf(exchange, R"({"id":9,"error":{"message":"other request"}})"),
              Failure::server("other request"));
}

TEST(CodexExchangeTest, aLimitsAnswerWithoutResultGivesAnEmptyReading) {
    CodexExchange exchange;
    const CodexExchange::Step step = exchange.handleLine(R"({"id":2,"result":null})");
    // A null result for id 2 still completes the exchange, with an empty Reading.
    ASSERT_TRUE(step.reading);
    EXPECT_EQ(*step.reading, CodexPoller::Reading{});
}

} // namespace
} // namespace brimlow
