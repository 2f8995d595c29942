#pragma once

// The keyboard helper's extra actions that need the app's own panels and
// menus: it posts `keys.extra` with the action's name, and this module
// carries out four of them: Win+R toggles the Run box, Win+X pops up the
// power-user menu, Win+Ctrl+D adds a desktop and Win+Ctrl+F4 closes the
// current one. The rest the helper performs itself and never posts. Whether
// a shortcut posts at all is the helper's decision: the module reads no
// settings.
//
// Owned by the app for the life of the process, started and stopped by the
// module registry. Main thread only.

#include "DovraneKit/KeyRule.h"
#include "DovraneKit/Observable.h"
#include "DovraneKit/PropertyList.h"
#include "app/ModuleController.h"

#include <functional>
#include <optional>

namespace dovrane::start {

class ExtrasModule final : public app::ModuleController {
public:
    struct Outside {
        /// Observes `keys.extra` on the main queue; the handler gets the
        /// notice's user info (none without one).
        std::function<Subscription(std::function<void(const std::optional<PlistMap>&)>)> observe;
        /// Win+R: the Run box closed when open, else opened at the Start
        /// button; and closed whoever opened it.
        std::function<void()> toggleRunBox;
        std::function<void()> closeRunBox;
        /// Win+X: the power-user menu popped up, or dismissed when up.
        std::function<void()> powerMenu;
        /// A desktop added in Mission Control, or the current one removed.
        std::function<void()> addDesktop;
        std::function<void()> removeDesktop;
    };

    explicit ExtrasModule(Outside outside)
        : outside_(std::move(outside)) {}

    void start() override;
    void stop() override;
    bool running() const { return running_; }

    /// The action a notice's user info names ("action": a `KeyAction`'s
    /// name); none for anything else.
    static std::optional<KeyAction> actionOf(const std::optional<PlistMap>& userInfo);
    void perform(KeyAction action);

private:
    Outside outside_;
    Subscription observer_;
    bool running_ = false;
};

} // namespace dovrane::start
