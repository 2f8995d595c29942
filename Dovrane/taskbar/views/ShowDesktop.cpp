#include "taskbar/views/ShowDesktop.h"

#include "ui/Animation.h"
#include "ui/Palettes.h"

#include <QPainter>
#include <set>

namespace dovrane::taskbar {

PeekPanel::PeekPanel(ui::Toolkit& toolkit, const Rect& screen, std::optional<QImage> wallpaper)
    : ui::Panel(toolkit)
    , wallpaper_(std::move(wallpaper)) {
    setWindowTitle("Show desktop");
    // Above normal windows and the Dock, below the bar.
    setLevel(ui::level::mainMenu);
    setIgnoresMouseEvents(true);
    setFrame(screen);
}

void PeekPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), look().peekBackdrop);
    if (!wallpaper_ || wallpaper_->isNull())
        return;
    // Scaled to fill the display, the overflow cut off evenly.
    const QSizeF filled = QSizeF(wallpaper_->size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QPointF origin((width() - filled.width()) / 2, (height() - filled.height()) / 2);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(origin, filled), *wallpaper_);
}

ShowDesktop::ShowDesktop(ui::Toolkit& toolkit)
    : toolkit_(toolkit)
    , desktop_(toolkit.desktop) {}

ShowDesktop::~ShowDesktop() {
    hide();
}

void ShowDesktop::show() {
    if (!peeks_.empty())
        return;
    const std::vector<Rect> screens = desktop_.screens();
    std::vector<std::optional<std::string>> files;
    for (std::size_t i = 0; i < screens.size(); ++i)
        files.push_back(desktop_.desktopPicture(i));
    // Only the pictures shown now stay: a folder of rotating wallpapers
    // would otherwise pile up every picture it ever showed.
    const std::set<std::string> current = [&] {
        std::set<std::string> names;
        for (const auto& file : files)
            if (file)
                names.insert(*file);
        return names;
    }();
    std::erase_if(wallpapers_, [&](const auto& entry) { return !current.contains(entry.first); });

    std::vector<ui::AnimationGroup::Step> fades;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        auto peek = std::make_unique<PeekPanel>(toolkit_, screens[i], wallpaper(files[i]));
        peek->setAlphaValue(0);
        peek->orderFront();
        fades.push_back({[panel = peek.get()](double t) { panel->setAlphaValue(t); }, false});
        peeks_.push_back(std::move(peek));
    }
    fadeIn_ = ui::AnimationGroup::run(desktop_, fade, ui::AnimationGroup::Timing::linear,
                                      std::move(fades));
}

void ShowDesktop::hide() {
    // No fade out: the covers go at once, and the fade in stops with them.
    if (fadeIn_)
        std::exchange(fadeIn_, nullptr)->stop();
    for (const auto& peek : peeks_)
        peek->orderOut();
    peeks_.clear();
}

std::vector<std::string> ShowDesktop::cachedWallpapers() const {
    std::vector<std::string> names;
    for (const auto& [name, image] : wallpapers_)
        names.push_back(name);
    return names;
}

std::optional<QImage> ShowDesktop::wallpaper(const std::optional<std::string>& file) {
    if (!file)
        return std::nullopt;
    if (const auto it = wallpapers_.find(*file); it != wallpapers_.end())
        return it->second;
    ++loads_;
    QImage image(QString::fromStdString(*file));
    // A picture that cannot be loaded is not kept, so it is tried again.
    if (image.isNull())
        return std::nullopt;
    wallpapers_.emplace(*file, image);
    return image;
}

} // namespace dovrane::taskbar
