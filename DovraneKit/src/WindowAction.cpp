/*
 * Gives window actions their display titles and finds the snap position an action stands for, if
 * it has one.
 */
#include "DovraneKit/WindowAction.h"

namespace dovrane {

std::string_view title(WindowAction action) {
    // The entries carry no keys, so their order is all that ties a title to its action; a new
    // action needs its title at the matching place.
    static constexpr auto titles = std::to_array<std::string_view>({
        "Snap left",
        "Snap right",
        "Snap up or maximise",
        "Snap down, restore or minimise",
        "Move to the display on the left",
        "Move to the display on the right",
        "Maximise height",
        "Minimise all",
        "Restore the minimised",
        "Minimise the others",
        "Window menu",
        "Left half",
        "Right half",
        "Top half",
        "Bottom half",
        "Top left",
        "Top right",
        "Bottom left",
        "Bottom right",
        "First third",
        "Centre third",
        "Last third",
        "First two thirds",
        "Centre two thirds",
        "Last two thirds",
        "Maximise",
        "Centre",
        "Restore",
    });
    return byCase(titles, action);
}

// An empty result matters to windowStep, which then reports that the action has no step.
std::optional<SnapPosition> position(WindowAction action) {
    if (action == WindowAction::maximise)
        return SnapPosition::maximised;
    // The zone actions share their raw strings with the positions.
    return fromRaw<SnapPosition>(rawValue(action));
}

} // namespace dovrane
