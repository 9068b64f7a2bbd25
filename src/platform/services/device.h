#pragma once

#include "platform/services/settings.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct ifaddrs;

namespace nn::platform {

class Log;

class DeviceService {
public:
    virtual ~DeviceService() = default;

    virtual void vibrate() = 0;
    virtual bool openPage(std::string_view url) = 0; // false when refused or failed
    virtual bool isOnline() = 0;                     // internet reachability
    virtual void quit() = 0;                         // asks the main loop to end
    virtual void setNeverSleep(bool neverSleep) = 0;
    virtual bool quitRequested() const = 0;
};

class DesktopDevice final : public DeviceService {
public:
    // opener is the program that opens addresses; it gets the address as its only argument.
    DesktopDevice(Log& log, OnlineMode online, std::string opener = "xdg-open");
    ~DesktopDevice() override;
    DesktopDevice(const DesktopDevice&) = delete;
    DesktopDevice& operator=(const DesktopDevice&) = delete;

    // Calls the rumble hook if one is set (a window backend rumbles gamepads).
    void vibrate() override;
    // Refuses (with a warning) anything isOpenableAddress refuses. Otherwise starts the opener with
    // the address as one argument, never through a shell, and returns without waiting for it;
    // finished openers are reaped on later calls. True when the opener was started.
    bool openPage(std::string_view url) override;
    // OnlineMode::Yes/No decide; Auto looks for a network interface that is up and has a
    // non-loopback, non-link-local address. No traffic is sent; the answer is kept for a second.
    bool isOnline() override;
    void quit() override;
    void setNeverSleep(bool neverSleep) override;
    bool quitRequested() const override;

    void setRumbleHook(std::function<void()> rumble);
    bool neverSleep() const; // for the window backend to apply

private:
    void reapOpeners();

    Log& log_;
    OnlineMode online_;
    std::string opener_;
    std::function<void()> rumble_;
    std::vector<pid_t> openers_;
    bool quitRequested_ = false;
    bool neverSleep_ = false;
    bool onlineKnown_ = false;
    bool lastOnline_ = false;
    std::chrono::steady_clock::time_point onlineCheckedAt_{};
};

// Whether a getifaddrs() list shows a way out: an interface that is up and running, not loopback,
// with an IPv4 address or a global IPv6 address.
bool hasRoutableInterface(const ::ifaddrs* interfaces);

} // namespace nn::platform
