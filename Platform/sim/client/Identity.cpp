/*
 * Finds the user's full name and picture, asking the simulated world first; only the name falls
 * back to the system's account record.
 */
#include "mac/Identity.h"

#include "sim/client/Link.h"

#include <pwd.h>
#include <unistd.h>

namespace mac {

namespace {

std::optional<sim::Json> identity() {
    auto answer = sim::callOrNone("user.identity", sim::Json::object());
    if (!answer || !answer->is_object())
        return std::nullopt;
    return answer;
}

} // namespace

std::string NSFullUserName() {
    if (const auto user = identity())
        if (std::string name = user->value("fullName", ""); !name.empty())
            return name;
    if (const passwd* account = ::getpwuid(::getuid())) {
        // The account's comment field starts with the full name.
        std::string gecos = account->pw_gecos ? account->pw_gecos : "";
        // With no comma, find gives npos and substr keeps the whole field; "Full Name,Room 1"
        // becomes "Full Name". An empty result gives way to the login name.
        gecos = gecos.substr(0, gecos.find(','));
        return gecos.empty() ? account->pw_name : gecos;
    }
    return {};
}

std::optional<std::string> userPictureFile() {
    if (const auto user = identity())
        if (std::string picture = user->value("picture", ""); !picture.empty())
            return picture;
    return std::nullopt;
}

} // namespace mac
