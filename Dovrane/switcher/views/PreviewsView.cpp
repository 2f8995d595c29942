/*
 * Connects the bar's buttons, the previews module and the flyout. Pointer events go to the module
 * as they come; the module answers through the Face set in attach(), whose functions show or hide
 * the flyout. show() fills and places the flyout, then asks for pictures, and session_ tells the
 * answers for the current tile set from late ones. Callbacks that may outlive the view hold a weak
 * reference to life_ and do nothing once it is gone.
 */
#include "switcher/views/PreviewsView.h"

#include "taskbar/views/TaskbarButtonView.h"
#include "ui/Panel.h"

namespace dovrane::switcher {

namespace {

bool anotherFlyoutIsKey() {
    return dynamic_cast<ui::Flyout*>(ui::Panel::keyPanel()) != nullptr;
}

taskbar::TaskbarButtonView& buttonOf(TaskbarPreviews::Button button) {
    // The module hands back only buttons this view reported.
    return *const_cast<taskbar::TaskbarButtonView*>(
        static_cast<const taskbar::TaskbarButtonView*>(button));
}

} // namespace

PreviewsView::PreviewsView(ui::Toolkit& toolkit)
    : PreviewsView(toolkit, Outside{}) {}

PreviewsView::PreviewsView(ui::Toolkit& toolkit, Outside outside)
    : toolkit_(toolkit)
    , outside_(std::move(outside)) {}

// The face's functions capture this, so the module must drop them before the view goes. life_ is
// declared last and so destroyed first: callbacks that run while flyout_ is torn down already find
// it expired.
PreviewsView::~PreviewsView() {
    if (module_)
        module_->setFace({});
    for (std::uint64_t token : keyMonitors_)
        desktop().removeMonitor(token);
}

// A module attached earlier loses its face first, so only one module drives the flyout. The
// functions read outside_ and flyout_ when called, so attaching before the flyout exists is fine.
void PreviewsView::attach(TaskbarPreviews& module) {
    if (module_)
        module_->setFace({});
    module_ = &module;
    TaskbarPreviews::Face face;
    face.hasWindows = [](TaskbarPreviews::Button b) { return !windowsOf(buttonOf(b)).empty(); };
    face.covered = [this] { return outside_.covered ? outside_.covered() : anotherFlyoutIsKey(); };
    face.showable = [this](TaskbarPreviews::Button b) { return showable(buttonOf(b)); };
    face.shown = [this]() -> TaskbarPreviews::Button {
        return flyout_ ? flyout_->button() : nullptr;
    };
    face.show = [this](TaskbarPreviews::Button b) { show(buttonOf(b)); };
    // hide() uses flyout_ unchecked, so this test has to come first. A second hide finds no button
    // and does nothing.
    face.hide = [this] {
        if (flyout_ && flyout_->button())
            hide();
    };
    face.detach = [this] { module_ = nullptr; };
    module.setFace(std::move(face));
}

void PreviewsView::forget(taskbar::TaskbarButtonView& button) {
    if (module_)
        module_->forget(&button);
}

// ---------------------------------------------------------------- events

void PreviewsView::entered(taskbar::TaskbarButtonView& button) {
    if (module_)
        module_->entered(&button);
}

void PreviewsView::exited(taskbar::TaskbarButtonView& button) {
    if (module_)
        module_->exited(&button);
}

void PreviewsView::handle(const Hover::Event& event) {
    if (module_)
        module_->handle(event);
}

void PreviewsView::dismiss() {
    if (module_)
        module_->dismiss();
}

// A widget that is its own window() sits in no bar, so it has no place to anchor a flyout.
bool PreviewsView::showable(const taskbar::TaskbarButtonView& button) const {
    return button.window() != &button && !button.isHidden() && !button.leaving() &&
           !windowsOf(button).empty();
}

Rect PreviewsView::rectOnScreen(const taskbar::TaskbarButtonView& button) const {
    if (button.window() == &button)
        return {};
    return ui::Panel::anchorOf(button, desktop());
}

void PreviewsView::show(taskbar::TaskbarButtonView& button) {
    PreviewFlyout& flyout = flyout_ ? *flyout_ : makeFlyout();
    // Unmark first, then mark: refresh() calls this with the button already shown, and the other
    // order would leave that button unmarked.
    if (taskbar::TaskbarButtonView* previous = flyout.button())
        previous->setPreviewing(false);
    button.setPreviewing(true);
    const Rect anchor = rectOnScreen(button);
    double maxWidth = 1428;
    for (const Rect& screen : desktop().screens())
        if (screen.intersects(anchor)) {
            // The first screen that meets the anchor decides. One 1440 wide gives 1428, and fill()
            // takes its two margins of 6 off that, leaving 1416 for the tiles.
            maxWidth = screen.width() - 12;
            break;
        }
    // The fill sets the panel's size, so it comes before the flyout is placed.
    flyout.fill(button, maxWidth);
    flyout.openOrMove(anchor);

    // Thumbnails for this tile set only.
    const int session = ++session_;
    for (SwitcherTileView* tile : flyout.tiles()) {
        const std::uint32_t id = tile->model().id;
        outside_.thumbnail(id, [this, alive = std::weak_ptr<int>(life_), session,
                                id](std::optional<QImage> image) {
            // If button A was shown in session 1 and B in session 2, a late picture for A carries
            // 1 and is dropped. No image leaves the tile as it is.
            if (!alive.lock() || !image || session != session_ || !flyout_)
                return;
            // The tile is looked up again by number, since a refill may have deleted the one that
            // asked.
            for (SwitcherTileView* t : flyout_->tiles())
                if (t->model().id == id) {
                    t->thumbnail = std::move(image);
                    t->update();
                    return;
                }
        });
    }
}

void PreviewsView::hide() {
    if (taskbar::TaskbarButtonView* button = flyout_->button())
        button->setPreviewing(false);
    // Cleared before close(), whose change of state can lead through syncKeyMonitors() to another
    // hide request; that one then finds no button and stops.
    flyout_->setButton(nullptr);
    flyout_->clearWindows();
    ++session_;
    flyout_->close();
}

PreviewFlyout& PreviewsView::makeFlyout() {
    // The tile model is copied into the flyout here, once, while focus, close and thumbnail are
    // read from outside_ at each use.
    auto tileModel = outside_.tileModel ? outside_.tileModel : [](const TaskbarButton& w) {
        const auto* window = std::get_if<TaskbarButton::Window>(&w.kind);
        return SwitcherTileView::Model{window ? window->id : 0, QString::fromStdString(w.title),
                                       std::nullopt, std::nullopt};
    };
    flyout_ = std::make_unique<PreviewFlyout>(toolkit_, std::move(tileModel));
    std::weak_ptr<int> alive = life_;
    flyout_->onEnter = [this, alive] {
        if (alive.lock())
            handle(Hover::EnterPreview{});
    };
    flyout_->onExit = [this, alive] {
        if (alive.lock())
            handle(Hover::ExitPreview{});
    };
    flyout_->onPick = [this, alive](std::uint32_t id) {
        if (!alive.lock())
            return;
        handle(Hover::Dismiss{});
        outside_.focus(id);
    };
    flyout_->onClose = [this, alive](std::uint32_t id) {
        // No Dismiss is sent, so the previews stay open for the other windows; refresh() refills
        // them when the bar lays out anew.
        if (alive.lock())
            outside_.close(id);
    };
    flyout_->onOpenChange = [this, alive] {
        if (alive.lock())
            syncKeyMonitors();
    };
    return *flyout_;
}

void PreviewsView::syncKeyMonitors() {
    // The list is emptied before the old monitors go, so each call starts from none and repeated
    // opens do not pile them up.
    for (std::uint64_t token : std::exchange(keyMonitors_, {}))
        desktop().removeMonitor(token);
    if (flyout_ && flyout_->isOpen()) {
        // Esc closes the previews whichever app is active; here it still
        // reaches the key window.
        for (const bool global : {true, false}) {
            const std::uint64_t token = desktop().addKeyDownMonitor(
                global, [this, alive = std::weak_ptr<int>(life_)](int code) {
                    if (alive.lock() && code == escKeyCode)
                        dismiss();
                });
            // A token of 0 is not kept, so it is never handed to removeMonitor().
            if (token != 0)
                keyMonitors_.push_back(token);
        }
        return;
    }
    // Closed by a click elsewhere or its own close: the reducer follows.
    if (module_ && module_->hover().shown)
        handle(Hover::Dismiss{});
}

void PreviewsView::refresh(QWidget& bar) {
    if (!flyout_ || !flyout_->button())
        return;
    taskbar::TaskbarButtonView& b = *flyout_->button();
    // Tested before the bar is compared, so a button that was hidden or emptied closes its
    // previews whichever bar laid out.
    if (!showable(b)) {
        dismiss();
        return;
    }
    if (b.parentWidget() != &bar)
        return; // another bar laid out
    std::vector<std::uint32_t> ids, tileIDs;
    for (const TaskbarButton& w : windowsOf(b))
        if (const auto* window = std::get_if<TaskbarButton::Window>(&w.kind))
            ids.push_back(window->id);
    for (const SwitcherTileView* tile : flyout_->tiles())
        tileIDs.push_back(tile->model().id);
    // Order counts: tiles 7, 9 against windows 9, 7 are laid out again. With equal lists the
    // session stays the same, so pictures still on their way are accepted.
    if (ids == tileIDs) {
        flyout_->refreshTiles(b);
        flyout_->position(rectOnScreen(b));
    } else {
        show(b);
    }
}

} // namespace dovrane::switcher
