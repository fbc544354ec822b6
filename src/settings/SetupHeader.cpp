/*
 * Builds the window's header: a centred logo lockup above a wrapped rich-text caption. Its teal
 * phrases are written as HTML colours, which the label's tone does not reach. So the header
 * re-renders the caption on every PaletteChange with the teal resolved for its current appearance.
 */
#include "settings/SetupHeader.h"

#include "menubar/LogoLockup.h"
#include "settings/SettingsLook.h"
#include "settings/SetupTexts.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace brimlow {

// For example, "a **b** c" splits into ["a ", "b", " c"] and yields "a <b style=...>b</b> c"; "a
// **b" splits into ["a ", "b"], and as the odd part is last it stays "a **b" with the asterisks
// restored.
QString localizedAttributedText(const QString& text, const QColor& teal) {
    QString html;
    const QStringList parts = text.split(QStringLiteral("**"));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Escaping each part before wrapping it keeps any '<' or '&' in the text from being read
        // as markup.
        const QString escaped = parts[i].toHtmlEscaped();
        // Odd parts lie between a pair of double asterisks; an unpaired last one stays plain.
        const bool strong = i % 2 == 1 && i + 1 < parts.size();
        if (strong) {
            html += QStringLiteral("<b style=\"color: %1\">%2</b>").arg(teal.name(), escaped);
        } else {
            html += (i % 2 == 1 ? QStringLiteral("**") : QString()) + escaped;
        }
    }
    return html;
}

SetupHeader::SetupHeader(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(0);
    auto* logo = new LogoLockup(30, this);
    logo->setAccessibleName(setupText(setupTexts::appName));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    caption_ = new QLabel(this);
    caption_->setTextFormat(Qt::RichText);
    caption_->setWordWrap(true);
    caption_->setAlignment(Qt::AlignHCenter);
    caption_->setFont(SettingsLook::font(SettingsLook::Font::callout));
    // The tone colours the plain parts of the caption; the bold parts carry their own colour.
    setTone(*caption_, SettingsLook::Tone::secondary);
    caption_->setContentsMargins(24, 10, 24, 0);
    layout->addWidget(caption_);
    renderCaption();
}

void SetupHeader::renderCaption() {
    // Resolved from the header's own appearance, so it matches the tone's colour for the same
    // palette.
    const QColor teal = brandTeal.resolved(appearanceOf(*this));
    caption_->setText(localizedAttributedText(setupText(setupTexts::headerCaption), teal));
}

void SetupHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The base handler runs first, and only palette changes re-render.
    if (event->type() == QEvent::PaletteChange)
        renderCaption();
}

} // namespace brimlow
