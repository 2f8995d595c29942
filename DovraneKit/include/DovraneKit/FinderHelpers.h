#pragma once

// The pure decisions behind the keyboard helper's Explorer-style Finder
// actions: names for new items and pasted images, Ctrl+X then Ctrl+V as a
// move, and whether a paste should save the pasteboard image as a file.
// The helper supplies every fact: pasteboard counts and types, the front
// app, Finder's focused role, the time, and whether a name is taken.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane {

/// Answers whether an item of that name already exists in the target folder.
using NameTaken = std::function<bool(const std::string& name)>;

namespace FinderExplorer {

/// Whether an accessibility role is one the user types into (a rename
/// field, the search field). No role is no text field.
bool isText(std::optional<std::string_view> role);

/// The first free name: `base` plus "." and `ext` (whenever `ext` is
/// present, even empty), then `base (2)`, `base (3)`, ... with the same
/// extension. The number 1 is never used.
std::string newName(std::string_view base, std::optional<std::string_view> ext,
                    const NameTaken& taken);

} // namespace FinderExplorer

/// A cut in Finder waiting for its paste. Plain value, owned by the
/// keyboard helper and used from its main thread only.
struct FinderCut {
    /// The pasteboard change count right after a cut copied something;
    /// nothing when no cut is waiting.
    std::optional<std::int64_t> pending;

    /// Records the copy that Ctrl+X sent: equal counts mean nothing was
    /// copied, so nothing waits.
    void cut(std::int64_t before, std::int64_t after);

    /// Whether this Ctrl+V should move the cut items. A paste into a text
    /// field keeps the cut waiting; a moving paste consumes it.
    bool pasteMoves(std::int64_t changeCount, std::optional<std::string_view> focusedRole);

    friend bool operator==(const FinderCut&, const FinderCut&) = default;
};

namespace FinderPaste {

/// Whether Ctrl+V in Finder should save the pasteboard's image as a PNG
/// file: Finder is in front, no files are on the pasteboard, an image is,
/// and the user is not typing. `types` are in pasteboard order.
bool shouldSave(const std::vector<std::string>& types, std::optional<std::string_view> frontmost,
                std::optional<std::string_view> focusedRole);

/// "Screenshot 2024-03-05 at 07.08.09.png" for the wall-clock time of
/// `date` in the time zone `timeZone` (an ICU/Olson identifier such as
/// "Europe/Paris"; an unknown one counts as GMT), then "... 2.png",
/// "... 3.png" while taken.
std::string fileName(std::chrono::system_clock::time_point date, std::string_view timeZone,
                     const NameTaken& taken);

} // namespace FinderPaste

} // namespace dovrane
