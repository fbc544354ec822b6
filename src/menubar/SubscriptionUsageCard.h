#pragma once

#include "menubar/UsageCardPresenter.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace brimlow {

// One account's usage: header with provider dot, title and plan; the primary window's big percentage,
// bar and status line; the five-hour line under a weekly window; credits; and the freshness note, on a
// rounded card. A pure view of its parameters; while it shows a countdown it advances it every second.
class SubscriptionUsageCard : public QWidget {
    Q_OBJECT

public:
    explicit SubscriptionUsageCard(UsageCardParameters parameters, QWidget* parent = nullptr);
    ~SubscriptionUsageCard() override;

    void setParameters(UsageCardParameters parameters);
    const UsageCardParameters& parameters() const noexcept { return parameters_; }
    // What the card shows now.
    const UsageCardContent& content() const noexcept { return content_; }

    // The card's geometry at its scale: padding, corner radius and the header's title size.
    double padding() const noexcept;
    double cornerRadius() const noexcept;
    double titleFontSize() const noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Parts;

    // The content with the countdowns moved on by the time since the parameters came.
    UsageCardContent presentNow() const;
    void present();
    void tick();
    void updateTicking();

    UsageCardParameters parameters_;
    UsageCardContent content_;
    std::unique_ptr<Parts> parts_;
    QElapsedTimer sinceParameters_;
    QTimer countdown_;
};

} // namespace brimlow
