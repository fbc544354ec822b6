/*
 * Switches the process's ICU and Qt default locales to Korean and installs Qt's own Korean
 * translation on the application when one can be loaded.
 */
#include "app/KoreanTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <unicode/locid.h>

namespace brimlow {

bool useKoreanTexts(QCoreApplication& application) {
    UErrorCode status = U_ZERO_ERROR;
    // Only the language changes: the country of the current ICU default is kept. The status from
    // setDefault is not read.
    icu::Locale::setDefault(icu::Locale("ko", icu::Locale::getDefault().getCountry()), status);
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    QLocale::setDefault(korean);

    // "qtbase_ko" holds the texts of Qt's widgets and dialogs.
    auto* translator = new QTranslator(&application);
    // Looks for the "qtbase" file with "_" and the Korean locale's suffix in Qt's translations
    // folder; when none loads, the translator is deleted at once rather than left parented to the
    // application.
    if (!translator->load(korean, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace brimlow
