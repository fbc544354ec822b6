#pragma once

#include "settings/SymbolIcon.h"

#include <QAbstractButton>

#include <filesystem>

class QPainter;

namespace brimlow {

// The small folder badge that shows a file or folder in the file manager: a folder's contents, or
// a file selected in its folder. Its tooltip is the path with the home folder written as "~".
class LocationButton : public QAbstractButton {
    Q_OBJECT

public:
    LocationButton(std::filesystem::path url, const QString& name, QWidget* parent = nullptr);

    const std::filesystem::path& url() const noexcept { return url_; }
    // The path as shown: the home folder written as "~".
    static QString displayedPath(const std::filesystem::path& url);
    // Opens the file manager at the item.
    static void reveal(const std::filesystem::path& url);

    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::filesystem::path url_;
};

// Paints the 22-point badge behind a folder or pencil symbol: the ink colour at 9 % in a rounded
// square, the symbol in ink on top.
void paintBadge(QPainter& painter, const QWidget& widget, Symbol symbol, bool pressed);

} // namespace brimlow
