/*
 * Builds one row holding the Android publisher's status line and a button that asks the shared
 * view state to show the phone link. Each refresh derives fresh PhoneSectionsContent from the
 * model and copies its status text, tone and button enablement into the widgets.
 */
#include "settings/AndroidSection.h"

#include "model/HelperModel.h"
#include "settings/PhoneSectionsContent.h"
#include "settings/SetupLabels.h"
#include "settings/SetupTexts.h"
#include "settings/SetupViewState.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace brimlow {

AndroidSection::AndroidSection(HelperModel& model, SetupViewState& state, QWidget* parent)
    : SetupSection(setupText(setupTexts::androidTitle), setupText(setupTexts::androidHelp), parent),
      model_(model) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    status_ = setupLabel(QString(), SettingsLook::Font::body, SettingsLook::Tone::secondary, true, row);
    layout->addWidget(status_, 1);
    show_ = new QPushButton(setupText(setupTexts::androidShow), row);
    show_->setAccessibleName(setupText(setupTexts::androidShowLabel));
    show_->setObjectName(QStringLiteral("phoneLink.show"));
    setSecondary(*show_);
    // The lambda holds a reference to state, so the view state must outlive this section.
    connect(show_, &QPushButton::clicked, this, [&state] { state.setShowingPhoneLink(true); });
    layout->addWidget(show_, 0, Qt::AlignVCenter);
    addRow(row);
    // A refresh follows both a publisher state change and the model starting or ending removal;
    // the call at the end shows the initial state.
    connect(&model_.androidPublisher(), &PhoneLinkPublisher::stateChanged, this, &AndroidSection::refresh);
    connect(&model_, &HelperModel::isRemovingChanged, this, &AndroidSection::refresh);
    refresh();
}

void AndroidSection::refresh() {
    const PhoneSectionsContent content = PhoneSectionsContent::make(model_);
    status_->setText(QString::fromStdString(content.androidStatus));
    setTone(*status_, content.androidTone);
    show_->setEnabled(content.showLinkEnabled);
}

} // namespace brimlow
