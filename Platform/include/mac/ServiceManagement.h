#pragma once

// Service Management: launchd agents that a bundle ships, by property-list
// name, with their status and registration.

#include <optional>
#include <string>

namespace mac {

class SMAppService {
public:
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

    /// A fresh service object for an agent property list
    /// ("uk.co.kestovan.dovrane.keys.plist").
    static SMAppService agent(std::string plistName);

    Status status() const;
    /// Synchronous; an error text on failure.
    std::optional<std::string> registerService() const;
    std::optional<std::string> unregister() const;
    static void openSystemSettingsLoginItems();

    const std::string& plistName() const { return plist_; }

private:
    explicit SMAppService(std::string plist)
        : plist_(std::move(plist)) {}
    std::string plist_;
};

} // namespace mac
