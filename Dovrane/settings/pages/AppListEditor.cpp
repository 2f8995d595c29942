/*
 * Shows a list of apps, kept as bundle identifiers, and lets the user add and remove entries. The
 * list lives behind a binding: the add controls and the rows' minus buttons call addApp() and
 * removeApp(), which read it, change a copy and set it back. The function given to the bindings
 * then passes the current list to show(), which makes the rows anew if it differs from the one
 * shown. Names, icons and the choice of apps come from the workspace, which has to outlive the
 * widgets.
 */
#include "settings/pages/AppListEditor.h"

#include "DovraneKit/TaskbarButtons.h"
#include "settings/pages/PageControls.h"
#include "taskbar/views/BarView.h"
#include "ui/Form.h"
#include "ui/FormFields.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace dovrane::settings {

std::vector<std::pair<std::string, std::string>>
runningAppChoices(const std::vector<RunningApp>& running, const std::vector<std::string>& exclude) {
    // Pointers are enough while sorting, as the result holds copies. The sort uses the name as
    // given, before the identifier stands in for an empty one, so apps without a name come first.
    std::vector<const RunningApp*> kept;
    for (const RunningApp& app : running)
        if (app.regular && app.bundleID &&
            std::ranges::find(exclude, *app.bundleID) == exclude.end())
            kept.push_back(&app);
    // std::string's ordering compares code units: neither locale-aware nor
    // case-blind, so "Zebra" comes before "calc".
    std::ranges::stable_sort(kept, {}, [](const RunningApp* app) { return app->name; });
    std::vector<std::pair<std::string, std::string>> items;
    for (const RunningApp* app : kept)
        items.emplace_back(app->name.empty() ? *app->bundleID : app->name, *app->bundleID);
    return items;
}

void addApp(const ui::Binding<std::vector<std::string>>& apps, const std::string& bundleID) {
    std::vector<std::string> list = apps.get();
    // An app already listed keeps its place and nothing is set. A new one goes to the end,
    // unsorted: {"b"} with "a" added is {"b", "a"}.
    if (std::ranges::find(list, bundleID) != list.end())
        return;
    list.push_back(bundleID);
    apps.set(list);
}

void removeApp(const ui::Binding<std::vector<std::string>>& apps, const std::string& bundleID) {
    std::vector<std::string> list = apps.get();
    // Takes out every copy: {"a", "b", "a"} without "a" is {"b"}.
    std::erase(list, bundleID);
    apps.set(list);
}

std::string appRowName(const Workspace& workspace, const std::string& bundleID) {
    // An entry of megabytes names no app: not asked about, and shown cut.
    if (!couldNameAnApp(bundleID))
        return shortenedEntry(bundleID);
    const auto path = workspace.appPath(bundleID);
    // An app for which no path is found is shown by its identifier, so its row can still be
    // recognised and removed.
    return path ? settingsAppName(workspace.displayName(*path)) : bundleID;
}

void addChosenApps(const Workspace& workspace, const std::vector<std::string>& chosen,
                   const std::function<void(const std::string&)>& add) {
    for (const std::string& path : chosen)
        if (const auto bundleID = workspace.bundleIdentifier(path))
            add(*bundleID);
}

// AppIcon

AppIcon::AppIcon(const ui::Palette& palette, const Workspace& workspace,
                 const std::string& bundleID, int side, QWidget* parent)
    : QWidget(parent)
    , palette_(palette) {
    setFixedSize(side, side);
    // With an entry that names no app, or an app without a path, image_ stays empty and
    // paintEvent() draws the dashed symbol instead. The lookup is made here once, not at each
    // paint.
    if (!couldNameAnApp(bundleID))
        return;
    if (const auto path = workspace.appPath(bundleID))
        image_ = taskbar::BarView::iconImage(workspace.icon(*path), side);
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image_) {
        p.drawImage(QRectF(rect()), *image_);
        return;
    }
    // Title2 size, centred.
    const auto symbol =
        ui::symbolImage("app.dashed", 17, palette_.window.secondaryLabel, devicePixelRatioF());
    if (!symbol)
        return;
    // The image's size is in pixels, the widget's in points. An image of 40 × 32 pixels at ratio 2
    // covers 20 × 16 points, so in a 24-point square it starts at (2, 4).
    const QSizeF size = QSizeF(symbol->size()) / symbol->devicePixelRatio();
    p.drawImage(QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size),
                *symbol);
}

// AppRow

AppRow::AppRow(const ui::Palette& palette, const Workspace& workspace, const std::string& bundleID,
               std::function<void()> remove, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new AppIcon(palette, workspace, bundleID, 24, this), 0, Qt::AlignVCenter);
    const std::string name = appRowName(workspace, bundleID);
    row->addWidget(ui::formLabel(palette, name, 13), 1, Qt::AlignVCenter);
    auto* minus = new ui::SymbolButton(palette, "minus.circle.fill", "Remove " + name, 16, this);
    minus->onClick = std::move(remove);
    row->addWidget(minus, 0, Qt::AlignVCenter);
}

// AddAppControls

AddAppControls::AddAppControls(ui::Toolkit& toolkit, Workspace& workspace,
                               std::function<std::vector<std::string>()> exclude,
                               std::function<void(const std::string&)> add, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // exclude() is called whenever the items are built, so it answers with the list as it is then.
    // The closures copy exclude and add but hold the workspace by reference.
    auto* running = new ui::PullDown(toolkit, "Add Running App", [&workspace, exclude, add] {
        ui::PullDown::Items items;
        for (auto& [title, bundleID] : runningAppChoices(workspace.runningApps(), exclude()))
            items.emplace_back(title, [add, id = bundleID] { add(id); });
        return items;
    });
    row->addWidget(running, 0, Qt::AlignVCenter);
    auto* choose = new ui::Button(toolkit.palette, "Choose from Applications…");
    choose->onClick = [&workspace, add] {
        OpenPanelRequest request;
        request.directories = false;
        request.applicationsOnly = true;
        if (const auto chosen = workspace.openPanel(request))
            addChosenApps(workspace, *chosen, add);
    };
    row->addWidget(choose, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

// AppListEditor

AppListEditor::AppListEditor(ui::Toolkit& toolkit, Workspace& workspace, const std::string& title,
                             ui::Bindings& bindings, ui::Binding<std::vector<std::string>> apps,
                             Detail detail, QWidget* parent)
    : QWidget(parent)
    , toolkit_(toolkit)
    , workspace_(workspace)
    , apps_(std::move(apps))
    , detail_(std::move(detail)) {
    const ui::Palette& palette = toolkit.palette;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 4 + 7, 10, 4 + 7);
    column->setSpacing(8);
    QLabel* heading = ui::formLabel(palette, title, 13);
    heading->setFont(ui::systemFont(13, ui::Weight::semibold));
    column->addWidget(heading);
    empty_ = ui::formLabel(palette, "None yet.", 13, true);
    column->addWidget(empty_);
    rows_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    column->addWidget(rows_);
    column->addWidget(new AddAppControls(
        toolkit, workspace, [this] { return apps_.get(); },
        [this](const std::string& bundleID) { addApp(apps_, bundleID); }, this));
    // Comes last because show() needs empty_, rows_ and rowsLayout_. The function holds this
    // editor's address, so it must not run once the editor is gone.
    bindings.add([this] { show(apps_.get()); });
}

void AppListEditor::show(const std::vector<std::string>& apps) {
    // An unchanged list keeps its rows, with the detail widgets below them. built_ lets the first
    // call through: shown_ starts empty, and an empty list would otherwise return here before the
    // visibility of empty_ and rows_ is set.
    if (built_ && apps == shown_)
        return;
    built_ = true;
    shown_ = apps;
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        // The row whose button removed it may be running its click.
        if (QWidget* widget = item->widget()) {
            // Until it is deleted the old widget is still a child of rows_, though no longer in
            // the layout, so it is hidden at once.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const std::string& bundleID : apps) {
        rowsLayout_->addWidget(new AppRow(
            toolkit_.palette, workspace_, bundleID,
            [this, bundleID] { removeApp(apps_, bundleID); }, rows_));
        // A null answer means nothing goes below this row. detail_ is asked only when the rows are
        // remade, so its widget has to follow changes of its own settings itself.
        if (QWidget* below = detail_(bundleID)) {
            below->setParent(rows_);
            rowsLayout_->addWidget(below);
        }
    }
    empty_->setVisible(apps.empty());
    rows_->setVisible(!apps.empty());
}

} // namespace dovrane::settings
