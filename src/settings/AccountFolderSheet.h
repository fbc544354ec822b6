#pragma once

#include "settings/AccountFolderKind.h"

#include <QDBusConnection>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>

#include <filesystem>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brimlow {

class HelperModel;
class PortalFolderChooser;

// The sheet in which the user types or picks a Claude Code or Codex configuration folder that lies
// outside the places searched on their own. A folder of the wrong kind shows the kind's explanation,
// which stays until the sheet closes; an accepted folder goes to the model and closes the sheet.
class AccountFolderSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 420;

    // `bus` is the session bus on which the desktop's folder chooser (the file-chooser portal) is asked for.
    AccountFolderSheet(HelperModel& model, AccountFolderKind kind, QWidget* parent = nullptr,
                       QDBusConnection bus = QDBusConnection::sessionBus());

    AccountFolderKind kind() const noexcept { return kind_; }
    bool isInvalid() const noexcept { return invalid_; }
    QLineEdit* pathField() const noexcept { return path_; }
    QPushButton* addButton() const noexcept { return add_; }
    QPushButton* cancelButton() const noexcept { return cancel_; }
    QPushButton* chooseButton() const noexcept { return choose_; }
    QLabel* explanation() const noexcept { return explanation_; }
    // Qt's folder panel, if it is open: shown where the desktop offers no chooser of its own.
    QFileDialog* folderPanel() const noexcept { return panel_; }

    // The folder a typed path names when it is one of the kind asked for: trimmed, a leading tilde
    // expanded (alone or with a user name), absolute; nothing otherwise.
    static std::optional<std::filesystem::path> acceptableFolder(AccountFolderKind kind, const QString& typed,
                                                                 const std::filesystem::path& home);
    // The typed path trimmed and with its leading tilde expanded.
    static QString expandedPath(const QString& typed);

    // "추가": checks the folder and hands it to the model.
    void addFolder();
    // "폴더 선택": the desktop's folder chooser, starting in the home folder; where the desktop has none,
    // Qt's folder panel, which shows hidden folders too. The chosen folder goes into the field.
    void chooseFolder();

private:
    void openFolderPanel();
    void fitHeight();
    void setInvalid();

    HelperModel& model_;
    AccountFolderKind kind_;
    bool invalid_ = false;
    QLineEdit* path_;
    QPushButton* choose_;
    QLabel* explanation_;
    QPushButton* cancel_;
    QPushButton* add_;
    QPointer<QFileDialog> panel_;
    PortalFolderChooser* chooser_;
};

} // namespace brimlow
