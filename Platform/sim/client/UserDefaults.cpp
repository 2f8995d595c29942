#include "mac/UserDefaults.h"

#include "mac/Bundle.h"
#include "mac/FileManager.h"
#include "mac/Log.h"
#include "mac/PropertyListSerialization.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern char* program_invocation_short_name;

namespace mac {
namespace {

std::string preferencesFolder() {
    return NSHomeDirectory() + "/Library/Preferences";
}

std::optional<std::string> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // Read straight into a string of the file's size: a domain can hold
    // megabytes, which growing the string as it goes would copy again and
    // again. A file that grows meanwhile is read to its end all the same.
    struct stat info {};
    std::string bytes(
        ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0,
        '\0');
    std::size_t done = 0;
    char more[4096];
    for (;;) {
        const bool full = done == bytes.size();
        const ssize_t n = full ? ::read(fd, more, sizeof more)
                               : ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            if (full) {
                bytes.append(more, static_cast<std::size_t>(n));
            }
            done += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

// A domain as its file holds it. A file that cannot be read in full reads
// as the members that can be read, and says why the rest could not.
struct DomainFile {
    PlistMap values;
    std::string problem; ///< empty when the file was read in full or is absent
};

DomainFile readDomainFile(const std::string& path) {
    const auto bytes = readFile(path);
    if (!bytes || bytes->empty()) {
        return {}; // nothing to lose
    }
    std::string why;
    auto value = propertyListFromData(*bytes, &why);
    if (value && value->isDictionary()) {
        return {std::move(*value->asDictionary()), {}};
    }
    // One member a reader cannot take must not cost the others.
    auto readable = readableMembersOfPropertyList(*bytes);
    return {readable ? std::move(*readable) : PlistMap(),
            value ? "it holds no dictionary" : "it holds " + why};
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A writer that died between making its temporary file and renaming it left
// the file behind. Called under the folder lock, when no other writer is
// between those two steps, so every such file is a dead one's.
void removeDeadWritersFiles(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = path.substr(0, slash);
    const std::string prefix = path.substr(slash + 1) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// The whole new file goes to a temporary file beside the old one, reaches
// the disk, and only then takes the old one's name: a reader or a crash sees
// the old file or the new one, never a mixture.
bool writeDomainFile(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Excludes writers of every domain, in this process and others, for one
// read-change-write of a file.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::fsync(fd_); // the rename reaches the disk too
            ::close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// Which file a path held when it was read: every writer here replaces the
// file by renaming a new one over it, so a file that is still the same
// inode, size and times still holds what was read.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

std::int64_t nanoseconds(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim)};
}

/// A stamp that can tell two versions of a file apart: one changed in the
/// last second could be written again in place within the clock's
/// granularity without its times moving, so it proves nothing yet.
std::optional<FileStamp> settledStampOf(const std::string& path) {
    auto stamp = stampOf(path);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (stamp && nanoseconds(now) - std::max(stamp->modified, stamp->changed) < 1'000'000'000) {
        return std::nullopt;
    }
    return stamp;
}

// This process's copies of the domains it has read, by file path.
struct Store {
    struct Kept {
        PlistMap values;
        /// Why the file could be read only in part; empty when it was read
        /// whole or written here.
        std::string problem;
        /// The file they were read from or written to; none when they must
        /// be read again at the next synchronisation.
        std::optional<FileStamp> stamp;
        /// Read or written since the last synchronisation.
        bool current = true;
        /// Being written to the file by a thread of this process: they
        /// hold until it is done, whatever the file holds meanwhile.
        bool writing = false;

        /// Whether the file at `path` is still the one they came from.
        bool stillIn(const std::string& path) const { return stamp && stampOf(path) == stamp; }
    };
    std::mutex mutex;
    std::map<std::string, Kept, std::less<>> domains;

    /// The kept copy when the file still holds it: a synchronisation reads
    /// a big domain again only once another process has changed it.
    Kept* unchanged(const std::string& path) {
        const auto found = domains.find(path);
        if (found == domains.end()) {
            return nullptr;
        }
        if (!found->second.current && !found->second.writing && !found->second.stillIn(path)) {
            return nullptr;
        }
        return &found->second;
    }

    const PlistMap& domain(const std::string& path) {
        if (Kept* kept = unchanged(path)) {
            kept->current = true;
            return kept->values;
        }
        auto stamp = settledStampOf(path);
        DomainFile file = readDomainFile(path);
        return domains
            .insert_or_assign(path, Kept{std::move(file.values), std::move(file.problem), stamp})
            .first->second.values;
    }
};

Store& store() {
    static Store* const s = new Store; // never destroyed: used until the process ends
    return *s;
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

/// A boolean, integer or real as a truth value; the two readers of booleans
/// differ only in how they read a string.
std::optional<bool> numericTruth(const PlistValue& value) {
    if (const bool* b = value.asBool()) {
        return *b;
    }
    if (const std::int64_t* i = value.asInteger()) {
        return *i != 0;
    }
    if (const double* r = value.asReal()) {
        return *r != 0;
    }
    return std::nullopt;
}

} // namespace

namespace preferences {

std::optional<std::string> domainPath(std::string_view domain) {
    if (domain.empty() || domain == "." || domain == ".." ||
        domain.find('/') != std::string_view::npos || domain.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    if (domain == globalDomain || domain == ".GlobalPreferences") {
        return preferencesFolder() + "/.GlobalPreferences.plist";
    }
    return preferencesFolder() + "/" + std::string(domain) + ".plist";
}

std::optional<PlistValue> copyAppValue(std::string_view key, std::string_view domain) {
    const auto path = domainPath(domain);
    if (!path) {
        return std::nullopt;
    }
    auto& s = store();
    std::lock_guard lock(s.mutex);
    const PlistMap& values = s.domain(*path);
    const auto found = values.find(key);
    if (found == values.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<bool> appBooleanValue(std::string_view key, std::string_view domain) {
    const auto value = copyAppValue(key, domain);
    if (!value) {
        return std::nullopt;
    }
    if (const auto truth = numericTruth(*value)) {
        return *truth;
    }
    if (const std::string* s = value->asString()) {
        const std::string text = lowercased(*s);
        if (text == "true" || text == "yes") {
            return true;
        }
        if (text == "false" || text == "no") {
            return false;
        }
    }
    return std::nullopt;
}

std::optional<std::string> setAppValue(std::string_view key, std::optional<PlistValue> value,
                                       std::string_view domain) {
    return setMultiple({{std::string(key), std::move(value)}}, domain);
}

std::optional<std::string>
setMultiple(const std::vector<std::pair<std::string, std::optional<PlistValue>>>& changes,
            std::string_view domain) {
    const auto path = domainPath(domain);
    if (!path) {
        return "\"" + std::string(domain) + "\" is no domain name";
    }
    if (!createDirectory(preferencesFolder())) {
        return "cannot create " + preferencesFolder();
    }
    auto& s = store();
    // The folder lock first, the store's after: a domain of megabytes takes
    // a while to reach the disk, and meanwhile the other threads of this
    // process read every domain, this one included, from the store.
    FolderLock folder(preferencesFolder());
    std::unique_lock lock(s.mutex);
    removeDeadWritersFiles(*path);
    DomainFile file;
    // Another process may have written since this one read: the kept copy
    // serves only while the file is still the one it came from. It is
    // taken, not copied: every way out below keeps the changed values.
    if (const auto kept = s.domains.find(*path);
        kept != s.domains.end() && kept->second.stillIn(*path)) {
        file = {std::move(kept->second.values), kept->second.problem};
    } else {
        file = readDomainFile(*path);
    }
    for (const auto& [key, value] : changes) {
        if (value) {
            file.values.insert_or_assign(key, *value);
        } else if (const auto found = file.values.find(key); found != file.values.end()) {
            file.values.erase(found);
        }
    }
    // A write that is refused still holds for this process until it
    // synchronises, as a Mac's defaults do when they cannot save.
    const auto refused = [&](std::string error, std::string_view aside = {}) {
        Logger("com.apple.defaults", "preferences").log(error + std::string(aside));
        s.domains.insert_or_assign(*path, Store::Kept{std::move(file.values), {}, std::nullopt});
        return error;
    };
    if (!file.problem.empty()) {
        // The file as it was goes beside it for whoever mends it; then the
        // domain is written again from what could be read, so that this
        // and later writes hold. Without that copy nothing is replaced.
        const std::string backup = *path + ".bad";
        const auto bytes = readFile(*path);
        const bool kept = bytes && (readFile(backup) == bytes || writeDomainFile(backup, *bytes));
        if (!kept) {
            return refused("cannot write " + *path + ": " + file.problem,
                           "; the file is kept as it is");
        }
        Logger("com.apple.defaults", "preferences")
            .log(*path + ": " + file.problem + "; the file as it was is kept in " + backup +
                 ", and the domain is written again from what could be read");
    }
    std::string why;
    // The values go into the document and come back out: a domain can hold
    // megabytes, which a copy would take twice.
    PlistValue document(std::move(file.values));
    const auto bytes = dataFromPropertyList(document, PropertyListFormat::binary, &why);
    file.values = std::move(*document.asDictionary());
    if (!bytes) {
        return refused("cannot write " + *path + ": the domain would hold " + why);
    }
    // The new values hold for this process from now on; the file follows
    // without the store's lock. Only writers wait, on the folder lock.
    Store::Kept& kept =
        s.domains.insert_or_assign(*path, Store::Kept{std::move(file.values), {}, std::nullopt})
            .first->second;
    kept.writing = true;
    lock.unlock();
    const bool written = writeDomainFile(*path, *bytes);
    const int error = errno;
    lock.lock();
    // No other writer of this process ran meanwhile (the folder lock), and
    // a reader never replaces a copy being written: `kept` is still ours.
    kept.writing = false;
    if (!written) {
        const std::string message = "cannot write " + *path + ": " + std::strerror(error);
        Logger("com.apple.defaults", "preferences").log(message);
        return message;
    }
    // The new file is this process's own, renamed into place under the
    // folder lock: what it holds is known without waiting for it to settle.
    kept.stamp = stampOf(*path);
    return std::nullopt;
}

bool appSynchronize(std::string_view domain) {
    const auto path = domainPath(domain);
    if (!path) {
        return false;
    }
    auto& s = store();
    std::lock_guard lock(s.mutex);
    if (const auto found = s.domains.find(*path); found != s.domains.end()) {
        found->second.current = false;
    }
    return true;
}

std::optional<std::string> domainProblem(std::string_view domain) {
    const auto path = domainPath(domain);
    if (!path) {
        return std::nullopt;
    }
    std::string problem = readDomainFile(*path).problem;
    if (problem.empty()) {
        return std::nullopt;
    }
    return *path + ": " + problem;
}

PlistMap copyDomain(std::string_view domain) {
    const auto path = domainPath(domain);
    if (!path) {
        return {};
    }
    auto& s = store();
    std::lock_guard lock(s.mutex);
    return s.domain(*path);
}

bool removeDomain(std::string_view domain) {
    const auto path = domainPath(domain);
    if (!path) {
        return false;
    }
    auto& s = store();
    FolderLock folder(preferencesFolder()); // before the store's lock, as writers take them
    std::lock_guard lock(s.mutex);
    s.domains.erase(*path);
    return ::unlink(path->c_str()) == 0;
}

} // namespace preferences

// ---------------------------------------------------------------------------

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(
        Bundle::main().bundleIdentifier().value_or(program_invocation_short_name));
    return defaults;
}

UserDefaults::UserDefaults(std::string domain)
    : domain_(std::move(domain)) {}

std::optional<PlistValue> UserDefaults::object(std::string_view key) const {
    if (auto value = preferences::copyAppValue(key, domain_)) {
        return value;
    }
    return preferences::copyAppValue(key, globalDomain);
}

bool UserDefaults::boolForKey(std::string_view key) const {
    const auto value = object(key);
    if (!value) {
        return false;
    }
    if (const auto truth = numericTruth(*value)) {
        return *truth;
    }
    if (const std::string* s = value->asString()) {
        // As NSString's boolValue: "Y", "y", "T", "t" or a non-zero digit
        // first, after white space, signs and leading zeros.
        const auto start = s->find_first_not_of(" \t\n+-0");
        return start != std::string::npos &&
               std::string_view("YyTt123456789").find((*s)[start]) != std::string_view::npos;
    }
    return false;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    const auto value = object(key);
    if (!value) {
        return 0;
    }
    if (const std::int64_t* i = value->asInteger()) {
        return *i;
    }
    if (const double* r = value->asReal()) {
        return static_cast<std::int64_t>(*r);
    }
    if (const bool* b = value->asBool()) {
        return *b ? 1 : 0;
    }
    if (const std::string* s = value->asString()) {
        return std::strtoll(s->c_str(), nullptr, 10);
    }
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    const auto value = object(key);
    if (!value) {
        return 0;
    }
    if (const double* r = value->asReal()) {
        return *r;
    }
    if (const std::int64_t* i = value->asInteger()) {
        return static_cast<double>(*i);
    }
    if (const bool* b = value->asBool()) {
        return *b ? 1 : 0;
    }
    if (const std::string* s = value->asString()) {
        return std::strtod(s->c_str(), nullptr);
    }
    return 0;
}

namespace {

/// The value when it is of kind T, copied out of the value read.
template <class T, const T* (PlistValue::*as)() const>
std::optional<T> ofKind(const std::optional<PlistValue>& value) {
    if (const T* typed = value ? ((*value).*as)() : nullptr) {
        return *typed;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    return ofKind<std::string, &PlistValue::asString>(object(key));
}

std::optional<PlistValue::Data> UserDefaults::dataForKey(std::string_view key) const {
    return ofKind<PlistValue::Data, &PlistValue::asData>(object(key));
}

std::optional<PlistValue::Array> UserDefaults::arrayForKey(std::string_view key) const {
    return ofKind<PlistValue::Array, &PlistValue::asArray>(object(key));
}

std::optional<PlistValue::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    return ofKind<PlistValue::Dictionary, &PlistValue::asDictionary>(object(key));
}

PlistMap UserDefaults::dictionaryRepresentation() const {
    PlistMap merged = preferences::copyDomain(globalDomain);
    for (auto& [key, value] : preferences::copyDomain(domain_)) {
        merged.insert_or_assign(key, value);
    }
    return merged;
}

void UserDefaults::set(std::string_view key, PlistValue value) {
    preferences::setAppValue(key, std::move(value), domain_);
    didChange()();
}

void UserDefaults::removeObject(std::string_view key) {
    preferences::setAppValue(key, std::nullopt, domain_);
    didChange()();
}

bool UserDefaults::synchronize() {
    return preferences::appSynchronize(domain_);
}

Listeners<>& UserDefaults::didChange() {
    static Listeners<>* const listeners = new Listeners<>;
    return *listeners;
}

} // namespace mac
