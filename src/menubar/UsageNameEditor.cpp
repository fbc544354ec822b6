/*
 * A modal rename sheet for a usage entry: it shows the original name, a text field with a grapheme
 * counter, a reset button, and cancel and save buttons. Reset and commit both hand their outcome
 * to the save_ callback and then accept. Reset passes no name; commit passes the normalized text,
 * which may itself be absent. Cancel rejects without calling save_. On every edit, length is
 * counted in grapheme clusters against usageNameMaximumLength, which turns the counter red and
 * disables save. Colours that depend on light or dark mode are resolved in applyAppearance, which
 * reruns on palette changes.
 */
#include "menubar/UsageNameEditor.h"

#include "limits/UsageName.h"
#include "menubar/Divider.h"
#include "menubar/LineLabel.h"
#include "menubar/SecondaryButtonStyle.h"
#include "menubar/ViewAppearance.h"
#include "menubar/ViewFont.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace brimlow {

namespace {

QString sheetText(const char* korean) {
    // Every sheet string shares the "UsageNameEditor" translation context.
    return QCoreApplication::translate("UsageNameEditor", korean);
}

// A colour as style sheets read it.
QString css(const QColor& color) {
    // Writes all four channels, including alpha from 0 to 255, so translucent colours keep their
    // alpha, which QColor::name drops.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Both the field and the original-name label are fixed to this width, which together with the
// fixed-size layout sets the sheet's width.
constexpr int sheetWidth = 288;
constexpr int padding = 16;

// The heavier look of the sheet's default button: filled deep teal with a white label.
QString prominentStyleSheet() {
    // Pressed darkens the fill by factor 125, and disabled reuses the teal at alpha 90 of 255 with
    // a faded white label.
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                          " padding: 4px 14px; min-height: 20px; }"
                          "QPushButton:pressed { background: %2; }"
                          "QPushButton:disabled { background: %3; color: rgba(255, 255, 255, 150); }")
        .arg(brandDeepTeal.name(), brandDeepTeal.darker(125).name(),
             css(QColor(brandDeepTeal.red(), brandDeepTeal.green(), brandDeepTeal.blue(), 90)));
}

} // namespace

UsageNameEditor::UsageNameEditor(UsageNameTarget target, const QString& initialText, Save save,
                                 QWidget* parent)
    : QDialog(parent), target_(std::move(target)), save_(std::move(save)) {
    setWindowTitle(sheetText("이름 바꾸기"));
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(14);
    // The dialog sizes itself to its contents and cannot be resized by the user.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    auto* title = new LineLabel(this);
    title->setText(sheetText("이름 바꾸기"), viewFont(13, QFont::Bold), labelColor);
    auto* original = new LineLabel(this);
    original->setText(target_.original, viewFont(10), secondaryLabelColor);
    // Tool tips guess whether a text is markup; an escaped paragraph always shows the name as written.
    original->setToolTip(
        QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(target_.original.toHtmlEscaped()));
    // With an Ignored horizontal policy and a fixed width, a long original name is cut off rather
    // than widening the sheet; the tooltip shows it in full.
    original->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    original->setFixedWidth(sheetWidth);
    heading->addWidget(title);
    heading->addWidget(original);
    column->addLayout(heading);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("usageName.text"));
    field_->setAccessibleName(sheetText("표시할 이름"));
    field_->setPlaceholderText(sheetText("개인용, 업무용, 리뷰용"));
    field_->setText(initialText);
    field_->setFont(viewFont(13));
    field_->setMinimumHeight(28);
    column->addWidget(field_);

    auto* tools = new QHBoxLayout;
    auto* resetButton = new QPushButton(sheetText("원래 이름 사용"), this);
    resetButton->setObjectName(QStringLiteral("usageName.reset"));
    resetButton->setFlat(true);
    // Not auto-default, so Return never goes to reset; save is the only default button.
    resetButton->setAutoDefault(false);
    resetButton->setFont(viewFont(10));
    resetButton->setCursor(Qt::PointingHandCursor);
    // Kept in a member so applyAppearance can restyle it when the palette changes.
    resetButton_ = resetButton;
    counter_ = new LineLabel(this);
    tools->addWidget(resetButton);
    tools->addStretch(1);
    tools->addWidget(counter_);
    column->addLayout(tools);

    column->addWidget(new Divider(this));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* cancelButton = new QPushButton(sheetText("취소"), this);
    cancelButton->setObjectName(QStringLiteral("usageName.cancel"));
    cancelButton->setAutoDefault(false);
    SecondaryButtonStyle::apply(*cancelButton, SecondaryButtonStyle::Role::cancel);
    saveButton_ = new QPushButton(sheetText("저장"), this);
    saveButton_->setObjectName(QStringLiteral("usageName.save"));
    saveButton_->setDefault(true);
    saveButton_->setFont(viewFont(13, QFont::DemiBold));
    saveButton_->setStyleSheet(prominentStyleSheet());
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton_);
    column->addLayout(buttons);

    // The field and the label get the same fixed width so their edges line up.
    for (QWidget* widget : {static_cast<QWidget*>(field_), static_cast<QWidget*>(original)}) {
        widget->setFixedWidth(sheetWidth);
    }

    // Styles are applied only after every member exists; the guard in applyAppearance covers
    // palette events that arrive earlier.
    applyAppearance();
    connect(resetButton, &QPushButton::clicked, this, &UsageNameEditor::reset);
    connect(cancelButton, &QPushButton::clicked, this, &UsageNameEditor::cancel);
    connect(saveButton_, &QPushButton::clicked, this, &UsageNameEditor::commit);
    connect(field_, &QLineEdit::returnPressed, this, &UsageNameEditor::commit);
    connect(field_, &QLineEdit::textChanged, this, &UsageNameEditor::textChanged);
    // Runs once by hand so the counter and save button already reflect the initial text.
    textChanged();
}

QString UsageNameEditor::text() const {
    return field_->text();
}

void UsageNameEditor::reset() {
    // Passing no name is what the button offers as using the original name.
    save_(std::nullopt);
    accept();
}

void UsageNameEditor::cancel() {
    reject();
}

void UsageNameEditor::commit() {
    // Needed even with save disabled, because returnPressed reaches commit directly.
    if (isTooLong(field_->text())) {
        return;
    }
    save_(normalized(field_->text()));
    accept();
}

int UsageNameEditor::characterCount(const QString& text) {
    // Counts grapheme clusters, so a combined emoji or a Hangul syllable counts as one. "abc"
    // reaches boundaries 1, 2 and 3 and gives 3; empty text gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

QString UsageNameEditor::counterText(const QString& text) {
    // Counted characters over the maximum, for example "3/" followed by usageNameMaximumLength.
    return QStringLiteral("%1/%2").arg(characterCount(text)).arg(usageNameMaximumLength);
}

bool UsageNameEditor::isTooLong(const QString& text) {
    // A name exactly at the maximum is still allowed.
    return characterCount(text) > static_cast<int>(usageNameMaximumLength);
}

std::optional<QString> UsageNameEditor::normalized(const QString& text) {
    // Round-trips through a UTF-8 std::string; when normalizedUsageName yields nothing, so does
    // this.
    const std::optional<std::string> name = normalizedUsageName(text.toStdString());
    if (!name) {
        return std::nullopt;
    }
    return QString::fromStdString(*name);
}

void UsageNameEditor::textChanged() {
    const QString typed = field_->text();
    const bool tooLong = isTooLong(typed);
    counter_->setText(counterText(typed), viewFont(10), tooLong ? systemRed : secondaryLabelColor);
    // Both the counter colour and the save button come from the same isTooLong result.
    saveButton_->setEnabled(!tooLong);
}

void UsageNameEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus is set here, but the cursor move is deferred.
    field_->setFocus(Qt::OtherFocusReason);
    // The cursor goes after the name, nothing selected, once the dialog has settled its focus.
    QTimer::singleShot(0, field_, [field = field_] {
        field->deselect();
        field->end(false);
    });
}

void UsageNameEditor::changeEvent(QEvent* event) {
    // Colours are resolved for one appearance at a time, so a palette change must restyle the
    // widgets.
    if (event->type() == QEvent::PaletteChange) {
        applyAppearance();
    }
    QDialog::changeEvent(event);
}

void UsageNameEditor::applyAppearance() {
    // changeEvent can arrive during construction, before these widgets exist.
    if (!resetButton_ || !field_) {
        return; // Not built yet.
    }
    const AppearanceMatch appearance = appearanceOf(*this);
    const QString secondary = css(secondaryLabelColor.resolved(appearance));
    resetButton_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; color: %1; }")
            .arg(secondary));
    field_->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; padding: 3px 7px;"
                       " background: %2; }"
                       "QLineEdit:focus { border: 2px solid %3; padding: 2px 6px; }")
            .arg(separatorColor.resolved(appearance)
                     .darker(appearance == AppearanceMatch::dark ? 70 : 160)
                     .name(),
                 css(palette().color(QPalette::Base)), css(brandTeal.resolved(appearance))));
    // Repaints so the resolved colours show at once.
    update();
}

} // namespace brimlow
