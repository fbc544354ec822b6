/*
 * Builds the link code's clipboard content and replaces a clipboard's content with it.
 */
#include "settings/PhoneLinkClipboard.h"

#include <QClipboard>
#include <QMimeData>

namespace brimlow {

QMimeData* phoneLinkClipboardData(const QString& code) {
    // Allocated here and returned to the caller; copyPhoneLinkCode passes it straight to the
    // clipboard, which owns it from then on.
    auto* data = new QMimeData;
    data->setText(code);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    data->setData(QStringLiteral("org.nspasteboard.ConcealedType"), QByteArray());
    return data;
}

void copyPhoneLinkCode(QClipboard& clipboard, const QString& code) {
    clipboard.clear();
    clipboard.setMimeData(phoneLinkClipboardData(code));
}

} // namespace brimlow
