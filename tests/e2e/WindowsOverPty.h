#pragma once

#include "CyclerSimProcess.h"
#include "WindowFixture.h"

#include <QStringList>

#include <memory>

namespace e2e {

// The real windows on the real platform, COM1 being a cycler-sim terminal.
class WindowsOverPty : public simtest::WindowTest {
protected:
    ~WindowsOverPty() override { app.reset(); }

    // Starts cycler-sim with `arguments` and builds the windows on it.
    void startOn(const QStringList& arguments);
    void TearDown() override;

    std::shared_ptr<simtest::ScriptedPrompts> prompts =
        std::make_shared<simtest::ScriptedPrompts>();
    std::unique_ptr<CyclerSimProcess> simulator;
};

} // namespace e2e
