#pragma once

#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>

namespace brimlow {

class AccountRenameButton;
class HelperModel;
class LineLabel;
class LocationButton;
class SetupViewState;

// The start of an account row: the account's name on one line, then the pencil that renames it and
// the badge that shows its folder.
class AccountNameGroup : public QWidget {
    Q_OBJECT

public:
    AccountNameGroup(HelperModel& model, SetupViewState& state, const std::string& name, std::string cardKey,
                     const QString& providerLabel, const QString& defaultName,
                     const std::optional<std::filesystem::path>& folder, QWidget* parent = nullptr);

    QString name() const;
    // Shows a new name in place, keeping the buttons (and an open rename editor) as they are.
    void setName(const std::string& name);
    AccountRenameButton* renameButton() const noexcept { return rename_; }
    LocationButton* locationButton() const noexcept { return location_; }

private:
    LineLabel* name_;
    AccountRenameButton* rename_;
    LocationButton* location_ = nullptr;
};

} // namespace brimlow
