#pragma once

#include <string_view>

// Every fixed text of the model, in one place: what it shows in the settings window's alert and the
// Codex status lines, and what it writes to the log.
namespace brimlow::modelTexts {

// Account actions
inline constexpr std::string_view noClaudeAccount =
    "Claude Code 계정을 찾지 못했어요. Claude Code에 로그인한 뒤 다시 연결해 주세요.";
// Followed by a line break and one line per folder that failed.
inline constexpr std::string_view connectFailedHeader = "Claude Code 설정을 바꾸지 못했어요:";
// Followed directly by the description.
inline constexpr std::string_view connectFolderFailedPrefix = "Claude Code 설정을 바꾸지 못했어요: ";
inline constexpr std::string_view restoreFailedPrefix = "Claude Code 설정을 되돌리지 못했어요: ";
inline constexpr std::string_view notAClaudeFolder =
    "Claude Code 설정 폴더를 골라 주세요. Claude Code를 실행한 적이 있는, .claude.json이 있는 폴더여야 해요.";
inline constexpr std::string_view notACodexFolder =
    "Codex 설정 폴더를 골라 주세요. auth.json이나 config.toml이 있는 폴더여야 해요.";
// A settings file keeps text as UTF-8, so a folder whose path is not could not be remembered.
inline constexpr std::string_view folderPathNotUtf8 =
    "폴더 경로에 읽을 수 없는 글자가 있어서 이 폴더는 쓸 수 없어요. 폴더 이름을 바꾼 뒤 다시 골라 주세요.";

// Removing everything, the login item and the iPhone switch
// Followed by a line break and one line per part that could not be undone.
inline constexpr std::string_view removalFailedHeader = "일부를 해제하지 못했어요. 다시 눌러 주세요.";
// Report lines: a name, ": " and the description.
inline constexpr std::string_view iPhoneLineName = "iPhone으로 보낸 값";
inline constexpr std::string_view androidLineName = "안드로이드로 보낸 값";
inline constexpr std::string_view loginItemLineName = "로그인할 때 열기";
// Followed directly by the description.
inline constexpr std::string_view loginItemFailedPrefix = "로그인할 때 열기를 바꾸지 못했어요: ";
inline constexpr std::string_view cloudRemovalFailedPrefix = "iPhone으로 보낸 값을 지우지 못했어요: ";
// The description of a failure that carries none.
inline constexpr std::string_view unknownFailure = "알 수 없는 오류";

// Codex status lines
inline constexpr std::string_view codexNotFound =
    "codex를 못 찾았어요. ChatGPT 앱이나 codex CLI를 설치해 주세요.";
// Follows the time of day of the last reading.
inline constexpr std::string_view codexReceivedSuffix = "에 받음";
inline constexpr std::string_view codexNoLimits =
    "한도가 없어요. 이 계정으로 Codex에 로그인했는지 확인해 주세요.";
inline constexpr std::string_view codexServer =
    "조회하지 못했어요. 이 계정으로 Codex에 로그인했는지 확인해 주세요.";
inline constexpr std::string_view codexSilent = "codex가 답하지 않았어요";

// Log lines, each followed directly by what it is about.
inline constexpr std::string_view settingsNotSavedLog = "설정을 저장하지 못했다: ";
inline constexpr std::string_view historyNotSavedLog = "사용 기록을 저장하지 못했다: ";
inline constexpr std::string_view memoryNotSavedLog = "기억한 한도를 저장하지 못했다: ";
inline constexpr std::string_view limitsFolderUnreadableLog = "한도 폴더를 읽지 못했다: ";
inline constexpr std::string_view limitsFileUnreadableLog = "한도 파일을 읽지 못했다: ";
inline constexpr std::string_view codexAccountUnreadableLog = "Codex 계정을 읽지 못했다: ";
inline constexpr std::string_view claudeConnectedLog = "Claude Code 계정을 연결했다: ";
inline constexpr std::string_view claudeNotConnectedLog = "Claude Code 계정을 연결하지 못했다: ";

} // namespace brimlow::modelTexts
