#pragma once

// Two small controls of the Taskbar page. `QuickLaunchEditor` edits the
// paths the bars show as Quick Launch launchers: chosen with the open panel,
// each appended path its own save, a path already listed skipped, and a
// removal taking every copy in one save. `WidthSlider` is a labelled slider
// with its read-out in points.
//
// Main thread only.

#include "settings/pages/PageServices.h"
#include "ui/Binding.h"
#include "ui/Form.h"
#include "ui/FormControls.h"

#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::settings {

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

/// A slider over a range in steps with its read-out in points, as the
/// trailing side of a row titled with the same title.
class WidthSlider : public QWidget {
    Q_OBJECT

public:
    WidthSlider(const ui::Palette& palette, const std::string& title, ui::Bindings& bindings,
                ui::Binding<double> value, double low, double high, double step,
                QWidget* parent = nullptr);

    ui::Slider& slider() { return *slider_; }
    std::string readout() const;

private:
    ui::Slider* slider_;
    QLabel* readout_;
};

/// The Quick Launch list: a row per path with its icon, name and
/// "Remove", and "Add…", which opens the open panel.
class QuickLaunchEditor : public QWidget {
    Q_OBJECT

public:
    QuickLaunchEditor(const ui::Palette& palette, Workspace& workspace, ui::Bindings& bindings,
                      ui::Binding<std::vector<std::string>> paths, QWidget* parent = nullptr);

private:
    void show(const std::vector<std::string>& paths);

    const ui::Palette& palette_;
    Workspace& workspace_;
    ui::Binding<std::vector<std::string>> paths_;
    QLabel* empty_;
    QWidget* rows_;
    std::vector<std::string> shown_;
    bool built_ = false;
};

} // namespace dovrane::settings
