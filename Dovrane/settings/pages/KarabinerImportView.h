#pragma once

// The Karabiner import sheet: reads Karabiner-Elements' settings file, lets
// the person pick one of its profiles (the one marked selected to start
// with), previews what the import would change, and on "Import" replaces
// the keyboard settings with the previewed record. Nothing is written
// before "Import"; the preview is made against the settings as they were
// when it was made, and "Import" writes exactly it.
//
// Main thread only.

#include "DovraneKit/KarabinerMerge.h"
#include "prefs/PrefsAccess.h"
#include "settings/pages/KeyboardServices.h"
#include "settings/pages/PageServices.h"
#include "ui/Toolkit.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::settings {

class Sheet;

/// The file named as the person knows it.
inline constexpr const char* karabinerSettingsShown = "~/.config/karabiner/karabiner.json";

/// What converting and merging one profile came to.
struct KarabinerPreview {
    /// The importer's error text; none on success.
    std::optional<std::string> error;
    KeyboardPrefs merged;
    KarabinerImport::Summary summary;
    friend bool operator==(const KarabinerPreview&, const KarabinerPreview&) = default;
};

/// The profile to start with: the first marked "selected": true with a
/// string name, else the first profile, else "".
std::string startingProfile(const std::optional<std::string>& data,
                            const std::vector<std::string>& profiles);

/// The sheet's state, apart from its views.
struct KarabinerImportState {
    std::optional<std::string> data;
    std::vector<std::string> profiles;
    std::string profile;
    std::optional<KarabinerPreview> preview;

    /// Reads the file's bytes (none when it could not be read), chooses the
    /// starting profile and previews it against `current`.
    void load(std::optional<std::string> bytes, const KeyboardPrefs& current,
              const KarabinerImport::AppBundles& apps);
    /// Another profile: previewed at once.
    void choose(const std::string& name, const KeyboardPrefs& current,
                const KarabinerImport::AppBundles& apps);
    /// A successful preview that changes the keyboard settings.
    bool canImport(const KeyboardPrefs& current) const;
    /// Writes the preview's record into the settings, when it may.
    void importInto(prefs::PrefsAccess& prefs) const;
};

KarabinerPreview makeKarabinerPreview(const std::optional<std::string>& data,
                                      const std::string& profile, const KeyboardPrefs& current,
                                      const KarabinerImport::AppBundles& apps);

/// The sheet, 520 × 480 pt.
std::unique_ptr<Sheet> makeKarabinerImport(ui::Toolkit& toolkit, prefs::PrefsAccess& prefs,
                                           const KeyboardServices& services,
                                           const Workspace& workspace);

} // namespace dovrane::settings
