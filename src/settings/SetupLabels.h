#pragma once

#include "settings/SettingsLook.h"
#include "settings/SymbolIcon.h"

#include <QLabel>
#include <QWidget>

#include <optional>

namespace brimlow {

// A plain-text label in one of the window's fonts and tones; wrapping ones take as many lines as
// they need.
QLabel* setupLabel(const QString& text, SettingsLook::Font font, SettingsLook::Tone tone, bool wraps,
                   QWidget* parent = nullptr);
// The title of a section or sheet: plain text in the headline font, announced as a heading.
QLabel* setupHeading(const QString& text, QWidget* parent = nullptr);

// A symbol drawn in a tone's colour, resolved when it is painted.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(Symbol symbol, SettingsLook::Tone tone, int size, QWidget* parent = nullptr);
    void setSymbol(Symbol symbol, SettingsLook::Tone tone);
    Symbol symbol() const noexcept { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    SettingsLook::Tone tone_;
    int size_;
};

// A status: an optional symbol and a one-line text, both in the same tone.
class StatusLabel : public QWidget {
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);
    void setStatus(const QString& text, std::optional<Symbol> symbol, SettingsLook::Tone tone);
    QString text() const;
    std::optional<Symbol> symbol() const;
    QLabel* textLabel() const noexcept { return text_; }

private:
    SymbolView* icon_;
    QLabel* text_;
    bool hasSymbol_ = false;
};

} // namespace brimlow
