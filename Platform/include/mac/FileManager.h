#pragma once

// The user's home folder, folder creation, listing and reading, and the
// existence test, as Foundation's file manager answers them. Any thread.

#include <optional>
#include <string>
#include <vector>

namespace mac {

/// $HOME when set, else the account's home folder from the user database.
std::string NSHomeDirectory();

/// Creates `path` and every missing folder above it (mode 0700); true when
/// the folder exists afterwards.
bool createDirectory(const std::string& path);

/// Whether something exists at `path`. On the simulated Mac the installed
/// apps' bundles ("/Applications/TextEdit.app") exist too, beside every
/// real file.
bool fileExistsAtPath(const std::string& path);

/// Whether a folder exists at `path`. On the simulated Mac an installed
/// app's bundle is a folder, and so is every folder above it.
bool directoryExistsAtPath(const std::string& path);

/// `FileManager.displayName(atPath:)`: the name Finder shows for the item,
/// an app's own name for its bundle, with the extension only when Finder
/// shows all extensions (`AppleShowAllExtensions` of the global domain).
std::string displayNameAtPath(const std::string& path);

/// One entry of a folder listing with its content modification date.
struct DirectoryEntry {
    std::string name;
    /// Seconds since 1970; none when it cannot be read.
    std::optional<double> contentModificationDate;
};

/// `contentsOfDirectory(at:includingPropertiesForKeys:)` with the content
/// modification date: the folder's entries (no hidden-file filtering, in no
/// particular order); none when the folder cannot be listed. On the simulated
/// Mac the folders that hold installed apps list them (their bundles, and
/// the folders on the way to them) beside the real entries.
std::optional<std::vector<DirectoryEntry>> contentsOfDirectory(const std::string& path);

/// The whole file; none when it cannot be read.
std::optional<std::string> contentsAtPath(const std::string& path);

/// "Library/Logs/DiagnosticReports" in the home folder: where the system
/// writes the crash reports of the user's programs.
std::string diagnosticReportsDirectory();

} // namespace mac
