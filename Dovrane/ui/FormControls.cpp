/*
 * Implements the switch, picker, pull-down and slider of the settings form. Where a control has a
 * binding, bind keeps its setter and registers a function that reads the value and passes it to
 * display, which changes the field and repaints but never writes. Input takes the other way:
 * toggle, choose and slideTo display the new value first and then call the setter. Accessibility
 * goes through these same methods, so it has the same effect as the mouse. The pull-down holds no
 * value; it runs the action of the chosen item.
 */
#include "ui/FormControls.h"

#include "ui/Palettes.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace dovrane::ui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

/// Accessibility's press on a control scrolled out of its page: the page
/// scrolls to it first, so its menu opens where it can be seen.
void scrollIntoView(QWidget& control) {
    // Stops at the nearest scroll area; areas further out are left as they are, and without one
    // nothing happens.
    for (QWidget* up = control.parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(&control, 0, 0);
            return;
        }
}

/// A bordered face of a pop-up or pull-down button.
void drawPopUpFace(QPainter& p, const Palette& palette, const QRectF& face, bool pressing,
                   bool enabled, const std::string& text, bool pullDown) {
    const auto& window = palette.window;
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so a disabled control dims its border, text and chevrons
    // alike.
    p.setOpacity(enabled ? 1 : 0.45);
    p.setPen(QPen(window.buttonEdge, 0.5));
    p.setBrush(pressing ? window.buttonPressed : window.button);
    p.drawRoundedRect(face, 5, 5);
    p.setPen(window.buttonText);
    p.setFont(systemFont(13));
    // Keeps 9 free on the left and 22 on the right for the chevrons; the sizeHint methods allow
    // for both.
    p.drawText(face.adjusted(9, 0, -22, 0), Qt::AlignLeft | Qt::AlignVCenter, qs(text));
    // The chevrons: up and down for a pop-up, down alone for a pull-down.
    const double x = face.right() - 13, y = face.center().y();
    QPainterPath marks;
    if (pullDown) {
        marks.moveTo(x - 3.5, y - 1.5);
        marks.lineTo(x, y + 2);
        marks.lineTo(x + 3.5, y - 1.5);
    } else {
        marks.moveTo(x - 3, y - 2);
        marks.lineTo(x, y - 5);
        marks.lineTo(x + 3, y - 2);
        marks.moveTo(x - 3, y + 2);
        marks.lineTo(x, y + 5);
        marks.lineTo(x + 3, y + 2);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(window.buttonText, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(marks);
}

// Must measure with the font drawPopUpFace draws with, or the fixed widths would no longer suit
// their texts.
int textWidth(const std::string& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(systemFont(13)).horizontalAdvance(qs(text))));
}

} // namespace

// Switch

Switch::Switch(const Palette& palette, std::string title, QWidget* parent)
    : Control(Release::whenInside, parent)
    , palette_(palette)
    , title_(std::move(title)) {
    setFixedSize(38, 22);
    setAccessibleName(qs(title_));
    onClick = [this] { toggle(); };
}

// The registered function holds this, so the switch must still exist whenever the bindings run it.
void Switch::bind(Bindings& bindings, Binding<bool> binding) {
    write_ = std::move(binding.set);
    bindings.add([this, get = std::move(binding.get)] { display(get()); });
}

void Switch::display(bool on) {
    if (on_ == on)
        return;
    on_ = on;
    update();
}

// The new state is shown before the setter runs, so a refresh caused by the setter finds on_
// already equal and returns at once.
void Switch::toggle() {
    const bool to = !on_;
    display(to);
    if (write_)
        write_(to);
}

// Takes just these six spellings, in lower case, and answers false to others. Asking for the state
// the switch already has succeeds without calling the setter.
bool Switch::accessibleSet(const std::string& value) {
    const bool on = value == "1" || value == "on" || value == "true";
    if (!on && value != "0" && value != "off" && value != "false")
        return false;
    if (on != on_)
        toggle();
    return true;
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1 : 0.45);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? systemAccent() : palette_.window.switchOff);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // In the fixed 38 by 22 size the track is 36 by 20 and the knob 18 wide, so its left edge is
    // at 2 when off and at 37 - 1 - 18 = 18 when on.
    const double knob = track.height() - 2;
    const double x = on_ ? track.right() - 1 - knob : track.left() + 1;
    p.setBrush(palette_.window.knob);
    p.setPen(QPen(palette_.window.switchKnobEdge, 0.5));
    p.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
}

// Picker

Picker::Picker(Toolkit& toolkit, std::string title, std::vector<std::string> options,
               QWidget* parent)
    : Control(Release::whenInside, parent)
    , toolkit_(toolkit)
    , title_(std::move(title))
    , options_(std::move(options)) {
    setAccessibleName(qs(title_));
    // The width is settled here once, from the options given at construction.
    setFixedSize(sizeHint());
    onClick = [this] { popUp(); };
}

QSize Picker::sizeHint() const {
    int widest = 0;
    for (const std::string& option : options_)
        widest = std::max(widest, textWidth(option));
    // With a widest option of 100 the control is 134 wide and its face 133; less the 9 and 22 of
    // drawPopUpFace, 102 remain for the text.
    return {widest + 34, 22};
}

void Picker::bind(Bindings& bindings, Binding<std::optional<std::size_t>> binding) {
    write_ = std::move(binding.set);
    bindings.add([this, get = std::move(binding.get)] { display(get()); });
}

// An empty value means no choice. A set one must be below the number of options, because
// accessibleValue indexes the list with it.
void Picker::display(std::optional<std::size_t> selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

// An index past the end is ignored. Choosing the option already selected still calls the setter,
// unlike the slider, which drops an unchanged value.
void Picker::choose(std::size_t index) {
    if (index >= options_.size())
        return;
    display(index);
    if (write_)
        write_(index);
}

// Also the text paintEvent puts on the face, so a picker without a choice shows a blank one.
std::string Picker::accessibleValue() const {
    return selected_ ? options_[*selected_] : std::string();
}

// The text must match an option exactly; of two equal options the first is chosen.
bool Picker::accessibleSet(const std::string& value) {
    const auto it = std::ranges::find(options_, value);
    if (it == options_.end())
        return false;
    choose(static_cast<std::size_t>(it - options_.begin()));
    return true;
}

void Picker::accessiblePress() {
    scrollIntoView(*this);
    popUp();
}

void Picker::popUp() {
    // Titled as the control, its window is found by that name.
    auto menu = std::make_unique<QMenu>(qs(title_));
    for (std::size_t i = 0; i < options_.size(); ++i) {
        QAction* action = menu->addAction(qs(options_[i]));
        action->setCheckable(true);
        // An empty selected_ equals no index, so no item is checked then.
        action->setChecked(selected_ == i);
        // With the picker as context, Qt drops the connection when the picker is destroyed, so a
        // menu that outlives it cannot call into it.
        QObject::connect(action, &QAction::triggered, this, [this, i] { choose(i); });
    }
    // Ownership of the menu passes to the toolkit; it is placed at the control's lower left
    // corner.
    toolkit_.presentMenu(std::move(menu), mapToGlobal(QPoint(0, height())));
}

void Picker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawPopUpFace(p, toolkit_.palette, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5), pressing(),
                  isEnabled(), accessibleValue(), false);
}

// PullDown

PullDown::PullDown(Toolkit& toolkit, std::string title, std::function<Items()> items,
                   QWidget* parent)
    : Control(Release::whenInside, parent)
    , toolkit_(toolkit)
    , title_(std::move(title))
    , items_(std::move(items)) {
    setAccessibleName(qs(title_));
    setFixedSize(sizeHint());
    onClick = [this] {
        auto menu = std::make_unique<QMenu>(qs(title_));
        // The items are asked for anew at each click, so the menu shows the present ones. Each
        // action is copied into its connection because the list is gone after this loop, before an
        // item is triggered.
        for (auto& [text, action] : items_())
            QObject::connect(menu->addAction(qs(text)), &QAction::triggered, this,
                             [run = action] { run(); });
        toolkit_.presentMenu(std::move(menu), mapToGlobal(QPoint(0, height())));
    };
}

QSize PullDown::sizeHint() const {
    return {textWidth(title_) + 34, 22};
}

void PullDown::accessiblePress() {
    scrollIntoView(*this);
    onClick();
}

// Runs the first item with this text directly, without opening a menu, and answers false when none
// matches.
bool PullDown::accessibleSet(const std::string& value) {
    for (auto& [text, action] : items_())
        if (text == value) {
            action();
            return true;
        }
    return false;
}

void PullDown::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawPopUpFace(p, toolkit_.palette, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5), pressing(),
                  isEnabled(), title_, true);
}

// Slider

Slider::Slider(const Palette& palette, std::string title, double low, double high, double step,
               QWidget* parent)
    : Control(Release::whenInside, parent)
    , palette_(palette)
    , title_(std::move(title))
    , low_(low)
    , high_(high)
    , step_(step) {
    setAccessibleName(qs(title_));
    setFixedSize(160, 22);
}

void Slider::bind(Bindings& bindings, Binding<double> binding) {
    write_ = std::move(binding.set);
    bindings.add([this, get = std::move(binding.get)] { display(get()); });
}

void Slider::display(double value) {
    if (value_ == value)
        return;
    value_ = value;
    update();
}

// Steps count from low_, not from zero, and the end stays reachable when the range is no whole
// number of steps. With low 10, high 100 and step 25, a value of 70 gives 2.4 steps, rounded to 2,
// so 60; 100 gives 3.6, rounded to 4, so 110, cut to 100. step_ must not be zero.
void Slider::slideTo(double value) {
    const double steps = std::round((std::clamp(value, low_, high_) - low_) / step_);
    const double to = std::min(high_, low_ + steps * step_);
    // While a drag stays within one step the setter is not called again.
    if (to == value_)
        return;
    display(to);
    if (write_)
        write_(to);
}

std::string Slider::accessibleValue() const {
    // Fifteen digits hide the binary rounding of stepped values: 0.1 + 0.2 reads as 0.3.
    return QString::number(value_, 'g', 15).toStdString();
}

bool Slider::accessibleSet(const std::string& value) {
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole text must be a number, so "50%" is refused. from_chars also reads "inf" and "nan",
    // which the finite test keeps out of the rounding in slideTo.
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number))
        return false;
    slideTo(number);
    return true;
}

// The track is inset by 10 at both ends, so at width 160 it runs from x 10 to 150. In a range of 0
// to 200, x 80 gives 70 / 140 of it, which is 100; a pointer beyond either end gives that end's
// value.
double Slider::valueAt(double x) const {
    const double usable = width() - 20;
    return low_ + (std::clamp(x - 10, 0.0, usable) / usable) * (high_ - low_);
}

void Slider::mousePressEvent(QMouseEvent* event) {
    // The base handler comes first because mouseMoveEvent relies on pressing(), which Control
    // keeps. The value then jumps to the pointer at once, without waiting for the release.
    Control::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        slideTo(valueAt(event->position().x()));
}

// Each new step reached during a drag is written straight away, so the setter can run many times
// in one drag.
void Slider::mouseMoveEvent(QMouseEvent* event) {
    if (pressing())
        slideTo(valueAt(event->position().x()));
}

void Slider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1 : 0.45);
    const double usable = width() - 20;
    // Where the value sits on the track; the toolkit's habit for a value
    // out of range is to pin the knob to the end.
    const double fraction =
        std::isfinite(value_) ? std::clamp((value_ - low_) / (high_ - low_), 0.0, 1.0) : 0.0;
    const double y = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(palette_.window.switchOff);
    p.drawRoundedRect(QRectF(10, y - 2, usable, 4), 2, 2);
    p.setBrush(systemAccent());
    p.drawRoundedRect(QRectF(10, y - 2, usable * fraction, 4), 2, 2);
    p.setBrush(palette_.window.knob);
    p.setPen(QPen(palette_.window.sliderKnobEdge, 0.5));
    // The radius of 8 stays within the inset of 10, so the knob and its edge are not cut off at
    // either end: at the low end it spans x 2 to 18.
    p.drawEllipse(QPointF(10 + usable * fraction, y), 8, 8);
}

} // namespace dovrane::ui
