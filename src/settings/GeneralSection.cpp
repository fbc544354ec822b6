/*
 * Builds the general section: three pickers filled from each setting's cases with the raw value as
 * item data, the login and update switches, and the version row. User choices go straight to the
 * model or updater. The model's change signals and the updater's observer all call `refresh`,
 * which re-reads every value into the controls with picker signals blocked, so showing a value
 * never writes it back. The help text is recomputed from the updater's availability on every
 * refresh.
 */
#include "settings/GeneralSection.h"

#include "model/HelperModel.h"
#include "settings/SetupHelpButton.h"
#include "settings/SetupLabels.h"
#include "settings/SetupRow.h"
#include "settings/SetupSwitch.h"
#include "settings/SetupTexts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace brimlow {

namespace {

// A picker sized to its content. A reader reads its current choice as its name and its title from
// the label that names it (see `titleFor`).
QComboBox* picker() {
    auto* combo = new QComboBox;
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A fixed size policy keeps the picker at its content width instead of stretching across the
    // row.
    combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    combo->setFont(SettingsLook::font(SettingsLook::Font::body));
    setSettingsControl(*combo);
    return combo;
}

// The visible title of a picker, which also labels it for a reader: "테마" labels the combo box that
// reads "다크". Qt reports the label only while it shares the picker's parent.
QLabel* titleFor(QComboBox& picker, const QString& title) {
    // The label is made without a parent; the row or layout it is added to gives it the picker's
    // parent, which the buddy link needs.
    QLabel* label = setupLabel(title, SettingsLook::Font::body, SettingsLook::Tone::primary, false);
    label->setBuddy(&picker);
    return label;
}

// Selects the item whose data is `value` without reporting it as the user's choice.
void select(QComboBox& combo, int value) {
    const QSignalBlocker blocker(combo);
    // `findData` gives −1 for a value not in the list, which leaves the picker with no selection.
    combo.setCurrentIndex(combo.findData(value));
}

} // namespace

QString GeneralSection::helpText(SetupUpdater::Availability updates, const QString& refusal) {
    // The updater's refusal sentence is appended as given.
    if (updates == SetupUpdater::Availability::folderRefused)
        return setupText(setupTexts::generalHelp) + refusal;
    // Nothing is said of updates before it is known whether there are any.
    if (updates == SetupUpdater::Availability::settingUp)
        return setupText(setupTexts::generalHelp).trimmed();
    // Any availability not matched below gets the no-updates sentence.
    const char* sentence = setupTexts::generalHelpNoUpdates;
    if (updates == SetupUpdater::Availability::available)
        sentence = setupTexts::generalHelpUpdates;
    else if (updates == SetupUpdater::Availability::byItsInstaller)
        sentence = setupTexts::generalHelpUpdatesByInstaller;
    return setupText(setupTexts::generalHelp) + setupText(sentence);
}

GeneralSection::GeneralSection(HelperModel& model, SetupUpdater updater, QWidget* parent)
    : SetupSection(setupText(setupTexts::generalTitle), helpText(updater.availability(), updater.refusal()),
                   parent),
      model_(model), updater_(updater) {
    setObjectName(QStringLiteral("appTheme"));

    theme_ = picker();
    theme_->setObjectName(QStringLiteral("settings.appTheme"));
    for (AppTheme::Value theme : AppTheme::allCases)
        theme_->addItem(setupText(AppTheme(theme).title()), int(theme));
    // `activated` fires only for user choices, never for `setCurrentIndex`. The item's int data is
    // cast back to the enum.
    connect(theme_, &QComboBox::activated, this,
            [this](int index) { model_.setAppTheme(AppTheme::Value(theme_->itemData(index).toInt())); });
    addRow(new SetupRow(titleFor(*theme_, setupText(setupTexts::theme)), theme_));

    display_ = picker();
    for (UsageDisplay::Value display : UsageDisplay::allCases) {
        display_->addItem(setupText(UsageDisplay(display).title()), int(display));
    }
    connect(display_, &QComboBox::activated, this, [this](int index) {
        model_.setUsageDisplay(UsageDisplay::Value(display_->itemData(index).toInt()));
    });
    addRow(new SetupRow(titleFor(*display_, setupText(setupTexts::usageDisplay)), display_));

    auto* recent = new QWidget;
    auto* recentLayout = new QHBoxLayout(recent);
    recentLayout->setContentsMargins(0, 0, 0, 0);
    recentLayout->setSpacing(5);
    period_ = picker();
    period_->setObjectName(QStringLiteral("settings.recentUsage"));
    recentLayout->addWidget(titleFor(*period_, setupText(setupTexts::recentUsage)));
    // The help button is parented to the row widget and sits between the title and the stretch.
    recentLayout->addWidget(new SetupHelpButton(setupText(RecentUsagePeriod::help()),
                                                setupText(setupTexts::recentUsage), recent));
    // The stretch pushes the picker to the right edge; the extra 12 pixels keep a gap even when
    // the row is narrow.
    recentLayout->addStretch(1);
    recentLayout->addSpacing(12);
    for (RecentUsagePeriod::Value period : RecentUsagePeriod::allCases) {
        period_->addItem(setupText(RecentUsagePeriod(period).title()), int(period));
    }
    connect(period_, &QComboBox::activated, this, [this](int index) {
        // A raw value `fromRawValue` does not recognise is ignored.
        if (const auto period = RecentUsagePeriod::fromRawValue(period_->itemData(index).toInt())) {
            model_.setRecentUsagePeriod(*period);
        }
    });
    recentLayout->addWidget(period_);
    addRow(recent);

    login_ = new SetupSwitch(setupText(setupTexts::launchAtLogin));
    connect(login_, &SetupSwitch::toggledByUser, this, [this](bool on) { model_.setLaunchAtLogin(on); });
    addRow(login_);

    updates_ = new SetupSwitch(setupText(setupTexts::automaticUpdates));
    connect(updates_, &SetupSwitch::toggledByUser, this, [this](bool on) {
        updater_.setAutomaticallyUpdates(on);
        // The updater emits no model signal here, so the switch and help are re-read directly.
        refresh();
    });
    addRow(updates_);

    version_ = setupLabel(QString(), SettingsLook::Font::body, SettingsLook::Tone::primary, false);
    check_ = new QPushButton(setupText(setupTexts::checkNow));
    setSecondary(*check_);
    connect(check_, &QPushButton::clicked, this, [this] {
        // The window is brought to the front before the check starts.
        if (QWidget* top = window())
            top->activateWindow();
        updater_.checkForUpdates();
    });
    addRow(new SetupRow(version_, check_));

    // These four model signals cover the pickers and the login switch. The updater's observer
    // below covers the update controls.
    for (auto signal : {&HelperModel::appThemeChanged, &HelperModel::usageDisplayChanged,
                        &HelperModel::recentUsagePeriodChanged, &HelperModel::launchAtLoginChanged}) {
        connect(&model_, signal, this, &GeneralSection::refresh);
    }
    updater_.observe(this, [this] { refresh(); });
    // Fills every control once from the current state.
    refresh();
}

void GeneralSection::refresh() {
    select(*theme_, int(model_.appTheme()));
    select(*display_, int(model_.usageDisplay()));
    select(*period_, model_.recentUsagePeriod().rawValue());
    login_->setOn(model_.launchAtLogin());
    const bool available = updater_.isAvailable();
    updates_->setOn(updater_.automaticallyUpdates());
    // Without a working updater both update controls are disabled, though the switch still shows
    // the stored setting.
    updates_->setEnabled(available);
    check_->setEnabled(available);
    version_->setText(setupText(setupTexts::versionPrefix) + updater_.versionText());
    setHelp(helpText(updater_.availability(), updater_.refusal()));
}

} // namespace brimlow
