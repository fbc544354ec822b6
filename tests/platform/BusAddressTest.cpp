/*
 * Checks BusAddress::parseList on D-Bus address lists. Only unix path and abstract entries are
 * kept, in their order and with percent escapes undone. Other transports are skipped while later
 * unix entries still count, and listening-only keys and malformed entries give nothing.
 */
#include "platform/BusAddress.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

using Kind = BusAddress::Kind;

TEST(BusAddressTest, UnixAddressesInOrderWithTheirEscapesUndone) {
    const std::vector<std::pair<std::string, std::vector<BusAddress>>> cases = {
        {"unix:path=/run/user/1000/bus", {{Kind::path, "/run/user/1000/bus"}}},
        {"unix:abstract=/tmp/dbus-AbC,guid=0123abcd", {{Kind::abstract, "/tmp/dbus-AbC"}}},
        {"unix:guid=0123abcd,path=/tmp/a%20b%2c", {{Kind::path, "/tmp/a b,"}}},
        {"tcp:host=localhost,port=1;unix:path=/first;unix:abstract=second",
         {{Kind::path, "/first"}, {Kind::abstract, "second"}}},
        {"unix:path=/a;;unix:path=/b;", {{Kind::path, "/a"}, {Kind::path, "/b"}}},
        // Never a bus of our own making, and no listening-only forms.
        {"autolaunch:", {}},
        {"unix:tmpdir=/tmp", {}},
        {"unix:runtime=yes", {}},
        {"launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", {}},
        // Malformed: no name, both forms, a broken escape, no transport.
        {"", {}},
        {"unix:path=", {}},
        {"unix:path=/a,abstract=b", {}},
        {"unix:path=/a%2", {}},
        {"unix:path=/a%zz", {}},
        {"/run/user/1000/bus", {}},
    };
    // Each failure prints its input text, so it shows which address list broke.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(BusAddress::parseList(text), expected) << text;
    }
}

} // namespace
} // namespace brimlow
