#pragma once

// The workspace as the settings pages' tests see it: installed apps by
// identifier, running apps, bundles at paths, and an open panel that
// answers what the test chose and records each request.

#include "settings/pages/PageServices.h"

#include <map>

namespace dovrane::settings::testing {

class FakeWorkspace final : public Workspace {
public:
    /// Identifier to bundle path.
    std::map<std::string, std::string> installed{
        {"com.apple.Safari", "/Applications/Safari.app"},
        {"com.apple.mail", "/Applications/Mail.app"},
        {"com.apple.TextEdit", "/Applications/TextEdit.app"},
    };
    /// Bundle path to identifier, beyond the installed ones.
    std::map<std::string, std::string> bundles;
    std::vector<RunningApp> running;
    /// What the open panel answers; none is Cancel.
    std::optional<std::vector<std::string>> chosen;
    std::vector<OpenPanelRequest> panels;

    std::vector<RunningApp> runningApps() const override { return running; }
    std::optional<std::string> appPath(const std::string& bundleID) const override {
        const auto it = installed.find(bundleID);
        return it == installed.end() ? std::nullopt : std::optional(it->second);
    }
    std::string displayName(const std::string& path) const override {
        const std::string name = path.substr(path.rfind('/') + 1);
        return name;
    }
    taskbar::AppIcon icon(const std::string& path) const override {
        return {std::nullopt, displayName(path), path};
    }
    std::optional<std::string> bundleIdentifier(const std::string& path) const override {
        for (const auto& [id, at] : installed)
            if (at == path)
                return id;
        const auto it = bundles.find(path);
        return it == bundles.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::vector<std::string>> openPanel(const OpenPanelRequest& request) override {
        panels.push_back(request);
        return chosen;
    }
};

} // namespace dovrane::settings::testing
