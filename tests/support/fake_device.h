/*
 * Stands in for the device in tests: calls leave counts, strings or flags in public fields, and
 * the answers come from fields a test can set beforehand.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/services/device.h"

namespace nn::platform {

// Records what the game asked for; for tests.
class FakeDevice final : public DeviceService {
public:
    void vibrate() override { ++vibrations; }
    bool openPage(std::string_view url) override {
        // Recorded whatever the result, so refused pages are listed too; the string copy outlives
        // the caller's view.
        openedPages.emplace_back(url);
        return openPageResult;
    }
    bool isOnline() override { return online; }
    void quit() override { quitCalled = true; }
    void setNeverSleep(bool value) override { neverSleep = value; }
    bool quitRequested() const override { return quitCalled; }

    int vibrations = 0;
    std::vector<std::string> openedPages;
    bool openPageResult = true;
    bool online = true;
    bool quitCalled = false;
    bool neverSleep = false;
};

} // namespace nn::platform
