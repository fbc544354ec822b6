/*
 * Draws a rounded card with a header row (a heading plus an optional help button) above a list of
 * rows. Each row is wrapped in a holder that adds padding and a divider below it. slots_ keeps
 * row, holder and divider in the same order as the holders in rowsLayout_, and each insert, remove
 * or move changes both together. An event filter on every row mirrors the row's own visibility
 * onto its holder, and refreshDividers hides the divider of the last shown row.
 */
#include "settings/SetupSection.h"

#include "settings/SettingsLook.h"
#include "settings/SetupHelpButton.h"
#include "settings/SetupLabels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace brimlow {

namespace {

constexpr qreal cornerRadius = 12;

// Whether the row would be drawn when its section is.
bool isShown(const QWidget* row) {
    // True unless the row itself is hidden, whether or not the section is currently on screen.
    return row->isVisibleTo(row->parentWidget());
}

// The hairline between two rows, coloured from the current look.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    // The line starts at the horizontal padding and runs to the right edge, so it is inset on the
    // leading side only.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(
            QRect(SetupSection::horizontalPadding, 0, width() - SetupSection::horizontalPadding, 1),
            SettingsLook::forAppearance(appearanceOf(*this)).divider);
    }
};

} // namespace

SetupSection::SetupSection(const QString& title, const std::optional<QString>& help, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(horizontalPadding, 12, horizontalPadding, 4);
    header->setSpacing(5);
    title_ = setupHeading(title, this);
    header->addWidget(title_);
    // Without help at construction no button exists, and later setHelp calls do nothing.
    if (help) {
        help_ = new SetupHelpButton(*help, title, this);
        header->addWidget(help_);
    }
    // The stretch keeps the title and the button at the leading edge.
    header->addStretch(1);
    layout->addLayout(header);

    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    layout->addLayout(rowsLayout_);
}

void SetupSection::setHelp(const QString& help) {
    // Skipping identical text avoids closing an open popup, since SetupHelpButton::setHelp closes
    // it.
    if (help_ && help_->help() != help)
        help_->setHelp(help);
}

void SetupSection::addRow(QWidget* row) {
    insertRow(static_cast<int>(slots_.size()), row);
}

void SetupSection::insertRow(int index, QWidget* row) {
    // Out-of-range indexes are clamped, e.g. -1 inserts first and any index past the end appends.
    index = std::clamp(index, 0, static_cast<int>(slots_.size()));
    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    auto* padded = new QHBoxLayout;
    padded->setContentsMargins(horizontalPadding, 8, horizontalPadding, 8);
    // The holder becomes the row's parent, and so its owner.
    row->setParent(holder);
    padded->addWidget(row);
    holderLayout->addLayout(padded);
    auto* divider = new Divider(holder);
    holderLayout->addWidget(divider);
    rowsLayout_->insertWidget(index, holder);
    // Inserted at the same index as the holder in rowsLayout_, so the two orders stay matched.
    slots_.insert(slots_.begin() + index, Slot{row, holder, divider});
    // A row hidden before it was added keeps its holder hidden.
    holder->setVisible(isShown(row));
    // The filter tracks the row's later show and hide calls.
    row->installEventFilter(this);
    refreshDividers();
}

void SetupSection::removeRow(QWidget* row) {
    const auto it =
        std::find_if(slots_.begin(), slots_.end(), [row](const Slot& slot) { return slot.row == row; });
    if (it == slots_.end())
        return;
    QWidget* holder = it->holder;
    slots_.erase(it);
    row->removeEventFilter(this);
    // The row and its divider are children of the holder, so deleting it deletes the row as well.
    delete holder;
    refreshDividers();
}

void SetupSection::moveRow(QWidget* row, int index) {
    const auto it =
        std::find_if(slots_.begin(), slots_.end(), [row](const Slot& slot) { return slot.row == row; });
    if (it == slots_.end())
        return;
    // Clamped to the last index, because the row is counted among the slots.
    index = std::clamp(index, 0, static_cast<int>(slots_.size()) - 1);
    const int from = static_cast<int>(it - slots_.begin());
    if (from == index)
        return;
    const Slot slot = *it;
    slots_.erase(it);
    slots_.insert(slots_.begin() + index, slot);
    // The holder is moved in the layout to the same index as in slots_.
    rowsLayout_->removeWidget(slot.holder);
    rowsLayout_->insertWidget(index, slot.holder);
    refreshDividers();
}

std::vector<QWidget*> SetupSection::rows() const {
    std::vector<QWidget*> result;
    result.reserve(slots_.size());
    for (const Slot& slot : slots_)
        result.push_back(slot.row);
    return result;
}

bool SetupSection::eventFilter(QObject* watched, QEvent* event) {
    // ShowToParent and HideToParent come from the row's own show and hide calls even while the
    // section is hidden.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        for (const Slot& slot : slots_) {
            if (slot.row == watched) {
                slot.holder->setVisible(isShown(slot.row));
                refreshDividers();
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// For example, with three rows and the third hidden, the second is last: only the first shows a
// divider, and the third's sits in its hidden holder.
void SetupSection::refreshDividers() {
    // Every drawn row but the last one has a divider below it.
    const Slot* last = nullptr;
    for (const Slot& slot : slots_) {
        if (isShown(slot.row))
            last = &slot;
    }
    for (const Slot& slot : slots_)
        slot.divider->setVisible(&slot != last);
}

void SetupSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    const SettingsLook look = SettingsLook::forAppearance(appearanceOf(*this));
    painter.fillPath(path, look.rowFill);
    // The faint outline is drawn only in light; dark cards are drawn without one.
    if (look.appearance == AppearanceMatch::light) {
        painter.setPen(QPen(QColor(9, 34, 68, 18), 1));
        painter.drawPath(path);
    }
}

} // namespace brimlow
