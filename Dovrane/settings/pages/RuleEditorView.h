#pragma once

// The rule editor sheet: one of the user's keyboard rules, new or edited,
// as a working copy (`RuleDraft`): its name, the shortcut recorded from the
// keyboard, which other modifiers may be held, what it does (keys, an app,
// a shell command, a built-in or a window action) and in which apps. On
// "Save" the finished rule goes to the opener's closure, once; any other
// way of closing it saves nothing. The sheet never touches the settings.
//
// Main thread only.

#include "DovraneKit/RuleDraft.h"
#include "keyboard/views/KeyboardRules.h"
#include "settings/pages/PageServices.h"
#include "ui/Toolkit.h"

#include <functional>
#include <memory>
#include <string>

namespace dovrane::settings {

class Sheet;

/// "New rule" until there is a shortcut, else the shortcut, " → " and what
/// the draft's output does.
std::string defaultTitle(const RuleDraft& draft, bool pcStyle, const keyboard::AppNames& names);

/// What "Choose…" stores for the bundle at `path`: its identifier, else its
/// file name without the extension.
std::string
chosenApp(const std::string& path,
          const std::function<std::optional<std::string>(const std::string&)>& bundleID);

/// The sheet, 480 × 600 pt.
std::unique_ptr<Sheet> makeRuleEditor(ui::Toolkit& toolkit, Workspace& workspace,
                                      const RuleDraft& draft, bool pcStyle,
                                      std::function<void(const KeyRule&)> save);

} // namespace dovrane::settings
