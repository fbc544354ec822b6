#pragma once

// Every Korean text of the updater's windows and log lines.
namespace brimlow::UpdateTexts {

inline constexpr const char* windowTitle = "Brimlow 업데이트";
// %1: the new version with its build number, "1.4.2 (57)".
inline constexpr const char* updateFound = "새 버전이 나왔어요: %1\n지금 설치하고 Brimlow를 다시 켤까요?";
inline constexpr const char* installNow = "지금 설치";
inline constexpr const char* later = "나중에";
inline constexpr const char* upToDate = "최신 버전을 쓰고 있어요.";
inline constexpr const char* confirm = "확인";
// %1: why.
inline constexpr const char* failed = "업데이트하지 못했어요: %1";
// Log lines; %1: the version with its build number, or why.
inline constexpr const char* downloaded = "업데이트를 내려받았어요: %1";
inline constexpr const char* installed = "업데이트를 설치했어요: %1";
inline constexpr const char* settingNotSaved = "업데이트 설정을 저장하지 못했어요: %1";
inline constexpr const char* installFailedAtQuit = "종료하면서 업데이트를 설치하지 못했어요: %1";
inline constexpr const char* installsAtNextStart = "업데이트는 다음에 Brimlow를 켤 때 설치해요: %1";
inline constexpr const char* confirmed = "새 버전이 제대로 실행되어 이전 버전을 지웠어요.";
inline constexpr const char* pendingNotInstalled = "기다리던 업데이트를 설치하지 못했어요: %1";
// %1: the build number of the new release; %2: a path.
inline constexpr const char* rolledBack =
    "새 버전(빌드 %1)이 제대로 시작되지 않아서 이전 버전으로 되돌렸어요. 이 빌드는 다시 설치하지 않아요.";
inline constexpr const char* rollbackFailed =
    "새 버전(빌드 %1)이 제대로 시작되지 않았는데 이전 버전을 되돌려 놓지 못했어요. 이전 버전은 %2에 있어요.";
// %1: the build number of the new release.
inline constexpr const char* trialLeftOpen =
    "새 버전(빌드 %1)이 시험 실행 중에 종료됐어요. 다음에 Brimlow를 켤 때 다시 확인해요.";
inline constexpr const char* trialWaitsForDisplay =
    "화면에 연결할 수 없는 곳에서 켜져서 새 버전(빌드 %1)을 아직 확인하지 않았어요. 화면이 있는 곳에서 "
    "Brimlow를 켤 때 확인해요.";
// %1: the build number of the new release; %2: why it could not be started.
inline constexpr const char* trialNotStarted =
    "새 버전(빌드 %1)을 시작하지 못했어요: %2. 다음에 Brimlow를 켤 때 다시 확인해요.";
// %1: the build number of the new release; %2: a path.
inline constexpr const char* previousNotStarted = "이전 버전으로 되돌렸지만 다시 켜지 못했어요 (빌드 %1): %2";

inline constexpr const char* noFeed = "이 빌드에는 업데이트 주소가 없어요.";
inline constexpr const char* badAddress = "업데이트 주소가 https 주소가 아니에요.";
inline constexpr const char* unreachable = "업데이트 서버에 연결하지 못했어요.";
inline constexpr const char* timedOut = "업데이트 서버가 응답하지 않아요.";
inline constexpr const char* tooLarge = "업데이트 서버가 보낸 내용이 너무 커요.";
// %1: the HTTP status.
inline constexpr const char* serverError = "업데이트 서버가 오류로 응답했어요 (%1).";
inline constexpr const char* feedInvalid = "업데이트 정보를 읽을 수 없어요.";
inline constexpr const char* refused = "받을 수 없는 업데이트라 내려받지 않았어요.";
// %1: the folder Brimlow runs from.
inline constexpr const char* notWritable = "%1 폴더에 쓸 수 없어서 업데이트를 설치할 수 없어요. 직접 쓸 수 "
                                           "있는 폴더에 Brimlow를 두고 실행해 주세요.";
// %1: the folder Brimlow runs from.
inline constexpr const char* notReplaceable =
    "%1 폴더는 마운트 지점이거나 다른 사용자의 폴더라서 통째로 바꿀 수 없어요. 직접 쓸 수 있는 폴더에 "
    "Brimlow를 두고 실행해 주세요.";
// %1: the folder Brimlow runs from.
inline constexpr const char* notReleaseFolder =
    "%1 폴더는 Brimlow 배포본만 든 폴더가 아니라서 업데이트를 설치하지 않아요.";
// %1: the folder Brimlow runs from.
inline constexpr const char* cannotSwap =
    "%1 폴더가 있는 파일 시스템은 두 이름을 한 번에 맞바꿀 수 없어서 Brimlow가 스스로 업데이트할 수 "
    "없어요. 새 버전은 직접 설치해 주세요.";
inline constexpr const char* lengthMismatch = "내려받은 업데이트의 크기가 맞지 않아 지웠어요.";
inline constexpr const char* badSignature = "내려받은 업데이트의 서명이 맞지 않아 지웠어요.";
inline constexpr const char* artifactInvalid = "내려받은 업데이트를 풀 수 없어요.";
inline constexpr const char* releaseMismatch = "내려받은 업데이트가 안내된 새 버전이 아니라서 지웠어요.";
inline constexpr const char* installFailed = "업데이트를 설치하지 못했어요.";
inline constexpr const char* heldUp = "다른 세션에서 하던 업데이트가 아직 끝나지 않았어요.";
inline constexpr const char* rollbackUnfinished =
    "이전 버전으로 되돌리던 일을 마치지 못해서 새 버전을 설치할 수 없어요. 로그에서 이유를 확인해 주세요.";

} // namespace brimlow::UpdateTexts
