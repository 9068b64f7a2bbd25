#pragma once

// For a component class the game reaches through a static `instance`: the component that claimed it,
// cleared when that component is freed, so it never points at a freed one.
//
//   class GameManager : public Component, public SingleInstance<GameManager> { ... };
//   void GameManager::awake() { claimInstance(this); }

namespace nn::platform {

template <class T>
class SingleInstance {
public:
    inline static T* instance = nullptr;

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

protected:
    SingleInstance() = default;
    ~SingleInstance() {
        // Compared by address: the T part is already gone here.
        if (holder_ == this) {
            instance = nullptr;
            holder_ = nullptr;
        }
    }

    // This component becomes the instance, in place of any earlier one.
    void claimInstance(T* self) {
        instance = self;
        holder_ = this;
    }
    // For a class kept once: false, and nothing changes, while another component holds the instance.
    bool claimInstanceIfFree(T* self) {
        if (instance && instance != self) return false;
        claimInstance(self);
        return true;
    }

private:
    inline static const void* holder_ = nullptr;
};

} // namespace nn::platform
