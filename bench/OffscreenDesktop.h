#pragma once

// The views' benchmarks run offscreen: one Qt application on the offscreen
// platform, and a desktop of given screens on which nothing moves (the
// pointer at the origin, no modifier held, a clock at 0 whose timers never
// fire, so animations stay at their start as between two frames) and whose
// panels go nowhere.

#include "ui/Desktop.h"
#include "ui/Toolkit.h"

#include <QApplication>
#include <string>
#include <utility>
#include <vector>

namespace dovrane::bench {

/// Made by the first call, named after it, and kept for the whole run.
inline QApplication& offscreenApplication(const char* name) {
    static int argc = 1;
    static std::string program = name;
    static char* argv[] = {program.data(), nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    return *app;
}

struct OffscreenDesktop : ui::Desktop {
    explicit OffscreenDesktop(std::vector<Rect> screenList)
        : screenList_(std::move(screenList)) {}

    std::vector<Rect> screens() override { return screenList_; }
    Point pointer() override { return {}; }
    std::uint64_t modifierFlags() override { return 0; }
    bool reduceMotion() override { return false; }
    bool reduceTransparency() override { return false; }
    double now() override { return 0; }
    void after(double, std::function<void()>) override {}
    std::uint32_t addPanel(ui::Panel&) override { return nextPanel_++; }
    void updatePanel(std::uint32_t, const Rect&, int, double, bool, bool) override {}
    void removePanel(std::uint32_t) override {}
    void titlePanel(std::uint32_t, const std::string&) override {}
    std::uint64_t addGlobalMouseDownMonitor(std::function<void()>) override { return 0; }
    void removeMonitor(std::uint64_t) override {}

private:
    std::vector<Rect> screenList_;
    std::uint32_t nextPanel_ = 1;
};

} // namespace dovrane::bench
