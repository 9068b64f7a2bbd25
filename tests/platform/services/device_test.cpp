/*
 * Tests how DesktopDevice opens pages and answers isOnline, and how hasRoutableInterface judges a
 * list of network interfaces. For the opener, a small script in a temporary folder takes the place
 * of the real program and writes down the arguments it got; the test polls for that file and
 * compares it with the address. For the interfaces, hand-built ifaddrs lists replace the machine's
 * own, so the results do not depend on its network.
 */
#include "platform/services/device.h"

#include "platform/services/log.h"
#include "support/named_case.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace nn::platform {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// Waits for a file that the opener script moves into place when it is done.
bool waitForFile(const fs::path& file) {
    // steady_clock is not moved by changes to the system time. The 20 seconds are spent only when
    // the file never comes; otherwise the loop ends within about one 5 ms sleep of its arrival.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class DesktopDeviceOpener : public ::testing::TestWithParam<const char*> {};

TEST_P(DesktopDeviceOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
    TempDir dir;
    const fs::path script = dir / "opener";
    // The script writes to argv.tmp and then renames it within the same folder, so once argv
    // exists its content is complete and cannot be read half written.
    const fs::path out = dir / "argv";
    // Records the argument count and the first argument; a shell would have split or run the address.
    writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + out.string() + ".tmp' && mv '" +
                          out.string() + ".tmp' '" + out.string() + "'\n");
    // The script is started as a program, so it needs the execute permission.
    fs::permissions(script, fs::perms::owner_all);

    Log log;
    LogCapture capture(log);
    DesktopDevice device(log, OnlineMode::Auto, script.string());
    ASSERT_TRUE(device.openPage(GetParam()));
    ASSERT_TRUE(waitForFile(out));
    EXPECT_EQ(readFile(out), std::string("1\n") + GetParam() + "\n");
    EXPECT_THAT(capture.errors(), IsEmpty());
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

// Spaces, quotes, semicolons, $() and backticks all mean something to a shell, which would alter
// what the opener receives. The market address shows that https is not the only scheme let
// through.
INSTANTIATE_TEST_SUITE_P(Addresses, DesktopDeviceOpener,
                         ::testing::Values("https://example.com/privacy", "https://example.com/a b c",
                                           "https://example.com/?q='single'&r=\"double\"",
                                           "https://example.com/;touch pwned;",
                                           "https://example.com/$(touch pwned)`touch pwned`",
                                           "market://details?id=com.example.ninenights"),
                         nn::testing::caseName);

TEST(DesktopDevice, RefusedAddressesNeverStartTheOpener) {
    Log log;
    LogCapture capture(log);
    // Starting this program fails loudly, so any attempt to start it would show as an error.
    DesktopDevice device(log, OnlineMode::Auto, "/nonexistent/opener-program");
    // Two schemes that are not let through, a text with no scheme, and an empty string: four
    // refusals, so four warnings below.
    for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "; rm -rf ~", ""}) {
        EXPECT_FALSE(device.openPage(bad)) << bad;
    }
    EXPECT_EQ(capture.warnings().size(), 4u);
    EXPECT_THAT(capture.errors(), IsEmpty());

    // The counterpart to the checks above: an accepted address does reach the missing program,
    // which gives false and one error. Without it, an empty error list would not prove that
    // nothing was started.
    EXPECT_FALSE(device.openPage("https://example.com"));
    EXPECT_EQ(capture.errors().size(), 1u);
}

TEST(DesktopDevice, OnlineModeYesAndNoOverrideTheCheck) {
    Log log;
    EXPECT_TRUE(DesktopDevice(log, OnlineMode::Yes).isOnline());
    EXPECT_FALSE(DesktopDevice(log, OnlineMode::No).isOnline());
}

// Short form of one interface, which the test turns into an ifaddrs entry. Text that is neither
// IPv4 nor IPv6 stands for an address of another family.
struct Interface {
    unsigned flags;
    const char* address; // nullptr: no address
};

struct InterfaceCase {
    const char* name;
    std::vector<Interface> interfaces;
    bool routable;
};

// GoogleTest finds this by argument-dependent lookup and prints the name on failure instead of the
// raw bytes.
void PrintTo(const InterfaceCase& c, std::ostream* out) {
    *out << c.name;
}

// Both flags are needed: the Down and NoCarrier cases each lack one of them and expect false.
constexpr unsigned upRunning = IFF_UP | IFF_RUNNING;

class RoutableInterface : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(RoutableInterface, NeedsAnUpRunningNonLoopbackInterfaceWithAUsableAddress) {
    const auto& interfaces = GetParam().interfaces;
    // Both vectors get their full size at once, because entries point to each other and into
    // addresses. Growing either one later could move its elements and leave those pointers
    // dangling.
    std::vector<ifaddrs> entries(interfaces.size());
    std::vector<sockaddr_storage> addresses(interfaces.size());
    for (size_t i = 0; i < interfaces.size(); ++i) {
        entries[i] = ifaddrs{};
        entries[i].ifa_name = const_cast<char*>("if");
        entries[i].ifa_flags = interfaces[i].flags;
        entries[i].ifa_next = i + 1 < interfaces.size() ? &entries[i + 1] : nullptr;
        addresses[i] = sockaddr_storage{};
        const char* text = interfaces[i].address;
        // ifa_addr stays null here, as getifaddrs also reports for an interface without an
        // address.
        if (text == nullptr) {
            continue;
        }
        auto* v4 = reinterpret_cast<sockaddr_in*>(&addresses[i]);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&addresses[i]);
        // Tried as IPv4 first, then as IPv6: "::1" fails here and passes the next test, while
        // "link" fails both.
        if (inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
        } else if (inet_pton(AF_INET6, text, &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
        } else {
            addresses[i].ss_family = AF_UNIX; // stands for a non-IP (link layer) entry
        }
        entries[i].ifa_addr = reinterpret_cast<sockaddr*>(&addresses[i]);
    }
    // data() of an empty vector need not be null, so the empty list is passed as nullptr
    // explicitly.
    EXPECT_EQ(hasRoutableInterface(entries.empty() ? nullptr : entries.data()), GetParam().routable);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RoutableInterface,
    ::testing::Values(
        InterfaceCase{"None", {}, false},
        InterfaceCase{"LoopbackOnly",
                      {{upRunning | IFF_LOOPBACK, "127.0.0.1"}, {upRunning | IFF_LOOPBACK, "::1"}},
                      false},
        InterfaceCase{"Ipv4", {{upRunning | IFF_LOOPBACK, "127.0.0.1"}, {upRunning, "192.168.1.5"}}, true},
        InterfaceCase{"GlobalIpv6", {{upRunning, "2001:db8::1"}}, true},
        InterfaceCase{"Down", {{IFF_RUNNING, "192.168.1.5"}}, false},
        InterfaceCase{"NoCarrier", {{IFF_UP, "192.168.1.5"}}, false},
        InterfaceCase{"LinkLocalIpv6Only", {{upRunning, "fe80::1"}}, false},
        InterfaceCase{"SelfAssignedIpv4Only", {{upRunning, "169.254.3.4"}}, false},
        InterfaceCase{"LinkLayerOnly", {{upRunning, "link"}}, false},
        InterfaceCase{"NoAddress", {{upRunning, nullptr}}, false},
        InterfaceCase{"LaterInterfaceCounts",
                      {{upRunning, "fe80::1"}, {upRunning, nullptr}, {upRunning, "10.0.0.2"}},
                      true}),
    nn::testing::caseName);

} // namespace
} // namespace nn::platform
