#pragma once

class QCoreApplication;

namespace brimlow {

// Brimlow speaks Korean whatever language the session runs in: ICU's and Qt's default locales become
// Korean (for the dates, times and numbers either writes), and Qt's own texts (its file dialog, the
// context menus of text fields, standard buttons) are loaded in Korean where the system has Qt's
// translations. Returns whether they were found.
bool useKoreanTexts(QCoreApplication& application);

} // namespace brimlow
