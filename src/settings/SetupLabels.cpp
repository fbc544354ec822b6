/*
 * Builds the window's plain-text labels and headings in a chosen font and tone. SymbolView paints
 * a symbol pixmap whose colour it resolves at each paint from its appearance, so it needs no event
 * filter. StatusLabel pairs a SymbolView with a label and keeps both in one tone, hiding the
 * symbol when a status has none.
 */
#include "settings/SetupLabels.h"

#include "menubar/AccessibleTree.h"

#include <QHBoxLayout>
#include <QPainter>

namespace brimlow {

QLabel* setupLabel(const QString& text, SettingsLook::Font font, SettingsLook::Tone tone, bool wraps,
                   QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(SettingsLook::font(font));
    label->setWordWrap(wraps);
    // Minimum vertical policy keeps a wrapped label from being squeezed below the height its lines
    // need.
    if (wraps)
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Primary labels get no tone property and no ToneKeeper, and take the inherited palette's text
    // colour.
    if (tone != SettingsLook::Tone::primary)
        setTone(*label, tone);
    return label;
}

QLabel* setupHeading(const QString& text, QWidget* parent) {
    QLabel* heading =
        setupLabel(text, SettingsLook::Font::headline, SettingsLook::Tone::primary, false, parent);
    markAsHeading(*heading);
    return heading;
}

SymbolView::SymbolView(Symbol symbol, SettingsLook::Tone tone, int size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), tone_(tone), size_(size) {
    // Fixed to the size the pixmap is drawn at.
    setFixedSize(size, size);
}

void SymbolView::setSymbol(Symbol symbol, SettingsLook::Tone tone) {
    symbol_ = symbol;
    tone_ = tone;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Resolved on each paint, so a new appearance takes effect on the next repaint.
    const QColor color = SettingsLook::forAppearance(appearanceOf(*this)).tone(tone_);
    painter.drawPixmap(0, 0, symbolPixmap(symbol_, color, size_, devicePixelRatioF()));
}

StatusLabel::StatusLabel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    icon_ = new SymbolView(Symbol::checkmarkCircleFill, SettingsLook::Tone::secondary, 13, this);
    text_ = setupLabel(QString(), SettingsLook::Font::body, SettingsLook::Tone::secondary, false, this);
    layout->addWidget(icon_);
    layout->addWidget(text_);
}

void StatusLabel::setStatus(const QString& text, std::optional<Symbol> symbol, SettingsLook::Tone tone) {
    text_->setText(text);
    // Called on every status, but setTone installs its filter only the first time.
    setTone(*text_, tone);
    hasSymbol_ = symbol.has_value();
    // Without a symbol the icon keeps its old one but is hidden; symbol() reads hasSymbol_ rather
    // than the icon's visibility.
    if (symbol)
        icon_->setSymbol(*symbol, tone);
    icon_->setVisible(hasSymbol_);
    setAccessibleName(text);
}

QString StatusLabel::text() const {
    return text_->text();
}

std::optional<Symbol> StatusLabel::symbol() const {
    return hasSymbol_ ? std::optional<Symbol>(icon_->symbol()) : std::nullopt;
}

} // namespace brimlow
