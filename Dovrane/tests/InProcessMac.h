#pragma once

// The simulated Mac in the test's own process on a manual clock, the app's
// window store over it, and the windows read back by their titles: what
// the tests of the window controllers start from.

#include "desktop/MacScreens.h"
#include "desktop/MacWindowStore.h"
#include "mac/ManualLoop.h"
#include "sim/World.h"
#include "windows/WindowStore.h"

#include <string>

class InProcessMac {
protected:
    /// The window server's number of the first window so titled, else 0.
    std::uint32_t numberOf(const std::string& title) const {
        for (const sim::Window& w : world.windows())
            if (w.title == title)
                return w.number;
        return 0;
    }
    /// The frame of the first window so titled, else an empty one.
    dovrane::Rect frameOf(const std::string& title) const {
        for (const sim::Window& w : world.windows())
            if (w.title == title)
                return w.frame;
        return {};
    }

    sim::World world;
    sim::InProcess session{world, "Dovrane"};
    mac::ManualLoop loop;
    dovrane::windows::WindowStore store{loop, dovrane::desktop::windowStoreOutside(loop, [] {
                                            return dovrane::desktop::readScreens();
                                        })};
};
