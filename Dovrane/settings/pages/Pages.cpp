/*
 * Turns a tab into a newly built page that the caller owns, since no parent widget is passed. A
 * null answer is a normal result that the caller must handle. The pages keep references to the
 * toolkit and the settings record, so both must outlive the page returned.
 */
#include "settings/pages/Pages.h"

#include "settings/pages/ExtrasPage.h"
#include "settings/pages/GeneralPage.h"
#include "settings/pages/KeyboardPage.h"
#include "settings/pages/MenuBarPage.h"
#include "settings/pages/QuitOnClosePage.h"
#include "settings/pages/SwitcherPage.h"
#include "settings/pages/TaskbarPage.h"
#include "settings/pages/WindowsPage.h"

namespace dovrane::settings {

std::unique_ptr<QWidget> makePage(SettingsTab tab, ui::Toolkit& toolkit,
                                  const PageServices& services) {
    switch (tab) {
    case SettingsTab::general:
        return std::make_unique<GeneralPage>(toolkit, services);
    case SettingsTab::taskbar:
        return std::make_unique<TaskbarPage>(toolkit, services);
    case SettingsTab::keyboard:
        // The keyboard services are an optional pointer that defaults to null, so this tab is
        // checked before its page is built.
        if (!services.keyboard)
            return nullptr;
        return std::make_unique<KeyboardPage>(toolkit, services);
    case SettingsTab::switcher:
        return std::make_unique<SwitcherPage>(toolkit, services);
    case SettingsTab::extras:
        return std::make_unique<ExtrasPage>(toolkit, services);
    case SettingsTab::windows:
        return std::make_unique<WindowsPage>(toolkit, services);
    case SettingsTab::quitOnClose:
        return std::make_unique<QuitOnClosePage>(toolkit, services);
    case SettingsTab::menuBar:
        return std::make_unique<MenuBarPage>(toolkit, services);
    default:
        return nullptr;
    }
}

} // namespace dovrane::settings
