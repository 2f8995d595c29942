#pragma once

// The toolkit's desktop over the Mac: screens, pointer, modifier keys and
// the display's settings from AppKit's stand-ins, time from the scheduler,
// every panel a window of the app in the window server, and every menu the
// app pops up one too, at the pop-up menu level, whose items the
// Accessibility of the simulated Mac lists and chooses by title; the window server's
// mouse events handed to the panel under the pointer, its key events to the
// open menu or the key panel and its key-downs to the key monitors, and the
// panels' pictures rendered when the desktop's picture is taken.
//
// Main thread only; one per process.

#include "DovraneKit/Scheduling.h"
#include "desktop/MacScreens.h"
#include "mac/CGEvent.h"
#include "ui/Desktop.h"

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

class QMenu;

namespace dovrane::desktop {

class MacDesktop : public ui::Desktop {
public:
    explicit MacDesktop(Scheduler& scheduler);
    ~MacDesktop() override;

    /// The displays every answer about screens comes from; until given,
    /// there are none (nothing is placed before the app's root is made).
    void useScreens(const MacScreens& screens) { screens_ = &screens; }

    std::vector<Rect> screens() override;
    std::vector<Rect> visibleFrames() override;
    double primaryHeight() override;
    void setPanelIgnoresMouse(std::uint32_t window, bool ignores) override;
    void setPanelKey(std::uint32_t window, bool key) override;
    Point pointer() override;
    std::uint64_t modifierFlags() override;
    bool reduceMotion() override;
    bool reduceTransparency() override;
    double now() override;
    void after(double seconds, std::function<void()> block) override;
    std::uint32_t addPanel(ui::Panel& panel) override;
    void updatePanel(std::uint32_t window, const Rect& frame, int level, double alpha,
                     bool onScreen, bool front) override;
    void removePanel(std::uint32_t window) override;
    void orderPanelBelow(std::uint32_t window, std::uint32_t other) override;
    void titlePanel(std::uint32_t window, const std::string& title) override;
    std::optional<std::string> desktopPicture(std::size_t screen) override;
    std::uint64_t addGlobalMouseDownMonitor(std::function<void()> handler) override;
    std::uint64_t addKeyDownMonitor(bool global, std::function<void(int)> handler) override;
    std::uint64_t
    addKeyDownCatcher(std::function<void(std::uint16_t, std::uint64_t)> handler) override;
    void removeMonitor(std::uint64_t token) override;

private:
    /// Puts the app's menus in the window server while they show.
    class MenuWindows;

    const Screens& current() const;
    /// A mouse event of this app to the panel under the pointer.
    void route(const mac::CGEvent& event);
    /// The panel last under the pointer hears that it left, when it did.
    void leaveHovered(const mac::CGEvent& event);
    Scheduler& scheduler_;
    const MacScreens* screens_ = nullptr;
    std::map<std::uint32_t, ui::Panel*> panels_;
    std::uint64_t mouse_ = 0;
    std::uint64_t pointerAway_ = 0;
    /// The panel the pointer was last over, 0 for none.
    std::uint32_t hovered_ = 0;
    std::uint64_t keys_ = 0;
    /// The panel that has the keyboard, 0 for none, and whether the
    /// keyboard helper last heard that one has.
    std::uint32_t keyPanel_ = 0;
    bool toldKeyPanel_ = false;
    /// Cleared when the desktop goes, for blocks still queued.
    std::shared_ptr<MacDesktop*> self_ = std::make_shared<MacDesktop*>(this);
    std::uint64_t activations_ = 0;
    void tellKeyPanel();
    std::uint64_t occlusion_ = 0;
    std::unique_ptr<MenuWindows> menus_;
};

} // namespace dovrane::desktop
