/*
 * Gathers the settings window's fixed texts as UTF-8 string constants grouped by section, plus
 * setupText, which turns such bytes into the QString the widgets show. Each constant is an inline
 * constexpr pointer, so every file that includes the header refers to the same text. Long texts
 * are written as adjacent literals that join into one string. Pieces meant to be joined to other
 * text carry their spaces at their ends.
 */
#pragma once

#include <QString>

#include <string_view>

namespace brimlow {

// A text of the settings window (one of these below, or a title the model gives) as the widgets show
// it.
inline QString setupText(std::string_view utf8) {
    // Converts exactly `utf8.size()` bytes, so the view need not end in a null. A bare const char*
    // argument becomes a view measured up to its first null. Invalid byte sequences get
    // QString::fromUtf8's replacement characters.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace brimlow

// Every fixed text of the settings window and its sheets, in one place.
namespace brimlow::setupTexts {

// Window
inline constexpr const char* appName = "Brimlow";
// Holds two pairs of `**` markers around words; the string keeps them as plain characters, and
// whatever shows it decides what they do.
inline constexpr const char* headerCaption =
    "AI 서비스 **약관**을 지키고, **AI 로그인 정보**는 수집하지 않아요.";
inline constexpr const char* ok = "확인";
inline constexpr const char* cancel = "취소";

// Building blocks
inline constexpr const char* helpSuffix = " 설명";

// Claude Code
inline constexpr const char* claudeTitle = "Claude Code";
// Adjacent literals join into one paragraph. The breaks between pieces fall mid-sentence, so the
// space that ends a piece is what keeps the words apart.
inline constexpr const char* claudeHelp =
    "이 맥의 Claude Code 계정을 찾아 연결해요. 한 번 연결하면 나중에 생긴 계정도 알아서 연결해요. 다른 곳에 "
    "둔 "
    "계정은 '계정 추가'에서 Claude Code 설정 폴더를 고르면 돼요. 연결한 계정의 Claude Code가 한도를 전달하면 "
    "새 "
    "사용량이 와요. Claude 데스크톱 앱이나 Claude Code를 켜 두기만 하면 갱신되지 않을 수 있어요. 응답 후에도 "
    "그대로면 해당 Claude Code 세션을 다시 열어 주세요. 새 값을 받기 전에는 마지막 기록을 표시해요. "
    "5시간·주간 "
    "한도는 Claude Code 상태줄에서 받고, 로그인 정보는 읽지 않아요. 쓰던 상태줄은 그대로예요.";
inline constexpr const char* claudeFootnote =
    "Claude는 연결한 계정의 Claude Code에서 응답을 받으면 갱신돼요.";
inline constexpr const char* claudeEmpty =
    "Claude Code 계정을 못 찾았어요. Claude Code를 한 번 실행한 뒤 다시 열어 주세요.";
inline constexpr const char* claudeRepairNotice =
    "앱을 응용 프로그램 폴더에 설치한 뒤 Claude Code 연결을 눌러 주세요.";
// Status words for an account row; this header only holds them, and choosing which one shows is
// left to the code that uses them.
inline constexpr const char* claudeConnected = "연결됨";
inline constexpr const char* claudePaused = "수집 중지됨";
inline constexpr const char* claudeNeedsRepair = "연결 복구 필요";
inline constexpr const char* claudeOldHelper = "예전 도우미로 연결됨";
inline constexpr const char* notConnected = "연결 안 됨";
inline constexpr const char* disconnect = "해제";
inline constexpr const char* connect = "연결";
inline constexpr const char* addAccount = "계정 추가";
// Each service has its own add-account label and connect-all caption, while the short `addAccount`
// caption is one string used for both.
inline constexpr const char* claudeAddAccountLabel = "Claude Code 계정 추가";
inline constexpr const char* claudeConnectAll = "Claude Code 연결";

// Codex
inline constexpr const char* codexTitle = "Codex";
inline constexpr const char* codexHelp = "이 맥의 기본 계정과 ~/.codex-* 계정을 찾아 각각 5분마다 한도를 "
                                         "물어요. 다른 곳에 둔 계정은 '계정 추가'에서 "
                                         "Codex 설정 폴더를 고르면 돼요. 로그인은 Codex에서 하고, 이 앱은 "
                                         "로그인 정보를 읽지 않아요. 해제해도 Codex "
                                         "로그인은 유지돼요.";
inline constexpr const char* codexExecutable = "codex";
inline constexpr const char* codexFound = "찾음";
inline constexpr const char* codexNotFound = "못 찾음";
inline constexpr const char* codexSwitch = "5분마다 Codex 한도 받기";
inline constexpr const char* codexWaiting = "한도를 기다리는 중";
inline constexpr const char* codexAddAccountLabel = "Codex 계정 추가";
inline constexpr const char* codexConnectAll = "Codex 연결";
inline constexpr const char* codexPollNow = "지금 새로 받기";

// Menu-card order
inline constexpr const char* orderTitle = "메뉴 카드 순서";
// Also joined from adjacent literals; each piece but the last ends in a space.
inline constexpr const char* orderHelp =
    "줄을 끌어서 메뉴 창 카드의 순서를 바꿔요. 메뉴 창에서 카드를 오른쪽 클릭해 '순서 바꾸기'를 눌러도 "
    "여기로 와요. "
    "새로 연결한 계정은 맨 아래에 붙어요. iPhone 홈 카드 순서와는 따로 정해요.";
inline constexpr const char* orderReset = "기본 순서로";
inline constexpr const char* orderMoveUp = "위로 옮기기";
inline constexpr const char* orderMoveDown = "아래로 옮기기";

// Phones
inline constexpr const char* iPhoneTitle = "iPhone으로 보내기";
inline constexpr const char* iPhoneHelp = "받은 한도를 암호화해서 iPhone 앱으로 보내요. 맥과 iPhone이 같은 "
                                          "Apple 계정이고, 둘 다 암호 동기화가 켜져 "
                                          "있어야 해요. 끄면 보낸 값을 지워요.";
inline constexpr const char* iPhoneStatus = "상태";
inline constexpr const char* androidTitle = "안드로이드 연결";
inline constexpr const char* androidHelp =
    "'QR 보기'를 누르고 안드로이드 앱에서 그 QR을 찍으면 연결돼요. 받은 한도를 암호화해서 안드로이드 앱으로 "
    "보내요. QR이 있으면 누구나 한도를 볼 수 있지만 로그인 정보는 볼 수 없어요. iPhone으로 보내기는 "
    "그대로예요.";
inline constexpr const char* androidShow = "QR 보기";
inline constexpr const char* androidShowLabel = "안드로이드 연결 QR 보기";

// General
inline constexpr const char* generalTitle = "일반";
// The help: what the display setting does, then one of the three sentences on updates (none while it is
// not known yet whether there are updates), or the updater's own on why it cannot replace the copy's
// folder.
inline constexpr const char* generalHelp =
    "한도 표시는 메뉴 창과 메뉴 막대, Claude Code 상태줄의 숫자를 남은 양이나 사용량으로 보여 줘요. ";
// The update sentences are alternatives with no trailing space. Any one of them closes the text
// begun by `generalHelp`, whose own trailing space sits between the two.
inline constexpr const char* generalHelpUpdates =
    "자동으로 업데이트를 켜 두면 새 버전을 받아 설치하고 앱을 다시 켜요.";
inline constexpr const char* generalHelpNoUpdates = "개발용 빌드라 업데이트하지 않아요.";
inline constexpr const char* generalHelpUpdatesByInstaller =
    "다른 프로그램과 함께 쓰는 폴더에 설치되어 있어서 앱이 직접 업데이트하지 않아요. 설치한 방법으로 "
    "업데이트해 주세요.";
inline constexpr const char* theme = "테마";
inline constexpr const char* usageDisplay = "한도 표시";
inline constexpr const char* recentUsage = "최근 소모량";
inline constexpr const char* launchAtLogin = "로그인할 때 열기";
inline constexpr const char* automaticUpdates = "자동으로 업데이트";
// Ends in a space so that text appended after it stays apart.
inline constexpr const char* versionPrefix = "버전 ";
inline constexpr const char* checkNow = "지금 확인";

// Removal
inline constexpr const char* removalHeader = "앱을 지우기 전에";
inline constexpr const char* removalHelp =
    "모두 해제하면 Claude Code 상태줄을 원래대로 돌리고, iPhone과 안드로이드로 보낸 값을 지우고, Codex "
    "확인과 "
    "로그인할 때 열기를 꺼요. ~/.brimlow 폴더는 앱을 지운 뒤 지워도 돼요.";
inline constexpr const char* removeEverything = "모두 해제";
inline constexpr const char* removalDone = "모두 해제했어요. 메뉴 막대에서 종료하고 앱을 지워도 돼요.";
inline constexpr const char* removalConfirmTitle = "모두 해제할까요?";
inline constexpr const char* removalConfirmMessage =
    "Claude Code 상태줄을 원래대로 돌리고 iPhone과 안드로이드로 보낸 값을 지워요.";

// Account folder sheet
inline constexpr const char* claudeFolderTitle = "Claude Code 계정 추가";
inline constexpr const char* codexFolderTitle = "Codex 계정 추가";
inline constexpr const char* claudeFolderField = "Claude Code 설정 폴더 경로";
inline constexpr const char* codexFolderField = "Codex 설정 폴더 경로";
// Example paths only; nothing in this header expands the `~`.
inline constexpr const char* claudeFolderPlaceholder = "~/work/claude";
inline constexpr const char* codexFolderPlaceholder = "~/.codex-review";
inline constexpr const char* claudeFolderInvalid =
    "Claude Code를 실행한 적이 있는 설정 폴더(.claude.json이 있는 폴더)를 골라 주세요.";
inline constexpr const char* codexFolderInvalid =
    "auth.json이나 config.toml이 있는 Codex 설정 폴더를 골라 주세요.";
inline constexpr const char* chooseFolder = "폴더 선택";
inline constexpr const char* add = "추가";
// Both begin with a space because they are appended to a name to build a longer label, the same
// way as `helpSuffix`.
inline constexpr const char* locationSuffix = " 폴더 위치";
inline constexpr const char* locationHint = "파일 관리자에서 보여 줘요";

// Rename button and editor
inline constexpr const char* rename = "이름 바꾸기";
inline constexpr const char* renameLabelSuffix = " 이름 바꾸기";
// A middle dot with a space on each side, for joining two names on one line.
inline constexpr const char* nameSeparator = " · ";

// Android link sheet
inline constexpr const char* linkInstruction =
    "안드로이드 앱에서 이 QR을 찍거나 아래 코드를 붙여 넣어 주세요.";
inline constexpr const char* linkQRCodeLabel = "안드로이드 연결 QR";
inline constexpr const char* linkCodeLabel = "연결 코드";
inline constexpr const char* copy = "복사";
inline constexpr const char* copied = "복사했어요";
inline constexpr const char* linkWarning =
    "이 QR이 있으면 누구나 한도를 볼 수 있어요. 로그인 정보는 담겨 있지 않아요.";
// The rotate and disconnect texts each come as a caption, a confirmation title and a confirmation
// message. These are the three texts that SetupView passes to openSetupConfirmation for the
// removal prompt.
inline constexpr const char* rotate = "새 QR로 바꾸기";
inline constexpr const char* rotateConfirmTitle = "새 QR로 바꿀까요?";
inline constexpr const char* rotateConfirmMessage =
    "지금 연결한 안드로이드 폰은 더 이상 한도를 받지 못해요. 새 QR을 다시 찍어 주세요.";
inline constexpr const char* disconnectPhone = "연결 끊기";
inline constexpr const char* disconnectConfirmTitle = "안드로이드 연결을 끊을까요?";
inline constexpr const char* disconnectConfirmMessage = "보낸 한도를 지우고 이 QR을 더 쓸 수 없게 해요.";
inline constexpr const char* close = "닫기";

} // namespace brimlow::setupTexts
