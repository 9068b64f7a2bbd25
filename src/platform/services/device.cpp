/*
 * Opens web pages outside the game and estimates whether the machine is online. openPage() checks
 * the address, starts the opener program and keeps its process id, which reapOpeners() collects on
 * a later call; in a browser it opens a tab instead. isOnline() follows the configured mode or
 * looks at the network interfaces, and remembers that look for a short time. Quitting and staying
 * awake are just flags for other code to read.
 */
#include "platform/services/device.h"

#include "platform/services/log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// A new tab that cannot reach back to the game's page; a popup blocker may refuse it.
EM_JS(int, nnOpenTab, (const char* url), {
    var tab = window.open(UTF8ToString(url), "_blank");
    if (!tab) return 0;
    tab.opener = null;
    return 1;
});
EM_JS(int, nnBrowserOnline, (), { return navigator.onLine ? 1 : 0; });
#endif

// POSIX leaves this declaration to the program; it is handed to posix_spawnp so the opener gets
// the game's environment.
extern char** environ;

namespace nn::platform {

namespace {

constexpr auto onlineCacheTime = std::chrono::seconds(1);

// The address goes into the log; keep control characters from breaking the line.
// Outside text shown in the log: control characters replaced, and cut short.
std::string printable(std::string_view text) {
    constexpr std::size_t longest = 200;
    // The limit counts bytes: a 250-byte text becomes its first 200 bytes and "...", 203 in all.
    std::string result(text.substr(0, longest));
    if (text.size() > longest) result += "...";
    std::replace_if(
        result.begin(), result.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f; },
        '?');
    return result;
}

bool isUsableAddress(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        const bool loopback = (ip >> 24) == 127;
        // 169.254/16 is what a host gives itself when nothing on the network answered.
        const bool linkLocal = (ip >> 16) == 0xa9fe;
        return !loopback && !linkLocal;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        return !IN6_IS_ADDR_LOOPBACK(&ip) && !IN6_IS_ADDR_LINKLOCAL(&ip) && !IN6_IS_ADDR_UNSPECIFIED(&ip);
    }
    // The list also holds entries of other families, such as link-layer addresses, which show no
    // way out.
    return false;
}

} // namespace

bool hasRoutableInterface(const ::ifaddrs* interfaces) {
    for (const ::ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // An interface without an address is listed with a null ifa_addr, so this test must come
        // before isUsableAddress() reads the family.
        if (entry->ifa_addr == nullptr || (flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 ||
            (flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        if (isUsableAddress(entry->ifa_addr)) {
            return true;
        }
    }
    return false;
}

DesktopDevice::DesktopDevice(Log& log, OnlineMode online, std::string opener)
    : log_(log), online_(online), opener_(std::move(opener)) {}

// Openers still running are left to finish; the system reaps them once the game has exited.
DesktopDevice::~DesktopDevice() {
    reapOpeners();
}

void DesktopDevice::vibrate() {
    if (rumble_) {
        rumble_();
    }
}

bool DesktopDevice::openPage(std::string_view url) {
    // Collecting here keeps finished openers from piling up as zombie processes while the game
    // runs.
    reapOpeners();
    if (!isOpenableAddress(url)) {
        log_.warning("Refused to open \"" + printable(url) +
                     "\": only http://, https:// and market:// addresses of at most " +
                     std::to_string(longestAddress) + " characters");
        return false;
    }
    log_.info("Opening " + std::string(url));
#ifdef __EMSCRIPTEN__
    // A string_view need not end in a NUL, which the JavaScript side needs to find the end, hence
    // the copy.
    if (nnOpenTab(std::string(url).c_str())) return true;
    log_.error("Cannot open " + printable(url) + ": the browser refused a new tab");
    return false;
#else

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A browser started from here must not read the terminal the game was started from.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    // Ignored signals and the signal mask survive the start of a new program. Without this reset
    // the browser could inherit an ignored SIGPIPE or a blocked SIGTERM from the game.
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) {
        sigaddset(&defaultSignals, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    // Its own process group, so Ctrl-C in the game's terminal does not close the player's browser.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The setters above merely store values; each takes effect through its flag here.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::string program = opener_;
    std::string address(url);
    // The address is a single array element and no shell reads it, so characters such as & or ;
    // stay part of it. The copies exist because the call wants writable, NUL-terminated strings.
    char* arguments[] = {program.data(), address.data(), nullptr};
    pid_t child = -1;
    // The result is the error number itself, not -1 with errno, so it goes straight to strerror. A
    // name without a slash is looked up in PATH.
    const int failure = posix_spawnp(&child, program.c_str(), &actions, &attributes, arguments, environ);

    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);

    if (failure != 0) {
        log_.error("Cannot open " + address + ": starting " + opener_ + " failed (" + std::strerror(failure) +
                   ")");
        return false;
    }
    openers_.push_back(child);
    return true;
#endif
}

void DesktopDevice::reapOpeners() {
    std::erase_if(openers_, [this](pid_t child) {
        int status = 0;
        // WNOHANG makes this return at once: 0 while the child still runs, which keeps it in the
        // list. Its own id means it has ended, and -1 that there is nothing to collect; both
        // remove it.
        const pid_t result = ::waitpid(child, &status, WNOHANG);
        if (result == 0) {
            return false;
        }
        // The exit code can be read only after a normal exit, so an opener ended by a signal is
        // removed without a warning.
        if (result == child && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            log_.warning(opener_ + " exited with status " + std::to_string(WEXITSTATUS(status)) +
                         "; the page may not have opened");
        }
        return true;
    });
}

bool DesktopDevice::isOnline() {
    switch (online_) {
    case OnlineMode::Yes:
        return true;
    case OnlineMode::No:
        return false;
    case OnlineMode::Auto:
        break;
    }
    const auto now = std::chrono::steady_clock::now();
    // onlineKnown_ marks that a first look has been made; until then lastOnline_ holds no answer.
    if (onlineKnown_ && now - onlineCheckedAt_ < onlineCacheTime) {
        return lastOnline_;
    }
#ifdef __EMSCRIPTEN__
    lastOnline_ = nnBrowserOnline() != 0;
#else
    ::ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        // A list that cannot be read counts as offline, and that answer is kept for the cache time
        // too.
        lastOnline_ = false;
    } else {
        lastOnline_ = hasRoutableInterface(interfaces);
        ::freeifaddrs(interfaces);
    }
#endif
    onlineKnown_ = true;
    onlineCheckedAt_ = now;
    return lastOnline_;
}

void DesktopDevice::quit() {
    quitRequested_ = true;
}

void DesktopDevice::setNeverSleep(bool neverSleep) {
    neverSleep_ = neverSleep;
}

bool DesktopDevice::quitRequested() const {
    return quitRequested_;
}

void DesktopDevice::setRumbleHook(std::function<void()> rumble) {
    // An empty function removes the hook, after which vibrate() does nothing.
    rumble_ = std::move(rumble);
}

bool DesktopDevice::neverSleep() const {
    return neverSleep_;
}

} // namespace nn::platform
