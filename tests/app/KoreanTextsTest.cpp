/*
 * Checks, in an English session in UTC, that short times of day come out in Korean both before and
 * after useKoreanTexts, and that useKoreanTexts switches ICU's default locale, Qt's default locale
 * and Qt's own dialog and field texts to Korean. One application object serves all the checks.
 */
#include "app/KoreanTexts.h"

#include "phone/ShortTime.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace brimlow {
namespace {

// An English session in UTC, set before anything in this process reads the locale or the time zone.
TEST(KoreanTextsTest, AnEnglishSessionGetsKoreanTimesAndQtTexts) {
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // QCoreApplication keeps references to argc and argv, so both live as long as `application`.
    int argc = 1;
    char name[] = "brimlow-korean-text-tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // Confirms the English session took effect, since otherwise the Korean results below would
    // prove nothing.
    ASSERT_EQ(QLocale::system().language(), QLocale::English) << "the session should speak English";

    // 2024-03-01 21:41 UTC.
    const double evening = 1709329260;
    // 21:41 in UTC gives the afternoon marker with 9:41, and 12 hours earlier, 09:41, gives the
    // morning one.
    EXPECT_EQ(shortTimeOfDay(evening), "오후 9:41") << "before the application's locale is set, too";
    EXPECT_EQ(shortTimeOfDay(evening - 12 * 3600), "오전 9:41");

    // The message names the package whose Qt translations must be installed for this to pass.
    ASSERT_TRUE(useKoreanTexts(application)) << "Qt's Korean translations (qt6-translations-l10n)";
    EXPECT_STREQ(icu::Locale::getDefault().getLanguage(), "ko");
    EXPECT_EQ(QLocale().language(), QLocale::Korean);
    // Qt's own texts: standard buttons, the folder chooser and the text fields' context menu.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("취소"));
    for (const auto& [context, source] :
         {std::pair{"QFileDialog", "Look in:"}, std::pair{"QFileDialog", "Directory:"},
          std::pair{"QLineEdit", "&Copy"}, std::pair{"QLineEdit", "Select All"}}) {
        const QString text = QCoreApplication::translate(context, source);
        // Rather than match fixed strings, each text must differ from its English source and
        // contain at least one Hangul character.
        EXPECT_NE(text, QString::fromLatin1(source)) << context << " " << source;
        EXPECT_TRUE(
            std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Hangul; }))
            << context << " " << source << ": " << text.toStdString();
    }
}

} // namespace
} // namespace brimlow
