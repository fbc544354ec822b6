/*
 * Builds a modal sheet with a path field, a folder-choosing button, a hidden explanation and
 * Cancel/Add buttons, and checks the folder the user gives. Add stays disabled while the trimmed
 * field is empty. Choosing first asks the portal chooser; if that reports it is unavailable, a Qt
 * folder panel opens instead, and either one writes its folder into the field. Adding expands a
 * leading tilde, requires an absolute path, tests the folder for the sheet's kind, then hands it
 * to the model. The sheet closes only when the model takes the folder.
 */
#include "settings/AccountFolderSheet.h"

#include "connectors/ClaudeCodeSetup.h"
#include "connectors/CodexAccounts.h"
#include "desktop/PortalFolderChooser.h"
#include "limits/HomeFolder.h"
#include "model/HelperModel.h"
#include "settings/SetupLabels.h"
#include "settings/SetupTexts.h"
#include "settings/SheetFit.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <pwd.h>
#include <sys/types.h>

namespace brimlow {

namespace {

// Per-kind texts; `identifier` becomes the path field's object name, not visible text.
struct KindTexts {
    const char* title;
    const char* field;
    const char* placeholder;
    const char* identifier;
    const char* invalid;
};

// Any kind other than claude gets the Codex texts.
KindTexts textsFor(AccountFolderKind kind) {
    if (kind == AccountFolderKind::claude) {
        return {setupTexts::claudeFolderTitle, setupTexts::claudeFolderField,
                setupTexts::claudeFolderPlaceholder, "claude.accountPath", setupTexts::claudeFolderInvalid};
    }
    return {setupTexts::codexFolderTitle, setupTexts::codexFolderField, setupTexts::codexFolderPlaceholder,
            "codex.accountPath", setupTexts::codexFolderInvalid};
}

// The home folder of a user by name; nothing for an unknown user.
std::optional<QString> homeOfUser(const QString& name) {
    const QByteArray user = name.toLocal8Bit();
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwnam_r stores the entry's strings inside this buffer, so it must outlive every read of
    // `found`.
    std::vector<char> buffer(16384);
    // An error return (a buffer too small included), no matching user, or a null home folder all
    // give nullopt.
    if (::getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(found->pw_dir);
}

} // namespace

AccountFolderSheet::AccountFolderSheet(HelperModel& model, AccountFolderKind kind, QWidget* parent,
                                       QDBusConnection bus)
    : QDialog(parent), model_(model), kind_(kind), chooser_(new PortalFolderChooser(std::move(bus), this)) {
    // Setting the text emits textChanged, which also updates the Add button.
    connect(chooser_, &PortalFolderChooser::chosen, this,
            [this](const QString& folder) { path_->setText(folder); });
    // Without a portal, the chooser signals unavailable and Qt's own panel is used instead.
    connect(chooser_, &PortalFolderChooser::unavailable, this, &AccountFolderSheet::openFolderPanel);
    const KindTexts texts = textsFor(kind);
    setWindowTitle(setupText(texts.title));
    setModal(true);
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    layout->addWidget(setupHeading(setupText(texts.title), this));

    path_ = new QLineEdit(this);
    path_->setAccessibleName(setupText(texts.field));
    path_->setPlaceholderText(setupText(texts.placeholder));
    path_->setObjectName(QString::fromLatin1(texts.identifier));
    path_->setFont(SettingsLook::font(SettingsLook::Font::body));
    setSettingsControl(*path_);
    layout->addWidget(path_);

    choose_ = new QPushButton(setupText(setupTexts::chooseFolder), this);
    choose_->setAutoDefault(false);
    setSecondary(*choose_);
    connect(choose_, &QPushButton::clicked, this, &AccountFolderSheet::chooseFolder);
    layout->addWidget(choose_, 0, Qt::AlignLeft);

    explanation_ = setupLabel(setupText(texts.invalid), SettingsLook::Font::callout,
                              SettingsLook::Tone::orange, true, this);
    explanation_->hide();
    layout->addWidget(explanation_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(setupText(setupTexts::cancel), this);
    cancel_->setAutoDefault(false);
    setSecondary(*cancel_);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    add_ = new QPushButton(setupText(setupTexts::add), this);
    add_->setDefault(true);
    setProminent(*add_);
    connect(add_, &QPushButton::clicked, this, &AccountFolderSheet::addFolder);
    buttons->addWidget(cancel_);
    buttons->addWidget(add_);
    layout->addLayout(buttons);

    // Called once here so that Add starts disabled for an empty field.
    auto updateAdd = [this] { add_->setEnabled(!path_->text().trimmed().isEmpty()); };
    connect(path_, &QLineEdit::textChanged, this, updateAdd);
    updateAdd();
    fitHeight();
}

QString AccountFolderSheet::expandedPath(const QString& typed) {
    const QString path = typed.trimmed();
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    // The user name runs from after the tilde up to the first slash. "~bob/x" gives slash 4, user
    // "bob", rest "/x". "~/a" gives slash 1, user "", rest "/a". "~" alone gives slash -1, user
    // "", rest "".
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    // An empty user name means the current user's home folder.
    const std::optional<QString> home =
        user.isEmpty() ? std::optional<QString>(QDir::homePath()) : homeOfUser(user);
    // An unknown user stays as typed, which is no absolute path.
    if (!home)
        return path;
    return *home + rest;
}

std::optional<std::filesystem::path> AccountFolderSheet::acceptableFolder(AccountFolderKind kind,
                                                                          const QString& typed,
                                                                          const std::filesystem::path& home) {
    const QString expanded = expandedPath(typed);
    // Relative paths, and tildes left unexpanded for unknown users, are refused here before any
    // folder test.
    if (!expanded.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const std::filesystem::path folder(expanded.toStdString());
    // The folder tests resolve symbolic links themselves and treat anything unreadable, missing or
    // looping as no folder of the kind.
    const bool accepted = kind == AccountFolderKind::claude ? ClaudeCodeSetup::isClaudeFolder(folder, home)
                                                            : CodexAccounts::isCodexFolder(folder);
    if (!accepted)
        return std::nullopt;
    return folder;
}

void AccountFolderSheet::setInvalid() {
    invalid_ = true;
    explanation_->show();
    fitHeight();
}

void AccountFolderSheet::addFolder() {
    if (path_->text().trimmed().isEmpty())
        return;
    const std::optional<std::filesystem::path> folder =
        acceptableFolder(kind_, path_->text(), homeDirectoryURL());
    // A refused folder keeps the sheet open and shows the explanation from then on.
    if (!folder) {
        setInvalid();
        return;
    }
    // When the model declines the folder, the sheet stays open with no explanation shown.
    const bool taken =
        kind_ == AccountFolderKind::claude ? model_.addClaudeFolder(*folder) : model_.addCodexFolder(*folder);
    if (taken)
        accept();
}

void AccountFolderSheet::chooseFolder() {
    // Only one chooser at a time: an open panel or a pending portal request ignores further
    // clicks.
    if (panel_ || chooser_->isOpen())
        return;
    // The portal places its chooser over our window when it knows it (X11 only).
    QString parentWindow;
    // The window id is read only once the native window exists, so this never forces its creation.
    // An id of 0x3a00007 gives "x11:3a00007".
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        window()->testAttribute(Qt::WA_WState_Created))
        parentWindow = QStringLiteral("x11:%1").arg(window()->winId(), 0, 16);
    chooser_->open(parentWindow, setupText(textsFor(kind_).title),
                   QString::fromStdString(homeDirectoryURL().string()));
}

void AccountFolderSheet::openFolderPanel() {
    if (panel_)
        return;
    auto* panel = new QFileDialog(this, setupText(textsFor(kind_).title),
                                  QString::fromStdString(homeDirectoryURL().string()));
    // Deleting on close nulls the QPointer `panel_`, which lets a later click open a new panel.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    // Account folders are hidden ones (".claude-*", ".codex-*"); our own panel can show them.
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Drives);
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& chosen) {
        // An empty selection leaves the field as it was.
        if (!chosen.isEmpty())
            path_->setText(chosen);
    });
    // Stored before opening so that the guard in chooseFolder already sees the open panel.
    panel_ = panel;
    panel->open();
}

void AccountFolderSheet::fitHeight() {
    fitSheetToWidth(*this, sheetWidth);
}

} // namespace brimlow
