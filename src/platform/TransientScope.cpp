#include "platform/TransientScope.h"

#include "platform/BusConnection.h"
#include "platform/DBusMessage.h"

#include <cstdint>
#include <optional>

namespace brimlow {

namespace {

constexpr const char* managerName = "org.freedesktop.systemd1";
constexpr const char* managerPath = "/org/freedesktop/systemd1";
constexpr const char* managerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* busName = "org.freedesktop.DBus";
constexpr std::uint32_t helloSerial = 1;
constexpr std::uint32_t ownerSerial = 2;
constexpr std::uint32_t matchSerial = 3;
constexpr std::uint32_t startSerial = 4;

DBusMessage busCall(std::uint32_t serial, const char* member) {
    DBusMessage call;
    call.type = DBusMessage::Type::methodCall;
    call.serial = serial;
    call.path = "/org/freedesktop/DBus";
    call.interface = "org.freedesktop.DBus";
    call.member = member;
    call.destination = busName;
    return call;
}

// Asks the bus which connection owns the manager's name: only what that connection says counts.
std::string managerOwner() {
    DBusWriter body;
    body.string(managerName);
    DBusMessage call = busCall(ownerSerial, "GetNameOwner");
    call.signature = "s";
    call.body = body.take();
    return call.encode();
}

// Asks the bus for the manager's JobRemoved signals. The manager sends them to the bus while a client
// that queued a job waits, even one that did not subscribe to its signals.
std::string jobRemovedMatch() {
    DBusWriter body;
    body.string(std::string("type='signal',sender='") + managerName + "',path='" + managerPath +
                "',interface='" + managerInterface + "',member='JobRemoved'");
    DBusMessage call = busCall(matchSerial, "AddMatch");
    call.signature = "s";
    call.body = body.take();
    return call.encode();
}

// StartTransientUnit(name, mode, properties, auxiliary units) for a scope that takes over `pid`. Its
// mode "fail" refuses rather than replaces a unit of the same name. The scope is collected once it
// ends, even when it failed.
std::string startScope(pid_t pid) {
    DBusWriter body;
    body.string(TransientScope::unitName(pid));
    body.string("fail");
    const DBusWriter::Array properties = body.beginArray(8);
    body.beginStruct();
    body.string("PIDs");
    body.signature("au");
    const DBusWriter::Array pids = body.beginArray(4);
    body.uint32(static_cast<std::uint32_t>(pid));
    body.endArray(pids);
    body.beginStruct();
    body.string("Description");
    body.signature("s");
    body.string("Brimlow");
    body.beginStruct();
    body.string("CollectMode");
    body.signature("s");
    body.string("inactive-or-failed");
    body.endArray(properties);
    const DBusWriter::Array auxiliary = body.beginArray(8);
    body.endArray(auxiliary);

    DBusMessage call;
    call.type = DBusMessage::Type::methodCall;
    call.serial = startSerial;
    // Where no manager runs, the bus answers at once instead of starting what claims to provide one.
    call.noAutoStart = true;
    call.path = managerPath;
    call.interface = managerInterface;
    call.member = "StartTransientUnit";
    call.destination = managerName;
    call.signature = "ssa(sv)a(sa(sv))";
    call.body = body.take();
    return call.encode();
}

// The answer that `answerer` (the bus or a unique name) gave call `serial`, when it is a success.
// Other messages that come first are passed over, answers from anyone else among them: any connection
// may send us a message that claims to answer the call.
std::optional<DBusMessage> successOf(BusConnection& bus, std::uint32_t serial, std::string_view answerer) {
    while (std::optional<DBusMessage> message = bus.receive()) {
        const bool answer =
            message->type == DBusMessage::Type::methodReturn || message->type == DBusMessage::Type::error;
        if (answer && message->replySerial == serial && message->sender == answerer) {
            return message->type == DBusMessage::Type::methodReturn ? message : std::nullopt;
        }
    }
    return std::nullopt;
}

// The result the manager, `manager` (a unique name), gave `job` when it removed it, if the message
// says so.
std::optional<std::string> jobResult(const DBusMessage& message, std::string_view manager,
                                     std::string_view job) {
    if (message.type != DBusMessage::Type::signal || message.sender != manager ||
        message.path != managerPath || message.interface != managerInterface ||
        message.member != "JobRemoved" || message.signature != "uoss") {
        return std::nullopt;
    }
    DBusReader arguments = message.bodyReader();
    arguments.uint32(); // the job's number
    const auto path = arguments.string();
    arguments.string(); // the unit
    const auto result = arguments.string();
    if (!path || !result || *path != job) {
        return std::nullopt;
    }
    return std::string(*result);
}

bool startScopeFor(pid_t pid, BusConnection::Clock::time_point deadline) {
    BusConnection bus;
    if (!bus.open(deadline) ||
        !bus.send(BusConnection::hello(helloSerial).encode() + managerOwner() + jobRemovedMatch())) {
        return false;
    }
    // Without an owner the bus answers with an error, and there is no manager to ask.
    const std::optional<DBusMessage> owner = successOf(bus, ownerSerial, busName);
    if (!owner || owner->signature != "s") {
        return false;
    }
    DBusReader ownerAnswer = owner->bodyReader();
    const std::optional<std::string_view> ownerName = ownerAnswer.string();
    if (!ownerName) {
        return false;
    }
    const std::string manager(*ownerName);
    // The match is in place before the call, so the job's end cannot pass unseen.
    if (!successOf(bus, matchSerial, busName) || !bus.send(startScope(pid))) {
        return false;
    }
    const std::optional<DBusMessage> started = successOf(bus, startSerial, manager);
    if (!started || started->signature != "o") {
        return false;
    }
    DBusReader answer = started->bodyReader();
    const std::optional<std::string_view> jobPath = answer.string();
    if (!jobPath) {
        return false;
    }
    const std::string job(*jobPath);
    // The manager answers the call before it runs the job, and the bus keeps the order of one
    // sender's messages: the job's end comes after the answer.
    while (const std::optional<DBusMessage> message = bus.receive()) {
        if (const std::optional<std::string> result = jobResult(*message, manager, job)) {
            return *result == "done";
        }
    }
    return false;
}

bool isUnitNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '_' || c == '.';
}

} // namespace

bool TransientScope::moveInto(pid_t pid, std::chrono::milliseconds limit) noexcept {
    // A pid of 0 would name the manager's caller, which is not the process meant.
    if (pid <= 0) {
        return false;
    }
    try {
        return startScopeFor(pid, BusConnection::Clock::now() + limit);
    } catch (...) {
        return false; // out of memory: as any other failure
    }
}

std::string TransientScope::unitName(pid_t pid) {
    return "app-" + escapedForUnitName(applicationId) + "-" + std::to_string(pid) + ".scope";
}

std::string TransientScope::escapedForUnitName(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/') {
            escaped += '-';
        } else if (isUnitNameCharacter(c) && !(c == '.' && i == 0)) {
            escaped += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            escaped += "\\x";
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xf];
        }
    }
    return escaped;
}

} // namespace brimlow
