#pragma once

// User defaults and CFPreferences over real files: one property list per
// domain in $HOME/Library/Preferences/<domain>.plist (the global domain in
// ".GlobalPreferences.plist"), in Apple's binary format, so that the
// programs, the `defaults` tool and a domain copied from a real Mac all meet
// in the same files.
//
// Each process keeps a copy of the domains it has read. A write changes the
// file at once: under a lock of the Preferences folder it reads the file
// afresh, applies the change, writes a temporary file and renames it over the
// old one, so that a crash never leaves half a file and writers in different
// processes never lose each other's keys. A process sees another's changes
// once it synchronises the domain (as the Parts do before every read of a
// shared domain).
//
// Thread-safe.

#include "mac/Observable.h"

#include <DovraneKit/PropertyList.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mac {

using dovrane::PlistMap;
using dovrane::PlistValue;

/// The global domain, as `defaults` and the settings name it; also what
/// `kCFPreferencesAnyApplication` stands for.
inline constexpr std::string_view globalDomain = "NSGlobalDomain";

namespace preferences {

/// The file of a domain, or none for a name that is no domain (empty, or
/// holding a "/", or "." or "..": domains never leave the folder).
std::optional<std::string> domainPath(std::string_view domain);

/// `CFPreferencesCopyAppValue`: the value in that very domain (no search of
/// the global domain).
std::optional<PlistValue> copyAppValue(std::string_view key, std::string_view domain);

/// `CFPreferencesGetAppBooleanValue`: the value when it is convertible to a
/// Boolean (a Boolean, a number, or "true"/"YES"/"false"/"NO" in any case),
/// none when missing or of another kind.
std::optional<bool> appBooleanValue(std::string_view key, std::string_view domain);

/// `CFPreferencesSetAppValue`: sets the key, or removes it for none.
/// Written to the file at once. Refused, with an error naming the file, when
/// the domain's file cannot be read in full (it is left as it is, a copy kept
/// beside it as "<file>.bad", and a log line says so), when the value holds
/// a string that is not UTF-8, or when the file cannot be written.
std::optional<std::string> setAppValue(std::string_view key, std::optional<PlistValue> value,
                                       std::string_view domain);

/// `CFPreferencesSetMultiple`: sets these keys and removes those (none
/// holds for a removal) in one write of the file, refused as `setAppValue`
/// is.
std::optional<std::string>
setMultiple(const std::vector<std::pair<std::string, std::optional<PlistValue>>>& changes,
            std::string_view domain);

/// `CFPreferencesAppSynchronize`: forgets this process's copy of the
/// domain, so the next read sees what other processes wrote. False when the
/// domain name is no domain.
bool appSynchronize(std::string_view domain);

/// Why the domain's file cannot be read in full ("<file>: it holds ..."),
/// none when it can or there is none. Such a domain reads as empty.
std::optional<std::string> domainProblem(std::string_view domain);

/// The whole domain as stored (empty when it has no file).
PlistMap copyDomain(std::string_view domain);

/// Removes the domain's file (`defaults delete <domain>`). False when there
/// was none.
bool removeDomain(std::string_view domain);

} // namespace preferences

/// `NSUserDefaults`: one domain, read with the global domain behind it.
class UserDefaults {
public:
    /// The program's own domain: the main bundle's identifier, else the
    /// program's name.
    static UserDefaults& standard();

    explicit UserDefaults(std::string domain);

    const std::string& domain() const { return domain_; }

    /// The value in this domain, else in the global domain.
    std::optional<PlistValue> object(std::string_view key) const;

    bool boolForKey(std::string_view key) const;            ///< false when missing
    std::int64_t integerForKey(std::string_view key) const; ///< 0 when missing
    double doubleForKey(std::string_view key) const;        ///< 0 when missing
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<PlistValue::Data> dataForKey(std::string_view key) const;
    std::optional<PlistValue::Array> arrayForKey(std::string_view key) const;
    std::optional<PlistValue::Dictionary> dictionaryForKey(std::string_view key) const;

    /// Every key of the global domain and this one, this one winning.
    PlistMap dictionaryRepresentation() const;

    void set(std::string_view key, PlistValue value);
    void removeObject(std::string_view key);

    /// Rereads the domain's file; see the file comment.
    bool synchronize();

    /// `NSUserDefaultsDidChangeNotification`: runs after every change made
    /// through any `UserDefaults` of this process, on the thread that made it.
    static Listeners<>& didChange();

private:
    std::string domain_;
};

} // namespace mac
