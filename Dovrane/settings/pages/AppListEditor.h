#pragma once

// The editor of a list of apps (bundle identifiers) that the pages share:
// a heading, one row per app with its icon, name and a remove button, and
// two ways to add apps, the running apps' pull-down and the open panel.
// The list lives in the settings record: the editor reads and writes it
// through its binding. It never adds an identifier that is listed already,
// and a removal takes every copy of one.
//
// Main thread only.

#include "settings/pages/PageServices.h"
#include "ui/Binding.h"
#include "ui/FormControls.h"
#include "ui/Toolkit.h"

#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QVBoxLayout;
class QLabel;

namespace dovrane::settings {

/// The "Add Running App" items: ordinary running apps with an identifier
/// not in `exclude`, by name in plain code-unit order (capitals first; an
/// app without a name as the empty name; equal names in the workspace's
/// order), each titled with its name, else its identifier. Answers (title,
/// identifier) pairs.
std::vector<std::pair<std::string, std::string>>
runningAppChoices(const std::vector<RunningApp>& running, const std::vector<std::string>& exclude);

/// Appends `bundleID` unless the list holds it: one write, or none.
void addApp(const ui::Binding<std::vector<std::string>>& apps, const std::string& bundleID);
/// Removes every copy of `bundleID`, keeping the others in order: one write.
void removeApp(const ui::Binding<std::vector<std::string>>& apps, const std::string& bundleID);

/// An app's name on the pages: the display name of its installed bundle
/// without any ".app", else the identifier itself; an entry too long to name
/// an app (see `couldNameAnApp`), shortened and never looked up.
std::string appRowName(const Workspace& workspace, const std::string& bundleID);

/// An app's icon: the workspace's icon of its bundle, or the "app.dashed"
/// symbol for an app that is not installed.
class AppIcon : public QWidget {
    Q_OBJECT

public:
    AppIcon(const ui::Palette& palette, const Workspace& workspace, const std::string& bundleID,
            int side, QWidget* parent = nullptr);

    bool placeholder() const { return !image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ui::Palette& palette_;
    std::optional<QImage> image_;
};

/// A row of the list: icon, name and a remove button, whose Accessibility
/// title is "Remove " and the name.
class AppRow : public QWidget {
    Q_OBJECT

public:
    AppRow(const ui::Palette& palette, const Workspace& workspace, const std::string& bundleID,
           std::function<void()> remove, QWidget* parent = nullptr);
};

/// "Add Running App" and "Choose from Applications…". The open panel does
/// not look at `exclude`: `add` decides.
class AddAppControls : public QWidget {
    Q_OBJECT

public:
    AddAppControls(ui::Toolkit& toolkit, Workspace& workspace,
                   std::function<std::vector<std::string>()> exclude,
                   std::function<void(const std::string&)> add, QWidget* parent = nullptr);
};

/// Each path the open panel chose, in its order, that loads as a bundle
/// with an identifier, handed to `add`; the others are skipped silently.
void addChosenApps(const Workspace& workspace, const std::vector<std::string>& chosen,
                   const std::function<void(const std::string&)>& add);

class AppListEditor : public QWidget {
    Q_OBJECT

public:
    /// What shows under an app's row; none by default.
    using Detail = std::function<QWidget*(const std::string& bundleID)>;
    static QWidget* noDetail(const std::string&) { return nullptr; }

    AppListEditor(ui::Toolkit& toolkit, Workspace& workspace, const std::string& title,
                  ui::Bindings& bindings, ui::Binding<std::vector<std::string>> apps,
                  Detail detail = noDetail, QWidget* parent = nullptr);

private:
    void show(const std::vector<std::string>& apps);

    ui::Toolkit& toolkit_;
    Workspace& workspace_;
    ui::Binding<std::vector<std::string>> apps_;
    Detail detail_;
    QLabel* empty_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    std::vector<std::string> shown_;
    bool built_ = false;
};

} // namespace dovrane::settings
