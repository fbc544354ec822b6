/*
 * Serves the tray item over sd-bus. A static vtable of property getters and method handlers each
 * receive the StatusNotifierItem as user data, so hosts read its current icon, label, title and
 * status straight from its members. The first constructor publishes at the fixed path under a
 * per-process name and registers with the watcher each time the watcher's owner appears. The
 * second constructor publishes at its own path on the connection's name and registers each time
 * its leader reports a registration. The setters store a value only when it differs, and then emit
 * the matching signal, which is sent only while the item is published.
 */
#include "menubar/tray/StatusNotifierItem.h"

#include <atomic>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace brimlow {

namespace {

constexpr const char* appName = "Brimlow";

// The counter is raised before use, so a process with id 4120 names its items ...-4120-1, then
// ...-4120-2. Each main item in one process therefore asks for a different name.
QString uniqueServiceName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++counter);
}

// What hosts read and call. Each property's getter and each method gets the item as its user data.

const StatusNotifierItem& itemOf(void* userdata) {
    return *static_cast<const StatusNotifierItem*>(userdata);
}

int appendText(sd_bus_message* reply, const char* text) {
    return sd_bus_message_append_basic(reply, 's', text);
}

// The temporary UTF-8 array lives to the end of the full expression, which covers the append call.
int appendText(sd_bus_message* reply, const QString& text) {
    return appendText(reply, text.toUtf8().constData());
}

// Writes an array of (width, height, bytes) structs. An empty list still yields a valid empty
// array. Once any step fails, the later steps are skipped and the first negative result is
// returned, without closing the outer array.
int appendPixmaps(sd_bus_message* reply, const StatusNotifierPixmaps& pixmaps) {
    int result = sd_bus_message_open_container(reply, 'a', "(iiay)");
    for (const StatusNotifierPixmap& pixmap : pixmaps) {
        if (result >= 0) {
            result = sd_bus_message_open_container(reply, 'r', "iiay");
        }
        if (result >= 0) {
            result =
                sd_bus_message_append(reply, "ii", std::int32_t(pixmap.width), std::int32_t(pixmap.height));
        }
        if (result >= 0) {
            result = sd_bus_message_append_array(reply, 'y', pixmap.bytes.constData(),
                                                 size_t(pixmap.bytes.size()));
        }
        if (result >= 0) {
            result = sd_bus_message_close_container(reply);
        }
    }
    return result >= 0 ? sd_bus_message_close_container(reply) : result;
}

// The fixed and empty getters ignore the bus, path, interface and user-data arguments.
int getCategory(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return appendText(reply, "ApplicationStatus");
}

int getId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* item, sd_bus_error*) {
    return appendText(reply, itemOf(item).id());
}

int getTitle(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* item,
             sd_bus_error*) {
    return appendText(reply, itemOf(item).title());
}

int getStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* item,
              sd_bus_error*) {
    return appendText(reply, itemOf(item).status());
}

int getEmptyText(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
    return appendText(reply, "");
}

int getZero(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "i", std::int32_t(0));
}

int getIcon(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* item,
            sd_bus_error*) {
    return appendPixmaps(reply, itemOf(item).icon());
}

int getNoPixmaps(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
    return appendPixmaps(reply, {});
}

// Icon name, icon bitmaps, title and description.
int getToolTip(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* item,
               sd_bus_error*) {
    // The tooltip carries the full label, not shownLabel, so the percentage stays readable there
    // when the host is not given it to draw.
    int result = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (result >= 0) {
        result = appendText(reply, "");
    }
    if (result >= 0) {
        result = appendPixmaps(reply, {});
    }
    if (result >= 0) {
        result = appendText(reply, appName);
    }
    if (result >= 0) {
        result = appendText(reply, itemOf(item).label());
    }
    return result >= 0 ? sd_bus_message_close_container(reply) : result;
}

// No menu: a click toggles the popover instead.
int getItemIsMenu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
    // False, so hosts send clicks as Activate rather than opening a menu.
    return sd_bus_message_append(reply, "b", 0);
}

int getMenu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "o", "/NO_DBUSMENU");
}

int getLabel(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* item,
             sd_bus_error*) {
    // This is empty while the label is withheld, so hosts that draw labels show none for this
    // item.
    return appendText(reply, itemOf(item).shownLabel());
}

int getLabelGuide(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
    return appendText(reply, StatusNotifierItem::labelGuideText);
}

int getOrderingIndex(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                     sd_bus_error*) {
    return sd_bus_message_append(reply, "u", std::uint32_t(0));
}

// The host's clicks: answered first, so the host is not kept waiting while the popover opens.
template <void (StatusNotifierItem::*action)(int, int)>
int onClick(sd_bus_message* call, void* item, sd_bus_error*) {
    // A failed read returns its negative code before any reply is sent. Otherwise the reply goes
    // out first, then the action runs, and the reply's own result is returned. One template
    // instance serves each member pointer, so Activate and SecondaryActivate share this code.
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (const int result = sd_bus_message_read(call, "ii", &x, &y); result < 0) {
        return result;
    }
    const int result = sd_bus_reply_method_return(call, "");
    (static_cast<StatusNotifierItem*>(item)->*action)(x, y);
    return result;
}

// The item has no menu and does nothing on scrolling: the calls are taken and change nothing.
int onIgnoredCall(sd_bus_message* call, void*, sd_bus_error*) {
    // Replies with no values, so the host's call completes.
    return sd_bus_reply_method_return(call, "");
}

// Constant properties may be cached by hosts, because they never change for the life of the
// object.
constexpr std::uint64_t constant = SD_BUS_VTABLE_PROPERTY_CONST;

// Properties without a flag change, and hosts hear of it through the item's own signals (NewIcon and
// the like), not through PropertiesChanged.
const sd_bus_vtable itemInterface[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", getCategory, 0, constant),
    SD_BUS_PROPERTY("Id", "s", getId, 0, constant),
    SD_BUS_PROPERTY("Title", "s", getTitle, 0, 0),
    SD_BUS_PROPERTY("Status", "s", getStatus, 0, 0),
    SD_BUS_PROPERTY("WindowId", "i", getZero, 0, constant),
    SD_BUS_PROPERTY("IconThemePath", "s", getEmptyText, 0, constant),
    SD_BUS_PROPERTY("IconName", "s", getEmptyText, 0, constant),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", getIcon, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", getEmptyText, 0, constant),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", getNoPixmaps, 0, constant),
    SD_BUS_PROPERTY("AttentionIconName", "s", getEmptyText, 0, constant),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", getNoPixmaps, 0, constant),
    SD_BUS_PROPERTY("AttentionMovieName", "s", getEmptyText, 0, constant),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", getToolTip, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", getItemIsMenu, 0, constant),
    SD_BUS_PROPERTY("Menu", "o", getMenu, 0, constant),
    SD_BUS_PROPERTY("XAyatanaLabel", "s", getLabel, 0, 0),
    SD_BUS_PROPERTY("XAyatanaLabelGuide", "s", getLabelGuide, 0, constant),
    SD_BUS_PROPERTY("XAyatanaOrderingIndex", "u", getOrderingIndex, 0, constant),
    SD_BUS_METHOD_WITH_NAMES("Activate", "ii", SD_BUS_PARAM(x) SD_BUS_PARAM(y), "", ,
                             onClick<&StatusNotifierItem::activate>, 0),
    SD_BUS_METHOD_WITH_NAMES("SecondaryActivate", "ii", SD_BUS_PARAM(x) SD_BUS_PARAM(y), "", ,
                             onClick<&StatusNotifierItem::secondaryActivate>, 0),
    SD_BUS_METHOD_WITH_NAMES("ContextMenu", "ii", SD_BUS_PARAM(x) SD_BUS_PARAM(y), "", , onIgnoredCall, 0),
    SD_BUS_METHOD_WITH_NAMES("Scroll", "is", SD_BUS_PARAM(delta) SD_BUS_PARAM(orientation), "", ,
                             onIgnoredCall, 0),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    // Declared for hosts that look for them; the item never sends them.
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL_WITH_NAMES("NewStatus", "s", SD_BUS_PARAM(status), 0),
    SD_BUS_SIGNAL_WITH_NAMES("XAyatanaNewLabel", "ss", SD_BUS_PARAM(label) SD_BUS_PARAM(guide), 0),
    SD_BUS_VTABLE_END,
};

} // namespace

// When publishing fails, no watch is set and no registration is tried, so the item stays
// unregistered. The watch callback gets an empty owner when the watcher leaves, which clears the
// registration, and a new owner when one arrives, which registers again. The direct call
// afterwards covers a watcher that is already on the bus.
StatusNotifierItem::StatusNotifierItem(MainLoopBus& bus, QObject* parent)
    : QObject(parent), bus_(bus), path_(QString::fromLatin1(objectPath)), pathBytes_(path_.toUtf8()),
      id_(QStringLiteral("brimlow")), ownsName_(true), ownName_(uniqueServiceName()) {
    if (!publish()) {
        return;
    }
    watcherOwner_ = bus_.watchNameOwner(QString::fromLatin1(watcherService), [this](const QString& owner) {
        if (owner.isEmpty()) {
            setRegistered(false);
        } else {
            registerWithWatcher();
        }
    });
    registerWithWatcher();
}

// This item keeps no watch of its own. It follows the leader's registrationChanged and registers
// after every successful leader registration. A leader that is already registered at construction
// triggers a registration right away.
StatusNotifierItem::StatusNotifierItem(MainLoopBus& bus, const QString& path, const QString& id,
                                       const StatusNotifierItem& leader, QObject* parent)
    : QObject(parent), bus_(bus), path_(path), pathBytes_(path_.toUtf8()), id_(id), ownsName_(false) {
    if (!publish()) {
        return;
    }
    connect(&leader, &StatusNotifierItem::registrationChanged, this, [this](bool leaderRegistered) {
        if (leaderRegistered) {
            registerWithWatcher();
        } else {
            setRegistered(false);
        }
    });
    if (leader.isRegistered()) {
        registerWithWatcher();
    }
}

// The main item also needs its own name. If the name is refused, the exported object slot is
// dropped again, and published_ reads false.
bool StatusNotifierItem::publish() {
    if (!bus_.isOpen()) {
        return false;
    }
    object_ = bus_.addObject(pathBytes_.constData(), interfaceName, itemInterface, this);
    published_ = object_ && (!ownsName_ || bus_.requestName(ownName_));
    if (!published_) {
        object_.reset();
    }
    return published_;
}

// The name is released only when it was obtained, which is the case only for a published main
// item.
StatusNotifierItem::~StatusNotifierItem() {
    if (published_ && ownsName_) {
        bus_.releaseName(ownName_);
    }
}

QString StatusNotifierItem::serviceName() const {
    return ownsName_ ? ownName_ : bus_.uniqueName();
}

void StatusNotifierItem::registerWithWatcher() {
    // A further item is known to the watcher by its path; the watcher takes the caller's name with it.
    const QString registered = ownsName_ ? ownName_ : path_;
    // A new registration replaces one still unanswered: only the latest answer counts.
    registration_ = bus_.call(watcherService, watcherPath, watcherService, "RegisterStatusNotifierItem",
                              {registered.toStdString()},
                              [this](sd_bus_message* reply) { setRegistered(!MainLoopBus::isError(reply)); });
    // When the call cannot be sent, the item counts as unregistered at once instead of waiting for
    // an answer.
    if (!registration_) {
        setRegistered(false);
    }
}

void StatusNotifierItem::setRegistered(bool registered) {
    // The signal fires even when the value is unchanged. That way a following item registers again
    // after each successful answer to its leader, including when a new watcher appears.
    registered_ = registered;
    emit registrationChanged(registered);
}

void StatusNotifierItem::notify(const char* member, const std::vector<std::string>& strings) {
    // Before publication, or after it failed, nothing is sent. Hosts read the stored values
    // whenever they next query.
    if (published_) {
        bus_.emitSignal(pathBytes_.constData(), interfaceName, member, strings);
    }
}

void StatusNotifierItem::setIcon(const StatusNotifierPixmaps& frames) {
    // A host fetches the bitmaps again for every notice; a frame like the last one needs none.
    if (icon_ == frames) {
        return;
    }
    icon_ = frames;
    notify("NewIcon");
}

// The label is also part of the title and tooltip, so NewTitle and NewToolTip are sent on every
// change. XAyatanaNewLabel is sent only while the label is shown.
void StatusNotifierItem::setLabel(const QString& label) {
    if (label_ == label) {
        return;
    }
    label_ = label;
    if (labelShown_) {
        notify("XAyatanaNewLabel", {label_.toStdString(), labelGuideText});
    }
    notify("NewTitle");
    notify("NewToolTip");
}

// Hiding the label sends an empty label and showing it sends the stored one. With an empty label
// nothing visible changes, so no signal goes out.
void StatusNotifierItem::setLabelShown(bool shown) {
    if (labelShown_ == shown) {
        return;
    }
    labelShown_ = shown;
    if (!label_.isEmpty()) {
        notify("XAyatanaNewLabel", {shownLabel().toStdString(), labelGuideText});
    }
}

void StatusNotifierItem::setActive(bool active) {
    if (active_ == active) {
        return;
    }
    active_ = active;
    // Hosts hide a Passive item and show an Active one again.
    notify("NewStatus", {status().toStdString()});
}

QString StatusNotifierItem::status() const {
    return active_ ? QStringLiteral("Active") : QStringLiteral("Passive");
}

QString StatusNotifierItem::title() const {
    // Example: an empty label gives "Brimlow", and the label "42%" gives "Brimlow 42%".
    return label_.isEmpty() ? QString::fromLatin1(appName) : QString::fromLatin1(appName) + u' ' + label_;
}

} // namespace brimlow
