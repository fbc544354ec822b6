#pragma once

#include <QWidget>

class QTextEdit;

namespace brimlow {

// The link code as selectable, read-only text in a small monospaced font that wraps at any character,
// in a softly filled rounded box, as tall as its text needs at the given width. Setting the same code
// again leaves the text alone, so a selection survives.
class PhoneLinkCodeText : public QWidget {
    Q_OBJECT

public:
    explicit PhoneLinkCodeText(QWidget* parent = nullptr);

    void setCode(const QString& code);
    QString code() const;
    QTextEdit* textView() const noexcept { return text_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    QSize minimumSizeHint() const override { return {80, heightForWidth(10000)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTextEdit* text_;
};

} // namespace brimlow
