#include "taskbar/Dock.h"

namespace dovrane::taskbar {

namespace {

constexpr std::string_view dockDomain = "com.apple.dock";

/// `defaults write` and the Dock's restart; true when the write went
/// through (the tool exited 0). The restart runs either way: a Dock that
/// missed an earlier change picks it up.
bool setDockAutohide(const DockTools& tools, bool on) {
    const bool written =
        tools.run("/usr/bin/defaults",
                  {"write", std::string(dockDomain), "autohide", "-bool", on ? "true" : "false"});
    tools.run("/usr/bin/killall", {"Dock"});
    return written;
}

} // namespace

DockChanges::DockChanges(Scheduler& scheduler, DockTools tools)
    : main_(scheduler.mainQueue())
    , tools_(std::move(tools))
    , queue_(scheduler.makeSerialQueue("uk.co.kestovan.dovrane.dock", QoS::unspecified)) {}

void DockChanges::hide() {
    queue_->async([tools = tools_] { hideDockJob(tools); });
}

void DockChanges::restore() {
    queue_->async([tools = tools_] { restoreDockJob(tools); });
}

void DockChanges::wait() {
    queue_->sync([] {});
}

void DockChanges::whenDone(Block done) {
    queue_->async(
        [&main = main_, done = std::move(done)]() mutable { main.async(std::move(done)); });
}

void hideDockJob(const DockTools& tools) {
    // A Dock the user hides by itself is left alone, and nothing is kept.
    if (tools.dockAutohide())
        return;
    // A value from an earlier hide that was never restored stays.
    if (!tools.savedAutohide()) {
        tools.setSavedAutohide(PlistValue(false));
        // The record is what puts the Dock back: unless it reads back as
        // written, the Dock is not touched.
        const auto stored = tools.savedAutohide();
        if (!stored || stored->asBool() == nullptr || *stored->asBool()) {
            tools.log("Dovrane: the Dock is left as it is: the record that would put it back "
                      "could not be stored");
            return;
        }
    }
    setDockAutohide(tools, true);
}

void restoreDockJob(const DockTools& tools) {
    const auto saved = tools.savedAutohide();
    if (!saved)
        return;
    const bool* before = saved->asBool();
    // Not ours to read: left as it is.
    if (!before)
        return;
    // The record is the only trace of the user's setting: it goes only once
    // the Dock reads back as it was, so a failed write is retried next time.
    if (tools.dockAutohide() != *before &&
        (!setDockAutohide(tools, *before) || tools.dockAutohide() != *before)) {
        tools.log(std::string("Dovrane: the Dock's automatic hiding could not be set back to ") +
                  (*before ? "on" : "off") + "; will try again at the next start");
        return;
    }
    tools.setSavedAutohide(std::nullopt);
}

} // namespace dovrane::taskbar
