/*
 * Tests a StatusNotifierItem served over a private test bus, as a tray host sees it: registration
 * with a watcher, the properties and signals it publishes, its introspected interface, and how it
 * copes when a watcher hangs, vanishes or returns. Tests also cover the StatusItem wrapper, which
 * stands in Qt's tray icon when no watcher answers and adds a second percentage item where the
 * host draws no label. They cover the title icon renderer's ink placement and TrayHost's
 * classification of host programs too. Each fixture test gets a fresh TrayBus: watchers sit on its
 * desktop connection and items are served on itemBus. The helpers call items over the bus and
 * block until the reply comes.
 */
#include "menubar/tray/StatusNotifierItem.h"
#include "menubar/tray/StatusItem.h"
#include "menubar/tray/TestStatusNotifierWatcher.h"
#include "menubar/tray/TitleIcon.h"
#include "menubar/tray/TrayHost.h"
#include "support/BusIntrospection.h"
#include "support/TrayBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brimlow {

// A bitmap as a host reads it off the bus (found by argument-dependent lookup, so not file-local).
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap) {
    // The bitmap is read as a D-Bus struct (iiay): width, height, then the byte array, in that
    // order. pixmapsOf depends on this operator to unpack each element of an a(iiay) array.
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

namespace {

using testing::runEventLoopUntil;

// Members are built in declaration order, so bus already exists when itemBus connects to its
// address; swapping the two fields would connect to an unset address.
class StatusNotifierItemTest : public ::testing::Test {
protected:
    // Always targets the fixed path /StatusNotifierItem, so it only suits items served there. The
    // reply may be an error message, and callers check its type.
    QDBusMessage itemCall(const StatusNotifierItem& item, const QString& interface, const QString& method,
                          const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            item.serviceName(), QStringLiteral("/StatusNotifierItem"), interface, method);
        call.setArguments(arguments);
        return bus.call(call);
    }

    // On an error reply it records a non-fatal failure and returns an empty map, so the test goes
    // on and later lookups just find missing keys.
    QVariantMap properties(const StatusNotifierItem& item) {
        QDBusMessage call = QDBusMessage::createMethodCall(item.serviceName(), item.path(),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("GetAll"));
        call << QStringLiteral("org.kde.StatusNotifierItem");
        const QDBusMessage reply = bus.call(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(reply.arguments().at(0));
    }

    // A status item showing 83% where the host draws no label (this test's process), once its
    // percentage item is registered.
    std::unique_ptr<StatusItem> showPercentage() {
        // The StatusItem opens its own connection to the test bus rather than sharing itemBus.
        auto statusItem = std::make_unique<StatusItem>(bus.address());
        statusItem->setTitle(QStringLiteral("83%"));
        // titleItem() may be null, so the loop checks it before asking whether the watcher has
        // accepted the registration.
        EXPECT_TRUE(runEventLoopUntil(
            [&] { return statusItem->titleItem() && statusItem->titleItem()->isRegistered(); }));
        return statusItem;
    }

    testing::TrayBus bus;
    // The application's side of the items: the connection they are served on.
    MainLoopBus itemBus{bus.address()};
};

// Checks the D-Bus signature before unpacking, so a property published with the wrong type fails
// here and is not decoded as pixmaps.
StatusNotifierPixmaps pixmapsOf(const QVariant& value) {
    const auto argument = value.value<QDBusArgument>();
    EXPECT_EQ(argument.currentSignature(), QStringLiteral("a(iiay)"));
    StatusNotifierPixmaps pixmaps;
    argument >> pixmaps;
    return pixmaps;
}

TEST_F(StatusNotifierItemTest, RegistersWithTheWatcherAndPublishesItsProperties) {
    testing::TestStatusNotifierWatcher watcher(bus.desktop());
    StatusNotifierItem item(itemBus);
    // Registration completes asynchronously, once the watcher's reply is handled in the event
    // loop.
    ASSERT_TRUE(runEventLoopUntil([&] { return item.isRegistered(); }));
    EXPECT_EQ(watcher.registeredItems(), QStringList{item.serviceName()});
    // The watcher records the sender's unique name, so the registration must come from itemBus
    // itself.
    EXPECT_EQ(watcher.senders(), QStringList{itemBus.uniqueName()});

    // The four channel values 128, 47, 181 and 165 all differ, so the byte-order check below can
    // tell which byte holds which channel.
    QImage frame(20, 20, QImage::Format_ARGB32);
    frame.fill(QColor(47, 181, 165, 128));
    QImage large(40, 40, QImage::Format_ARGB32);
    large.fill(Qt::transparent);
    item.setIcon({StatusNotifierPixmap::fromImage(frame), StatusNotifierPixmap::fromImage(large)});
    item.setLabel(QStringLiteral("66%"));

    const QVariantMap values = properties(item);
    EXPECT_EQ(values.value(QStringLiteral("Category")).toString(), QStringLiteral("ApplicationStatus"));
    EXPECT_EQ(values.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    // The title joins the fixed name and the label: label "66%" gives "Brimlow 66%".
    EXPECT_EQ(values.value(QStringLiteral("Title")).toString(), QStringLiteral("Brimlow 66%"));
    EXPECT_EQ(values.value(QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("66%"));
    EXPECT_EQ(values.value(QStringLiteral("XAyatanaLabelGuide")).toString(), QStringLiteral("100%"));
    EXPECT_FALSE(values.value(QStringLiteral("ItemIsMenu")).toBool());

    const StatusNotifierPixmaps pixmaps = pixmapsOf(values.value(QStringLiteral("IconPixmap")));
    ASSERT_EQ(pixmaps.size(), 2);
    EXPECT_EQ(pixmaps[0].width, 20);
    EXPECT_EQ(pixmaps[1].width, 40);
    // ARGB in network byte order: alpha first.
    ASSERT_EQ(pixmaps[0].bytes.size(), 20 * 20 * 4);
    EXPECT_EQ(quint8(pixmaps[0].bytes[0]), 128);
    EXPECT_EQ(quint8(pixmaps[0].bytes[1]), 47);
    EXPECT_EQ(quint8(pixmaps[0].bytes[2]), 181);
    EXPECT_EQ(quint8(pixmaps[0].bytes[3]), 165);
    // Decoding the bytes back must reproduce the original colour, alpha included.
    EXPECT_EQ(pixmaps[0].toImage().pixelColor(3, 3), QColor(47, 181, 165, 128));
}

// Receives the item's bus signals and counts NewIcon and NewTitle. For XAyatanaNewLabel it keeps
// each label and ignores the second string.
class SignalCounter : public QObject {
    Q_OBJECT
public:
    int newIcon = 0;
    int newTitle = 0;
    QStringList labels;
public slots:
    void onNewIcon() { ++newIcon; }
    void onNewTitle() { ++newTitle; }
    void onNewLabel(const QString& label, const QString&) { labels.append(label); }
};

TEST_F(StatusNotifierItemTest, HostsHearOfNewIconsTitlesAndLabels) {
    testing::TestStatusNotifierWatcher watcher(bus.desktop());
    StatusNotifierItem item(itemBus);
    ASSERT_TRUE(runEventLoopUntil([&] { return item.isRegistered(); }));

    SignalCounter counter;
    const QString interface = QStringLiteral("org.kde.StatusNotifierItem");
    const QString path = QStringLiteral("/StatusNotifierItem");
    // The bus-side connect takes the slot by its SLOT() signature string, so the argument types
    // written there must match the slot's declaration.
    ASSERT_TRUE(bus.desktop().connect(item.serviceName(), path, interface, QStringLiteral("NewIcon"),
                                      &counter, SLOT(onNewIcon())));
    ASSERT_TRUE(bus.desktop().connect(item.serviceName(), path, interface, QStringLiteral("NewTitle"),
                                      &counter, SLOT(onNewTitle())));
    ASSERT_TRUE(bus.desktop().connect(item.serviceName(), path, interface, QStringLiteral("XAyatanaNewLabel"),
                                      &counter, SLOT(onNewLabel(QString, QString))));
    // Let the match rules reach the bus before anything is sent.
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));

    // One icon gives one NewIcon. Of the three label calls, the repeated "41%" is expected to emit
    // nothing, while "41%" and the empty label each emit NewTitle and XAyatanaNewLabel. Hence
    // newTitle == 2 and two labels.
    item.setIcon({StatusNotifierPixmap::fromImage(QImage(20, 20, QImage::Format_ARGB32))});
    item.setLabel(QStringLiteral("41%"));
    item.setLabel(QStringLiteral("41%"));
    item.setLabel(QString());
    ASSERT_TRUE(runEventLoopUntil([&] { return counter.newIcon == 1 && counter.newTitle == 2; }));
    ASSERT_TRUE(runEventLoopUntil([&] { return counter.labels.size() == 2; }));
    EXPECT_EQ(counter.labels, (QStringList{QStringLiteral("41%"), QString()}));
    // With an empty label the title is the bare name, with no trailing space.
    EXPECT_EQ(properties(item).value(QStringLiteral("Title")).toString(), QStringLiteral("Brimlow"));
}

TEST_F(StatusNotifierItemTest, HostsSeeEveryMemberOfTheInterfaceWithItsSignature) {
    testing::TestStatusNotifierWatcher watcher(bus.desktop());
    StatusNotifierItem item(itemBus);
    ASSERT_TRUE(runEventLoopUntil([&] { return item.isRegistered(); }));
    const QDBusMessage reply = itemCall(item, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                        QStringLiteral("Introspect"), {});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();

    using Member = std::pair<const QString, QString>;
    // property() builds "property Name" → "type read", and member() builds "kind Name" →
    // signature, the form in which the expected set is compared with the introspection result.
    const auto property = [](const char* name, const char* type) {
        return Member(QStringLiteral("property ") + QString::fromLatin1(name),
                      QString::fromLatin1(type) + QStringLiteral(" read"));
    };
    const auto member = [](const char* kind, const char* name, const char* signature) {
        return Member(QString::fromLatin1(kind) + u' ' + QString::fromLatin1(name),
                      QString::fromLatin1(signature));
    };
    // 19 read-only properties, 4 methods and 7 signals; an extra or missing member, or any
    // signature change, fails the comparison.
    const testing::BusMembers expected{
        property("Category", "s"),
        property("Id", "s"),
        property("Title", "s"),
        property("Status", "s"),
        property("WindowId", "i"),
        property("IconThemePath", "s"),
        property("IconName", "s"),
        property("IconPixmap", "a(iiay)"),
        property("OverlayIconName", "s"),
        property("OverlayIconPixmap", "a(iiay)"),
        property("AttentionIconName", "s"),
        property("AttentionIconPixmap", "a(iiay)"),
        property("AttentionMovieName", "s"),
        property("ToolTip", "(sa(iiay)ss)"),
        property("ItemIsMenu", "b"),
        property("Menu", "o"),
        property("XAyatanaLabel", "s"),
        property("XAyatanaLabelGuide", "s"),
        property("XAyatanaOrderingIndex", "u"),
        member("method", "Activate", "ii"),
        member("method", "SecondaryActivate", "ii"),
        member("method", "ContextMenu", "ii"),
        member("method", "Scroll", "is"),
        member("signal", "NewTitle", ""),
        member("signal", "NewIcon", ""),
        member("signal", "NewAttentionIcon", ""),
        member("signal", "NewOverlayIcon", ""),
        member("signal", "NewToolTip", ""),
        member("signal", "NewStatus", "s"),
        member("signal", "XAyatanaNewLabel", "ss"),
    };
    EXPECT_EQ(testing::membersOf(reply.arguments().value(0).toString(),
                                 QStringLiteral("org.kde.StatusNotifierItem")),
              expected);

    // Every property reads, the empty ones included.
    const QVariantMap values = properties(item);
    // 19 is the number of properties listed above, so GetAll must return each of them, including
    // those with empty values.
    EXPECT_EQ(values.size(), 19);
    // The Menu property must hold the object path /NO_DBUSMENU, since the item publishes no menu.
    EXPECT_EQ(values.value(QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
              QStringLiteral("/NO_DBUSMENU"));
    EXPECT_EQ(values.value(QStringLiteral("Id")).toString(), QStringLiteral("brimlow"));
}

// A watcher that takes the registration and never answers, as a hung panel would.
class SilentStatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")

public:
    // Exports the object before claiming the well-known name, so a caller that sees the name can
    // reach the object; the destructor undoes the two steps in reverse order.
    explicit SilentStatusNotifierWatcher(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this, QDBusConnection::ExportAllSlots);
        bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~SilentStatusNotifierWatcher() override {
        bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    // Counts registration calls received, which all go unanswered.
    int registrations = 0;

public slots:
    // setDelayedReply(true) stops Qt from sending the automatic empty reply. The message is never
    // kept, so no reply is ever sent and the caller is left waiting.
    void RegisterStatusNotifierItem(const QString&) {
        ++registrations;
        setDelayedReply(true);
    }

private:
    QDBusConnection bus_;
};

TEST_F(StatusNotifierItemTest, AWatcherThatNeverAnswersDoesNotHoldUpTheEventLoop) {
    SilentStatusNotifierWatcher watcher(bus.desktop());
    StatusNotifierItem item(itemBus);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 10 ms timer: five ticks mean the event loop kept dispatching for about 50 ms while the
    // registration call hung, which a blocking call would prevent.
    timer.start(10);
    ASSERT_TRUE(runEventLoopUntil([&] { return watcher.registrations == 1 && ticks >= 5; }));
    // With no reply the item never counts itself registered.
    EXPECT_FALSE(item.isRegistered());
}

TEST_F(StatusNotifierItemTest, ActivateAndSecondaryActivateReportThePosition) {
    testing::TestStatusNotifierWatcher watcher(bus.desktop());
    StatusNotifierItem item(itemBus);
    // Hosts call an item once the watcher has told them of it.
    ASSERT_TRUE(runEventLoopUntil([&] { return item.isRegistered(); }));
    std::vector<QPoint> activated;
    // Collects each position the item reports through activated, in order.
    QObject::connect(&item, &StatusNotifierItem::activated, [&](QPoint at) { activated.push_back(at); });

    const QString interface = QStringLiteral("org.kde.StatusNotifierItem");
    // Activate (640, 12) and SecondaryActivate (30, 700) each emit activated with their position.
    // ContextMenu is answered but emits nothing, so exactly two entries are expected.
    EXPECT_EQ(itemCall(item, interface, QStringLiteral("Activate"), {640, 12}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(itemCall(item, interface, QStringLiteral("SecondaryActivate"), {30, 700}).type(),
              QDBusMessage::ReplyMessage);
    // The item has no menu: a right click changes nothing.
    EXPECT_EQ(itemCall(item, interface, QStringLiteral("ContextMenu"), {1, 1}).type(),
              QDBusMessage::ReplyMessage);

    EXPECT_EQ(activated, (std::vector<QPoint>{QPoint(640, 12), QPoint(30, 700)}));
}

TEST_F(StatusNotifierItemTest, RegistersAgainWhenTheWatcherReturns) {
    StatusNotifierItem item(itemBus);
    std::optional<testing::TestStatusNotifierWatcher> watcher;
    watcher.emplace(bus.desktop());
    ASSERT_TRUE(runEventLoopUntil([&] { return item.isRegistered(); }));

    // Dropping the watcher takes its name off the bus; the item must notice and clear its
    // registered state.
    watcher.reset();
    ASSERT_TRUE(runEventLoopUntil([&] { return !item.isRegistered(); }));

    // A panel that restarts brings up a new watcher, which knows nothing of the item.
    watcher.emplace(bus.desktop());
    ASSERT_TRUE(runEventLoopUntil([&] { return item.isRegistered(); }));
    // The new watcher holds this item exactly once.
    EXPECT_EQ(watcher->registeredItems(), QStringList{item.serviceName()});
}

TEST_F(StatusNotifierItemTest, StatusItemFallsBackToQtsTrayIconWithoutAWatcherAndLeavesItForOne) {
    StatusItem statusItem(bus.address());
    // Without a watcher the registration fails and Qt's tray icon stands in.
    ASSERT_TRUE(runEventLoopUntil([&] { return statusItem.usesFallback(); }));
    // A title set while the fallback is showing must carry over to the notifier item as its label
    // when it takes over.
    statusItem.setTitle(QStringLiteral("7%"));

    testing::TestStatusNotifierWatcher watcher(bus.desktop());
    ASSERT_TRUE(runEventLoopUntil([&] { return !statusItem.usesFallback(); }));
    EXPECT_TRUE(statusItem.notifierItem().isRegistered());
    EXPECT_EQ(statusItem.notifierItem().label(), QStringLiteral("7%"));
}

TEST_F(StatusNotifierItemTest, StatusItemAnchorsAtTheHostsPositionUnlessItGaveNone) {
    testing::TestStatusNotifierWatcher watcher(bus.desktop());
    StatusItem statusItem(bus.address());
    std::vector<std::optional<QRect>> anchors;
    QObject::connect(&statusItem, &StatusItem::activated,
                     [&](std::optional<QRect> at) { anchors.push_back(at); });

    // Called directly, not over the bus. (500, 10) becomes a 1×1 rectangle at that point, while
    // (0, 0) counts as no position given and yields nullopt.
    statusItem.notifierItem().activate(500, 10);
    statusItem.notifierItem().activate(0, 0);
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[0], QRect(500, 10, 1, 1));
    EXPECT_EQ(anchors[1], std::nullopt);
}

// The share of the square's columns and rows that hold ink, and whether any ink touches the edge.
struct InkExtent {
    // Inclusive pixel bounds of the ink; -1 means no ink was found.
    int left = -1, right = -1, top = -1, bottom = -1;
    // For size 20, ink in column or row 0 or 19 touches the edge. An image with no ink (all -1)
    // also reports true.
    bool touchesEdge(int size) const {
        return left <= 0 || top <= 0 || right >= size - 1 || bottom >= size - 1;
    }
};

// Scans rows top to bottom and skips pixels with alpha under 100. top is set at the first inked
// row and bottom moves to each later one. left and right take the minimum and maximum column over
// all rows.
InkExtent inkExtent(const QImage& image) {
    InkExtent extent;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() < 100)
                continue;
            if (extent.left < 0 || x < extent.left)
                extent.left = x;
            extent.right = std::max(extent.right, x);
            if (extent.top < 0)
                extent.top = y;
            extent.bottom = y;
        }
    }
    return extent;
}

TEST(TitleIconTest, ThePercentageFillsTheSquareWithoutLeavingIt) {
    // Each of the three widths of text is rendered at both icon sizes.
    for (const QString& text : {QStringLiteral("7%"), QStringLiteral("83%"), QStringLiteral("100%")}) {
        for (const int size : {20, 40}) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(size));
            const QImage image = renderTitleIcon(text, QColor(0, 0, 0, 217), size);
            ASSERT_EQ(image.size(), QSize(size, size));
            const InkExtent ink = inkExtent(image);
            ASSERT_GE(ink.left, 0);
            EXPECT_FALSE(ink.touchesEdge(size));
            // Large enough to read: two digits stand at least a third of the square tall; "100%", which
            // must fit the width, a quarter.
            EXPECT_GE(ink.bottom - ink.top + 1, text.size() > 3 ? size / 4 : size / 3);
            // Centred: the margins left and right, and above and below, differ by little.
            EXPECT_LE(std::abs(ink.left - (size - 1 - ink.right)), size / 8 + 1);
            EXPECT_LE(std::abs(ink.top - (size - 1 - ink.bottom)), size / 8 + 1);
        }
    }
    // The ink is the panel's label colour; nothing is drawn for an empty title.
    const QImage light = renderTitleIcon(QStringLiteral("83%"), QColor(255, 255, 255, 217), 40);
    const InkExtent ink = inkExtent(light);
    bool whiteInk = false;
    // Searches the ink's bounding box for one nearly opaque, nearly white pixel.
    for (int x = ink.left; x <= ink.right && !whiteInk; ++x)
        for (int y = ink.top; y <= ink.bottom && !whiteInk; ++y)
            whiteInk = light.pixelColor(x, y).alpha() > 200 && light.pixelColor(x, y).red() > 240;
    EXPECT_TRUE(whiteInk);
    // Empty text leaves left at -1, so no pixel reached alpha 100.
    EXPECT_LT(inkExtent(renderTitleIcon(QString(), Qt::black, 40)).left, 0);
}

TEST(TrayHostTest, OnlyHostsThatDrawLabelsGetTheLabel) {
    struct Case {
        const char* program;
        bool drawsLabel;
    };
    // Only gnome-shell and the two indicator-application services count as drawing labels. Every
    // other name, including an empty one, does not.
    for (const Case& c :
         {Case{"gnome-shell", true}, Case{"ayatana-indicator-application-service", true},
          Case{"indicator-application-service", true}, Case{"xfce4-panel", false}, Case{"wrapper-2.0", false},
          Case{"lxqt-panel", false}, Case{"plasmashell", false}, Case{"kded5", false}, Case{"", false}}) {
        EXPECT_EQ(TrayHost::drawsLabel(QString::fromLatin1(c.program)), c.drawsLabel) << c.program;
    }
    // programOf maps a process id to its program's file name: this process gives the test
    // executable's name, and pid 0 gives an empty string.
    EXPECT_EQ(TrayHost::programOf(quint32(::getpid())),
              QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(TrayHost::programOf(0), QString());
}

TEST_F(StatusNotifierItemTest, WhereTheHostDrawsNoLabelASecondItemShowsThePercentageOnce) {
    // The watcher here belongs to this test's process, which is no label-drawing host.
    testing::TestStatusNotifierWatcher watcher(bus.desktop());
    const std::unique_ptr<StatusItem> shown = showPercentage();
    ASSERT_TRUE(shown->titleItem());
    StatusItem& statusItem = *shown;
    StatusNotifierItem& gauge = statusItem.notifierItem();
    StatusNotifierItem& percentage = *statusItem.titleItem();
    // The watcher knows the second item by its path on the same connection, after the gauge.
    EXPECT_EQ(watcher.registeredItems(),
              (QStringList{gauge.serviceName(), QString::fromLatin1(StatusItem::titleItemPath)}));
    EXPECT_EQ(watcher.senders().value(1), watcher.senders().value(0));

    QVariantMap values = properties(gauge);
    // Here the gauge carries no label, and the percentage is drawn into the second item's icon
    // instead; both items keep the full title.
    EXPECT_EQ(values.value(QStringLiteral("XAyatanaLabel")).toString(), QString());
    EXPECT_EQ(values.value(QStringLiteral("Title")).toString(), QStringLiteral("Brimlow 83%"));
    values = properties(percentage);
    EXPECT_EQ(values.value(QStringLiteral("Id")).toString(), QStringLiteral("brimlow-percentage"));
    EXPECT_EQ(values.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(values.value(QStringLiteral("XAyatanaLabel")).toString(), QString());
    EXPECT_EQ(values.value(QStringLiteral("Title")).toString(), QStringLiteral("Brimlow 83%"));
    const StatusNotifierPixmaps pixmaps = pixmapsOf(values.value(QStringLiteral("IconPixmap")));
    ASSERT_EQ(pixmaps.size(), 1);
    // The icon must be exactly the 40 px render of "83%" in the dark ink colour, converted to
    // ARGB32 before the comparison.
    EXPECT_EQ(pixmaps[0].toImage(), renderTitleIcon(QStringLiteral("83%"), QColor(0, 0, 0, 217), 40)
                                        .convertToFormat(QImage::Format_ARGB32));
    // A click on the percentage opens the popover as one on the gauge does.
    int clicks = 0;
    QObject::connect(&statusItem, &StatusItem::activated, [&](std::optional<QRect>) { ++clicks; });
    // Built by hand because the percentage item lives at its own path, which itemCall's fixed path
    // would miss.
    QDBusMessage click = QDBusMessage::createMethodCall(percentage.serviceName(), percentage.path(),
                                                        QStringLiteral("org.kde.StatusNotifierItem"),
                                                        QStringLiteral("Activate"));
    click << 700 << 12;
    EXPECT_EQ(bus.call(click).type(), QDBusMessage::ReplyMessage);
    // Checked right after the blocking call returns, so the activation must have been reported by
    // then.
    EXPECT_EQ(clicks, 1);

    // Nothing to show: the percentage item asks to be hidden.
    statusItem.setTitle(QString());
    // An empty title sets the percentage item's Status to Passive.
    EXPECT_EQ(properties(percentage).value(QStringLiteral("Status")).toString(), QStringLiteral("Passive"));

    // A host that draws labels gets the label, and the percentage item hides.
    statusItem.setTitle(QStringLiteral("41%"));
    // Once told the host draws labels, the gauge gets "41%" as its label and the percentage item
    // stays Passive.
    statusItem.useHost(true);
    EXPECT_EQ(properties(gauge).value(QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("41%"));
    EXPECT_EQ(properties(percentage).value(QStringLiteral("Status")).toString(), QStringLiteral("Passive"));
}

TEST_F(StatusNotifierItemTest, AWatcherThatReturnsGetsThePercentageRightAfterTheGauge) {
    std::optional<testing::TestStatusNotifierWatcher> watcher(std::in_place, bus.desktop());
    const std::unique_ptr<StatusItem> shown = showPercentage();
    ASSERT_TRUE(shown->titleItem());
    StatusNotifierItem& gauge = shown->notifierItem();
    StatusNotifierItem& percentage = *shown->titleItem();

    // A panel that restarts: both items are on the bus when its new watcher comes.
    watcher.reset();
    // Losing the watcher must clear the registration of both items, not just the gauge.
    ASSERT_TRUE(runEventLoopUntil([&] { return !gauge.isRegistered() && !percentage.isRegistered(); }));
    watcher.emplace(bus.desktop());
    // Waiting on the percentage item alone is enough; the list below checks that the gauge
    // registered again first.
    ASSERT_TRUE(runEventLoopUntil([&] { return percentage.isRegistered(); }));
    EXPECT_EQ(watcher->registeredItems(),
              (QStringList{gauge.serviceName(), QString::fromLatin1(StatusItem::titleItemPath)}));
}

TEST_F(StatusNotifierItemTest, AFrameLikeTheLastIsNotAnnounced) {
    testing::TestStatusNotifierWatcher watcher(bus.desktop());
    StatusNotifierItem item(itemBus);
    ASSERT_TRUE(runEventLoopUntil([&] { return item.isRegistered(); }));
    SignalCounter counter;
    ASSERT_TRUE(bus.desktop().connect(item.serviceName(), item.path(),
                                      QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"),
                                      &counter, SLOT(onNewIcon())));
    // A first round trip to the item, so the NewIcon subscription is in place before any icon is
    // set.
    properties(item);

    QImage frame(20, 20, QImage::Format_ARGB32);
    frame.fill(Qt::red);
    // Red, the same red again, then red with one blue pixel: only the first and third differ from
    // the previous frame, so two NewIcon signals are expected. A single changed pixel is enough to
    // count as new.
    item.setIcon({StatusNotifierPixmap::fromImage(frame)});
    item.setIcon({StatusNotifierPixmap::fromImage(frame)});
    frame.setPixelColor(3, 3, Qt::blue);
    item.setIcon({StatusNotifierPixmap::fromImage(frame)});
    // The item's notices reach the host before its answer to a later question.
    properties(item);
    EXPECT_EQ(counter.newIcon, 2);
}

} // namespace
} // namespace brimlow

#include "StatusNotifierItemTest.moc"
