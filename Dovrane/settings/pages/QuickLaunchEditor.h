#pragma once

// Two small controls of the Taskbar page. `QuickLaunchEditor` edits the
// paths the bars show as Quick Launch launchers: chosen with the open panel,
// each appended path its own save, a path already listed skipped, and a
// removal taking every copy in one save. `WidthSlider` is a labelled slider
// with its read-out in points.
//
// Main thread only.

#include "ui/Binding.h"
#include "ui/Form.h"
#include "ui/FormControls.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::settings {

/// The system's open panel, run modally: what it may choose and where it
/// starts; answers the chosen paths in the panel's order, none when the
/// user cancels.
struct OpenPanelRequest {
    bool directories = true;
    bool multiple = true;
    /// Applications only (an app bundle chosen as one item either way).
    bool applicationsOnly = false;
    std::string folder = "/Applications";
    std::string prompt = "Add";
};
using OpenPanel =
    std::function<std::optional<std::vector<std::string>>(const OpenPanelRequest& request)>;

/// Appends each chosen path not yet listed, writing the list after each.
void appendPaths(const ui::Binding<std::vector<std::string>>& paths,
                 const std::vector<std::string>& chosen);
/// Removes every copy of `path`, keeping the others in order: one write.
void removePath(const ui::Binding<std::vector<std::string>>& paths, const std::string& path);

/// The read-out of a width: the whole points with the fraction dropped
/// ("99 pt" for 99.9); "—" for a value that has no 64-bit whole number
/// (not finite, or beyond its range), which only a hand-written settings
/// document holds.
std::string widthReadout(double points);

} // namespace dovrane::settings
