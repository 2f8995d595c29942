#pragma once

// The main bundle's Info values. On a Mac they sit in the app bundle's
// Info.plist; here each program has an Info file beside its executable,
// "<executable>-Info.plist" (XML or binary), installed with the program.

#include <DovraneKit/PropertyList.h>
#include <optional>
#include <string>
#include <string_view>

namespace mac {

/// Immutable once read; thread-safe.
class Bundle {
public:
    /// The running program's bundle, read once. A program without an Info
    /// file has an empty Info dictionary (every lookup gives none).
    static const Bundle& main();

    /// The bundle of the program at `executablePath`.
    explicit Bundle(std::string executablePath);

    /// "CFBundleIdentifier".
    std::optional<std::string> bundleIdentifier() const;

    /// `object(forInfoDictionaryKey:)`: "ProductDisplayName",
    /// "CFBundleShortVersionString", "CFBundleVersion" and the like.
    const dovrane::PlistValue* object(std::string_view key) const;

    /// The value of `key` when it is a string.
    std::optional<std::string> string(std::string_view key) const;

    const dovrane::PlistMap& infoDictionary() const { return info_; }
    const std::string& executablePath() const { return executablePath_; }
    /// The bundle's folder. Programs here are not in bundles: the folder
    /// of the executable stands in for it.
    std::string bundlePath() const;

    /// Where the Info file of the program at `executablePath` lives.
    static std::string infoPath(std::string_view executablePath);

private:
    std::string executablePath_;
    dovrane::PlistMap info_;
};

} // namespace mac
