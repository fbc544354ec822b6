#pragma once

#include <QWidget>

class QLabel;

namespace brimlow {

// A fixed text with its "**bold**" phrases drawn bold in the brand teal, as rich text for a label;
// everything else is escaped.
QString localizedAttributedText(const QString& text, const QColor& teal);

// The top of the settings window: the logo lockup and the privacy caption.
class SetupHeader : public QWidget {
    Q_OBJECT

public:
    explicit SetupHeader(QWidget* parent = nullptr);

    QLabel* caption() const noexcept { return caption_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void renderCaption();

    QLabel* caption_;
};

} // namespace brimlow
