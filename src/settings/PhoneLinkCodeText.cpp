/*
 * Shows the link code in a read-only text view inset in a painted rounded box. heightForWidth lays
 * the text out in a separate document with the same font and wrapping, and resizeEvent places the
 * view inside the same padding that measurement assumed.
 */
#include "settings/PhoneLinkCodeText.h"

#include "settings/SettingsLook.h"
#include "settings/SetupTexts.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace brimlow {

namespace {

// Inset of the text view from the box's edges; heightForWidth and resizeEvent must use the same
// values, or the measured text and the shown text would differ.
constexpr int padX = 10;
constexpr int padY = 8;

} // namespace

PhoneLinkCodeText::PhoneLinkCodeText(QWidget* parent) : QWidget(parent), text_(new QTextEdit(this)) {
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setWordWrapMode(QTextOption::WrapAnywhere);
    text_->setAcceptRichText(false);
    text_->setFont(SettingsLook::font(SettingsLook::Font::code));
    text_->document()->setDocumentMargin(0);
    // The view paints no background, so the box drawn by paintEvent shows through.
    text_->viewport()->setAutoFillBackground(false);
    text_->setAccessibleName(setupText(setupTexts::linkCodeLabel));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PhoneLinkCodeText::setCode(const QString& code) {
    if (text_->toPlainText() == code)
        return;
    text_->setPlainText(code);
    // The height for a given width depends on the text, so the layout must ask again.
    updateGeometry();
}

QString PhoneLinkCodeText::code() const {
    return text_->toPlainText();
}

int PhoneLinkCodeText::heightForWidth(int width) const {
    QTextDocument measure;
    measure.setDefaultFont(text_->font());
    measure.setDocumentMargin(0);
    QTextOption option = measure.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    measure.setDefaultTextOption(option);
    measure.setPlainText(text_->toPlainText());
    // At least one point wide, so a tiny or zero width still lays out; for example, width 200
    // gives a text width of 180 and a height of the wrapped lines plus 16.
    measure.setTextWidth(std::max(1, width - 2 * padX));
    return static_cast<int>(std::ceil(measure.size().height())) + 2 * padY;
}

void PhoneLinkCodeText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    text_->setGeometry(padX, padY, std::max(1, width() - 2 * padX), std::max(1, height() - 2 * padY));
}

void PhoneLinkCodeText::paintEvent(QPaintEvent*) {
    // The code's box: the text colour at 6 % on a rounded rectangle.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SettingsLook::forAppearance(appearanceOf(*this)).text;
    fill.setAlphaF(0.06);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, fill);
}

} // namespace brimlow
