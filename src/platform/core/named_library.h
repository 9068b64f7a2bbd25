#pragma once

// Things the game registers by name at start-up for the engine to use: props, particle effects, sound
// recipes. A later entry of the same name replaces the earlier one.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nn::platform {

template <class T>
class NamedLibrary {
public:
    void add(std::string name, T value) {
        for (auto& [n, v] : entries_) {
            if (n == name) {
                v = std::move(value);
                return;
            }
        }
        entries_.emplace_back(std::move(name), std::move(value));
    }
    // Null when nothing has that name.
    const T* find(std::string_view name) const {
        for (const auto& [n, v] : entries_) {
            if (n == name) return &v;
        }
        return nullptr;
    }
    const std::vector<std::pair<std::string, T>>& all() const { return entries_; }

private:
    std::vector<std::pair<std::string, T>> entries_;
};

} // namespace nn::platform
