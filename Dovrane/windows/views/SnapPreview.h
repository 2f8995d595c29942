#pragma once

// The translucent rounded rectangle that shows, while a window is dragged
// into a snap zone, the frame it will take at the release: one click-through
// panel for the process, ordered just below the dragged window. It grows
// out of the zone's edge or corner when it comes on screen, glides from zone
// to zone while the drag goes on, and fades out when the drag leaves every
// zone or ends. Under Reduce Motion it only fades, and jumps between zones.
//
// Frames come in window-server space (y down), as the drag snapper has them.
//
// Main thread only; the program keeps one for the life of the process.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/WindowAction.h"
#include "ui/Animation.h"
#include "ui/Panel.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

namespace dovrane::windows {

/// The panel's content: the card drawn at the panel's size. Made afresh
/// each time the preview comes on screen, for the Reduce Transparency
/// setting of that moment: flat in the bar's colour when it is on, else the
/// dark heads-up material with a faint white tint; a thin white border
/// either way.
class PreviewCard : public QWidget {
public:
    PreviewCard(const ui::Palette& palette, bool reduceTransparency, QWidget* parent);
    bool flat() const { return flat_; }

    static constexpr double radius = 8;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const ui::Palette& palette_;
    bool flat_;
};

/// The line or point, window-server space, that the preview of a zone grows
/// from: the zone's edge (or corner) of `frame`; other zones keep `frame`.
Rect previewSliver(SnapPosition zone, const Rect& frame);

class SnapPreview {
public:
    explicit SnapPreview(ui::Toolkit& toolkit);
    ~SnapPreview();
    SnapPreview(const SnapPreview&) = delete;
    SnapPreview& operator=(const SnapPreview&) = delete;

    /// Shows the preview at `frame` (window-server space) of the dragged
    /// window; the zone only chooses the edge it grows from.
    void show(SnapPosition zone, std::uint32_t window, const Rect& frame);
    /// Fades it out.
    void hide();

    /// The frame last shown, before the inset; none while hidden or fading.
    const std::optional<Rect>& shown() const { return shown_; }
    /// Counts every show and hide: a fade orders the panel out only if none
    /// came after it.
    std::uint64_t generation() const { return generation_; }
    /// None until the first show.
    ui::Panel* panel() const { return panel_.get(); }
    PreviewCard* card() const { return card_; }

    static constexpr double inset = 6;
    static constexpr double growTime = 0.14;
    static constexpr double fadeTime = 0.09;

private:
    /// Screen space, against the first screen's height.
    Rect toScreen(const Rect& r) const;
    void animate(std::vector<ui::AnimationGroup::Step> steps, double duration,
                 ui::AnimationGroup::Timing timing, std::function<void()> completion = {});

    ui::Toolkit& toolkit_;
    ui::Desktop& desktop_;
    std::unique_ptr<ui::Panel> panel_;
    PreviewCard* card_ = nullptr;
    std::optional<Rect> shown_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<ui::AnimationGroup> animation_;
};

} // namespace dovrane::windows
