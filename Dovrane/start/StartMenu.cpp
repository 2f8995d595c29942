/*
 * Keeps the installed apps, the rows built from them and the selection in step, and drives the
 * panel from that state. A scan's list enters through `setApps`, which rebuilds the names and the
 * search over them; `refilter` then turns the search text into `rows_`, the panel's list and a
 * first selection. Row numbers passed between menu and panel are positions in `rows_`, and `appAt`
 * maps them to positions in `apps_`, so both must be rebuilt together while the menu is open.
 */
#include "start/StartMenu.h"

#include <set>

namespace dovrane::start {

// The panel is made while the members declared after `panel_` do not exist yet, so the maker may
// keep the reference to this menu but must not call through it.
StartMenu::StartMenu(Scheduler& scheduler, Outside outside, const PanelMaker& makePanel,
                     std::function<void()> openChanged)
    : scheduler_(scheduler)
    , outside_(std::move(outside))
    , panel_(makePanel(*this, std::move(openChanged))) {
    // Scanning the folders and reading every icon takes the simulated Mac
    // dozens of answers: done now, the first opening finds them here.
    rescan();
}

StartMenu::~StartMenu() = default;

std::vector<std::pair<std::string, std::string>> StartMenu::appEntries() const {
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(apps_.size());
    for (const InstalledApp& app : apps_)
        entries.emplace_back(app.name, app.path);
    return entries;
}

void StartMenu::setApps(std::vector<InstalledApp> apps) {
    // The search views the names: it goes before they change.
    search_.reset();
    apps_ = std::move(apps);
    names_.clear();
    names_.reserve(apps_.size());
    for (const InstalledApp& app : apps_)
        names_.push_back(app.name);
    // Built only once `names_` is complete, because adding a name could move the strings the
    // search views.
    search_ = std::make_unique<StartSearch>(names_);
}

void StartMenu::willOpen() {
    // Opened before the first scan came back: the list cannot wait for it.
    if (apps_.empty())
        setApps(outside_.scanApps());
    // Emptied before `refilter` reads the field. Clearing is no edit of the user's, so the rows
    // have to be rebuilt here explicitly.
    panel_->clearText();
    hidePowerMenu();
    refilter();
    // Comes after `refilter`, so that icons the rows have just read count as known and are not
    // read again.
    rescan();
}

// Reads an icon at its first use and remembers the answer, including "none", so an app without an
// icon is asked about once. The returned reference survives later insertions, since map nodes do
// not move.
const std::optional<taskbar::AppIcon>& StartMenu::iconOf(const std::string& path) {
    auto found = icons_.find(path);
    if (found == icons_.end())
        found = icons_.emplace(path, outside_.icon ? outside_.icon(path) : std::nullopt).first;
    return found->second;
}

void StartMenu::refilter() {
    rows_ = search_ ? search_->rows(panel_->text()) : std::vector<StartRow>{};
    // Filled with one entry for each entry of `rows_`, in the same order: the panel's row numbers
    // are used directly as indices into `rows_`.
    std::vector<StartMenuRow> shown;
    shown.reserve(rows_.size());
    for (const StartRow& row : rows_) {
        std::visit(
            [&](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                // The last branch takes app rows; a new kind of row needs a branch of its own
                // unless it too carries an `index` into `apps_`.
                if constexpr (std::is_same_v<R, startrow::Letter>)
                    shown.push_back({true, r.letter, std::nullopt});
                else if constexpr (std::is_same_v<R, startrow::BestMatch>)
                    shown.push_back({true, "Best match", std::nullopt});
                else if constexpr (std::is_same_v<R, startrow::Results>)
                    shown.push_back({true, "Apps", std::nullopt});
                else
                    shown.push_back({false, apps_[r.index].name, iconOf(apps_[r.index].path)});
            },
            row);
    }
    // The old number referred to the former rows. With rows Letter, App, Letter, App the search
    // below selects row 1; without an app row the selection stays empty.
    selected_.reset();
    panel_->showRows(shown);
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < rows_.size() && !first; ++i)
        if (appAt(i))
            first = i;
    select(first);
}

std::optional<std::size_t> StartMenu::appAt(std::size_t row) const {
    if (row >= rows_.size())
        return std::nullopt;
    if (const auto* app = std::get_if<startrow::App>(&rows_[row]))
        return app->index;
    return std::nullopt;
}

void StartMenu::select(std::optional<std::size_t> row) {
    // Only app rows are ever selected.
    if (row && !appAt(*row))
        return;
    // An empty `row` also gets here and clears the mark, while a header or a row past the end has
    // left the old selection standing.
    selected_ = row;
    panel_->selectRow(row);
}

void StartMenu::rescan() {
    if (*scanning_ || !outside_.scanApps)
        return;
    *scanning_ = true;
    // A copy of the known paths, so that the background block never touches `icons_`, which
    // belongs to the main thread.
    std::set<std::string, std::less<>> known;
    for (const auto& [path, icon] : icons_)
        known.insert(path);
    struct Found {
        std::vector<InstalledApp> apps;
        Icons icons;
    };
    // Captures copies of the callbacks and not `this`, since the menu may be gone before the scan
    // ends. The scheduler is held by plain pointer and must outlive the scan.
    scheduler_.globalQueue(QoS::utility)
        .async([scheduler = &scheduler_, scan = outside_.scanApps, icon = outside_.icon,
                current = outside_.current, known = std::move(known),
                scanning = std::weak_ptr<bool>(scanning_)] {
            auto found = std::make_shared<Found>();
            found->apps = scan();
            if (icon)
                for (const InstalledApp& app : found->apps)
                    if (!known.contains(app.path))
                        found->icons.try_emplace(app.path, icon(app.path));
            // The taskbar may hold another menu by now (a new look): the list
            // goes to that one.
            scheduler->mainQueue().async([found, current, scanning] {
                // Lets the menu that started the scan scan again, if it still lives; the results
                // may go to a different one.
                if (const auto pending = scanning.lock())
                    *pending = false;
                if (StartMenu* menu = current ? current() : nullptr)
                    menu->scanned(std::move(found->apps), std::move(found->icons));
            });
        });
}

void StartMenu::scanned(std::vector<InstalledApp> apps, Icons icons) {
    // Merged before the comparison, so new icons are kept even when the list is unchanged. A path
    // already present keeps its old icon.
    icons_.merge(icons);
    if (apps == apps_)
        return;
    setApps(std::move(apps));
    if (isOpen())
        refilter();
}

void StartMenu::textChanged() {
    hidePowerMenu();
    refilter();
}

bool StartMenu::keyCommand(StartKey key) {
    if (powerShown_) {
        hidePowerMenu();
        return true;
    }
    switch (key) {
    case StartKey::enter:
        if (selected_)
            openRow(*selected_);
        return true;
    case StartKey::escape:
        close();
        return true;
    // Walks on to the next app row: from row 1 of Letter, App, Letter, App it passes 2 and selects
    // 3. At the last app row the selection stays.
    case StartKey::down:
        if (selected_)
            for (std::size_t i = *selected_ + 1; i < rows_.size(); ++i)
                if (appAt(i)) {
                    select(i);
                    break;
                }
        return true;
    // `i-- > 0` tests before it decrements, so the walk starts one row above the selection,
    // includes row 0 and ends without wrapping the unsigned index.
    case StartKey::up:
        if (selected_)
            for (std::size_t i = *selected_; i-- > 0;)
                if (appAt(i)) {
                    select(i);
                    break;
                }
        return true;
    }
    return false;
}

void StartMenu::openRow(std::size_t row) {
    const auto app = appAt(row);
    if (!app)
        return;
    outside_.openApp(apps_[*app].path);
    close();
}

void StartMenu::userButton() {
    close();
    outside_.userSettings();
}

void StartMenu::settingsButton() {
    close();
    outside_.showSettings();
}

void StartMenu::systemSettingsButton() {
    close();
    outside_.systemSettings();
}

void StartMenu::powerButton() {
    powerShown_ = !powerShown_;
    panel_->setPowerShown(powerShown_);
}

void StartMenu::hidePowerMenu() {
    powerShown_ = false;
    panel_->setPowerShown(false);
}

void StartMenu::power(PowerAction action) {
    // The command closes the menu itself, whoever asked. It runs in the next
    // turn of the main queue, once the click is over: a confirmation's modal
    // loop then holds up nothing that the click's sender waits on (an
    // Accessibility press returns before it).
    const std::optional<std::int32_t> frontmost =
        outside_.frontmost ? outside_.frontmost() : std::nullopt;
    // The block holds its own copy of the callback and the focused app as read at the click, so it
    // does not depend on this menu still existing.
    scheduler_.mainQueue().async(
        [run = outside_.power, action, frontmost] { run(action, frontmost); });
}

} // namespace dovrane::start
