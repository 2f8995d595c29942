#pragma once

// What the Run box and its panel say to each other: the panel is a view the
// program makes, the box its logic, and neither knows the other's class.
// Also where the Start button's pop-ups appear.
//
// Main thread only.

#include "DovraneKit/Geometry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dovrane::start {

/// Where the pop-ups of the Start button appear: the Start button of the
/// first bar (`onBar`), else a point near the bottom-left corner of the
/// main screen's visible frame. Screen space.
struct StartAnchor {
    Rect rect;
    bool onBar = false;
    friend bool operator==(const StartAnchor&, const StartAnchor&) = default;
};

/// The anchor without a bar's Start button: 8 points in from the left of the
/// visible frame and 2 up from its bottom, zero-sized.
StartAnchor fallbackAnchor(const Rect& visibleFrame);

/// The text field's commands the box handles.
enum class RunKey { enter, escape, down, up };

/// What the panel hands the box.
class RunBoxActions {
public:
    virtual ~RunBoxActions() = default;
    /// The open sequence placed the panel and is about to show it.
    virtual void willOpen() = 0;
    virtual void didClose() = 0;
    /// OK.
    virtual void submit() = 0;
    /// "Browse…".
    virtual void browse() = 0;
    /// The user edited the field.
    virtual void textChanged() = 0;
    /// Whether the box handled the key; unhandled keys go to the field.
    virtual bool keyCommand(RunKey key) = 0;
    /// The history button.
    virtual void toggleHistory() = 0;
    /// A row of the completion list was clicked.
    virtual void pick(const std::string& entry) = 0;
    /// While Browse's open panel runs, losing key status keeps the box open.
    virtual bool browsing() const = 0;
};

/// The box's panel, as the box drives it.
class RunBoxPanel {
public:
    virtual ~RunBoxPanel() = default;
    virtual bool isOpen() const = 0;
    /// The flyout's open sequence at the anchor (it calls `willOpen`); a box
    /// anchored off the bar, or on a bottom bar, opens upward.
    virtual void open(const StartAnchor& anchor) = 0;
    virtual void close() = 0;
    virtual std::string text() const = 0;
    /// Puts text in the field: all of it selected, or the caret at its end.
    /// Not an edit of the user's: `textChanged` does not follow.
    virtual void setText(const std::string& text, bool selectAll) = 0;
    /// The message under the field; empty hides it.
    virtual void setError(const std::string& error) = 0;
    virtual bool listVisible() const = 0;
    /// Shows the completion list over (`above`) or under the field.
    virtual void showList(const std::vector<std::string>& items, bool above) = 0;
    virtual void hideList() = 0;
    /// Marks the row selected, and no other.
    virtual void selectRow(std::size_t row) = 0;
    /// Out of sight while Browse's open panel runs; key and in front again
    /// after it.
    virtual void setBrowsing(bool browsing) = 0;
};

} // namespace dovrane::start
