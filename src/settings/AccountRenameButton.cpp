/*
 * Draws a pencil badge that, when pressed, records its card key in the shared SetupViewState as
 * the rename target, and reacts to each change of that target. The button whose key matches opens
 * a UsageNameEditor popup parented to the window, and any other button closes an editor it holds.
 * Destroying the editor clears the target if it still names this key, and a save goes straight to
 * the model.
 */
#include "settings/AccountRenameButton.h"

#include "menubar/UsageNameEditor.h"
#include "model/HelperModel.h"
#include "settings/LocationButton.h"
#include "settings/SettingsLook.h"
#include "settings/SetupTexts.h"
#include "settings/SetupViewState.h"

#include <QPainter>
#include <QScreen>

namespace brimlow {

AccountRenameButton::AccountRenameButton(HelperModel& model, SetupViewState& state, std::string cardKey,
                                         const QString& providerLabel, const QString& defaultName,
                                         QWidget* parent)
    : QAbstractButton(parent), model_(model), state_(state), cardKey_(std::move(cardKey)),
      original_(providerLabel + setupText(setupTexts::nameSeparator) + defaultName) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(setupText(setupTexts::rename));
    setAccessibleName(providerLabel + QLatin1Char(' ') + defaultName +
                      setupText(setupTexts::renameLabelSuffix));
    setObjectName(QStringLiteral("usageName.edit.") + QString::fromStdString(cardKey_));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The target carries the card key and original_, the provider label and default name
        // joined by the name separator.
        state_.setNaming(UsageNameTarget{QString::fromStdString(cardKey_), original_});
    });
    connect(&state_, &SetupViewState::namingChanged, this, &AccountRenameButton::follow);
    // Called once here so that a button made while its key is already the target opens its editor
    // too.
    follow();
}

AccountRenameButton::~AccountRenameButton() {
    // The editor's parent is the window, not this button, so without this it would outlive the
    // button.
    if (editor_)
        editor_->deleteLater();
}

void AccountRenameButton::follow() {
    const auto& naming = state_.naming();
    const bool mine = naming && naming->id.toStdString() == cardKey_;
    if (mine && !editor_) {
        // Opened on the next turn, once every other row has closed its editor.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Rechecked inside the queued call because the target may have moved on, or an
                // editor opened, before it runs.
                const auto& current = state_.naming();
                if (current && current->id.toStdString() == cardKey_ && !editor_)
                    openEditor();
            },
            Qt::QueuedConnection);
    } else if (!mine && editor_) {
        editor_->close();
    }
}

void AccountRenameButton::openEditor() {
    const auto& names = model_.usageNames();
    const auto named = names.find(cardKey_);
    const QString text = named != names.end() ? QString::fromStdString(named->second) : QString();
    const std::string key = cardKey_;
    HelperModel* model = &model_;
    auto* editor = new UsageNameEditor(
        *state_.naming(), text,
        [model, key](const std::optional<QString>& name) {
            model->setUsageName(name ? std::optional<std::string>(name->toStdString()) : std::nullopt, key);
        },
        window());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // A popup below the pencil: clicking elsewhere closes it without saving.
    editor->setWindowFlags(Qt::Popup);
    editor->adjustSize();
    QPoint at = mapToGlobal(QPoint(width() / 2 - editor->width() / 2, height() + 4));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // The max keeps the upper bound at or above the lower one when the editor is wider than
        // the screen, as std::clamp requires; e.g. area 0..1919, width 300 and x 1800 give 1619.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - editor->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - editor->height())));
    }
    editor->move(at);
    // Clears the target only if it still names this key, so a target another button set meanwhile
    // survives; the state is the context and nothing captures this, so the clean-up also runs
    // after the button is gone.
    connect(editor, &QObject::destroyed, &state_, [state = &state_, key] {
        const auto& naming = state->naming();
        if (naming && naming->id.toStdString() == key)
            state->setNaming(std::nullopt);
    });
    editor_ = editor;
    editor->show();
}

void AccountRenameButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBadge(painter, *this, Symbol::pencil, isDown());
}

} // namespace brimlow
