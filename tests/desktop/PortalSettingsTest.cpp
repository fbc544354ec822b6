/*
 * Checks PortalSettings, first through its static conversions from portal values and then on a
 * private bus with a settings portal. A PortalSettings built on a connection reads its settings
 * from the portal in the event loop, not in its constructor, and follows later changes. A portal
 * that never answers must leave the defaults (no dark preference, no reduced motion or
 * transparency) and an event loop that keeps running.
 */
#include "desktop/PortalSettings.h"

#include "support/TestDesktopServices.h"
#include "support/TrayBus.h"

#include <QDBusContext>
#include <QElapsedTimer>
#include <QTimer>
#include <QVariant>
#include <gtest/gtest.h>

namespace brimlow {
namespace {

// color-scheme 1 means dark and 2 means light; 0 and values outside the known range mean no
// preference.
TEST(PortalSettingsTest, ColorSchemeValues) {
    EXPECT_EQ(PortalSettings::darkFromColorScheme(0), std::nullopt);
    EXPECT_EQ(PortalSettings::darkFromColorScheme(1), true);
    EXPECT_EQ(PortalSettings::darkFromColorScheme(2), false);
    EXPECT_EQ(PortalSettings::darkFromColorScheme(7), std::nullopt);
}

// Either contrast 1 or a true high-contrast setting is enough. Contrast counts only when it is an
// unsigned integer, so the string "1" does not count, and contrast 0 does not cancel a true
// high-contrast setting.
TEST(PortalSettingsTest, ContrastSettingsAskForReducedTransparency) {
    const struct {
        std::optional<QVariant> contrast;
        std::optional<QVariant> highContrast;
        bool reduces;
    } cases[] = {
        {std::nullopt, std::nullopt, false},  {QVariant(0u), std::nullopt, false},
        {QVariant(1u), std::nullopt, true},   {QVariant(2u), std::nullopt, false},
        {std::nullopt, QVariant(true), true}, {std::nullopt, QVariant(false), false},
        {QVariant(0u), QVariant(true), true}, {QVariant(QStringLiteral("1")), std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortalSettings::reducesTransparency(c.contrast, c.highContrast), c.reduces);
    }
}

// A settings portal that takes every Read and never answers, as a hung portal would.
class SilentSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // The portal is exported at the path and name that PortalSettings calls.
    explicit SilentSettingsPortal(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                            QDBusConnection::ExportAllSlots);
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~SilentSettingsPortal() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }

    int reads = 0;

public slots:
    // Setting a delayed reply and never sending one leaves each Read unanswered; the value
    // returned here is not sent.
    QDBusVariant Read(const QString&, const QString&) {
        ++reads;
        setDelayedReply(true);
        return {};
    }

private:
    QDBusConnection bus_;
};

TEST(PortalSettingsOnTheBusTest, ReadsTheSettingsAtStartAndFollowsTheirChanges) {
    testing::TrayBus bus;
    testing::TestSettingsPortal portal(bus.desktop());
    // Both values are set before PortalSettings exists, so they reach it through its reads at
    // start.
    portal.set(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
    portal.set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);

    PortalSettings settings(bus.app());
    // The values come from replies handled in the event loop, so the test waits for them.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return settings.prefersDark() == true; }));
    // enable-animations false must show up as reduced motion.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return settings.reduceMotion(); }));
    EXPECT_FALSE(settings.reducedTransparency());

    // These changes are made after construction, so they reach the settings only by following
    // changes.
    portal.set(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
    portal.set(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), 1u);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return settings.prefersDark() == false; }));
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return settings.reducedTransparency(); }));
}

TEST(PortalSettingsOnTheBusTest, APortalThatNeverAnswersLeavesTheDefaultsAndTheEventLoopRunning) {
    testing::TrayBus bus;
    SilentSettingsPortal portal(bus.desktop());

    // The construction time is recorded as a property of the test, showing that the constructor
    // does not wait for the portal.
    QElapsedTimer construction;
    construction.start();
    PortalSettings settings(bus.app());
    ::testing::Test::RecordProperty("constructionMicroseconds",
                                    static_cast<int>(construction.nsecsElapsed() / 1000));

    // The event loop keeps turning while all four reads are out and unanswered.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // At least five ticks of a 10 ms timer, all while every read is pending, show that nothing
    // blocks the loop.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return portal.reads == 4 && ticks >= 5; }));
    EXPECT_EQ(settings.prefersDark(), std::nullopt);
    EXPECT_FALSE(settings.reduceMotion());
    EXPECT_FALSE(settings.reducedTransparency());
}

} // namespace
} // namespace brimlow

#include "PortalSettingsTest.moc"
