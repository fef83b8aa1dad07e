#pragma once

#include "link/module_watch.h"

#include <functional>

namespace kelvora::test {

// A watch that a test fires by hand, as udev would when the module returns.
class ManualWatch final : public ModuleWatch {
public:
    void Start(std::function<void()> maybeBack) override { m_maybeBack = std::move(maybeBack); }
    void Stop() override { m_maybeBack = nullptr; }
    bool Watching() const { return m_maybeBack != nullptr; }
    void Fire() {
        if (m_maybeBack)
            m_maybeBack();
    }

private:
    std::function<void()> m_maybeBack;
};

} // namespace kelvora::test
