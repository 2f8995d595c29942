/*
 * Reads an executable's property list from a file beside it and answers lookups from the parsed
 * dictionary. The constructor does the reading once; a file that is absent or holds no dictionary
 * leaves the dictionary empty, so lookups then find nothing.
 */
#include "mac/Bundle.h"

#include "mac/PropertyListSerialization.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace mac {
namespace {

std::string runningExecutable() {
    char path[4096];
    // readlink writes no terminator, so the string is built from the returned length; a failure
    // gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

const Bundle& Bundle::main() {
    // Never destroyed: read by whatever still runs as the process exits.
    static const Bundle* const bundle = new Bundle(runningExecutable());
    return *bundle;
}

Bundle::Bundle(std::string executablePath)
    : executablePath_(std::move(executablePath)) {
    std::ifstream file(infoPath(executablePath_), std::ios::binary);
    if (!file) {
        return;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    if (auto info = propertyListFromData(bytes); info && info->isDictionary()) {
        info_ = *info->asDictionary();
    }
}

// The suffix goes on the whole path: "/opt/tool" gives "/opt/tool-Info.plist".
std::string Bundle::infoPath(std::string_view executablePath) {
    return std::string(executablePath) + "-Info.plist";
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    return string("CFBundleIdentifier");
}

// The pointer refers into info_, so it must not outlive the bundle.
const dovrane::PlistValue* Bundle::object(std::string_view key) const {
    const auto found = info_.find(key);
    return found == info_.end() ? nullptr : &found->second;
}

std::optional<std::string> Bundle::string(std::string_view key) const {
    const auto* value = object(key);
    if (value && value->isString()) {
        return *value->asString();
    }
    return std::nullopt;
}

std::string Bundle::bundlePath() const {
    return std::filesystem::path(executablePath_).parent_path().string();
}

} // namespace mac
