#pragma once

// The Show desktop peek: a borderless cover over every display showing that
// display's wallpaper, above normal windows and the Dock, fading in over
// 0.2 s and gone at once when the pointer leaves. The mouse goes through the
// covers to the windows below.

#include "taskbar/Bar.h"
#include "ui/Panel.h"

#include <QImage>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::ui {
class AnimationGroup;
}

namespace dovrane::taskbar {

/// One display's cover.
class PeekPanel : public ui::Panel {
public:
    PeekPanel(ui::Toolkit& toolkit, const Rect& screen, std::optional<QImage> wallpaper);
    bool canBecomeKey() const override { return false; }
    const std::optional<QImage>& wallpaper() const { return wallpaper_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> wallpaper_;
};

class ShowDesktop final : public DesktopPeek {
public:
    static constexpr double fade = 0.2;

    explicit ShowDesktop(ui::Toolkit& toolkit);
    ~ShowDesktop() override;

    void show() override;
    void hide() override;
    bool isShown() const override { return !peeks_.empty(); }

    const std::vector<std::unique_ptr<PeekPanel>>& peeks() const { return peeks_; }
    /// The wallpaper files held in memory, and how many loads were made.
    std::vector<std::string> cachedWallpapers() const;
    int loads() const { return loads_; }

private:
    std::optional<QImage> wallpaper(const std::optional<std::string>& file);

    ui::Toolkit& toolkit_;
    ui::Desktop& desktop_;
    std::vector<std::unique_ptr<PeekPanel>> peeks_;
    std::shared_ptr<ui::AnimationGroup> fadeIn_;
    std::map<std::string, QImage> wallpapers_;
    int loads_ = 0;
};

} // namespace dovrane::taskbar
