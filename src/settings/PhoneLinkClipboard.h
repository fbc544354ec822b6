#pragma once

#include <QString>

class QClipboard;
class QMimeData;

namespace brimlow {

// The link code as clipboard content: plain text, marked for clipboard managers as a secret they
// should not keep in their history ("x-kde-passwordManagerHint" = "secret", and the empty concealed
// type that other desktops' history tools honour).
QMimeData* phoneLinkClipboardData(const QString& code);

// Replaces the clipboard's content with the code. Failures of the clipboard are not reported.
void copyPhoneLinkCode(QClipboard& clipboard, const QString& code);

} // namespace brimlow
