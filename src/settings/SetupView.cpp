#include "settings/SetupView.h"

namespace brimlow {

struct SetupView::Parts {};

SetupView::SetupView(HelperModel& model, AppUpdater* updater, bool scrolls, QWidget* parent)
    : QWidget(parent), model_(model), updater_(updater), scrolls_(scrolls),
      parts_(std::make_unique<Parts>()) {
    setFixedWidth(columnWidth);
}

SetupView::~SetupView() = default;

QSize SetupView::sizeHint() const {
    return QWidget::sizeHint();
}

void SetupView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
}

void SetupView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
}

} // namespace brimlow
