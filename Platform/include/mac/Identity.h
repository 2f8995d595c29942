#pragma once

// Who is logged in, as the Start menu shows them: Foundation's
// `NSFullUserName` and the Collaboration framework's identity picture.

#include <optional>
#include <string>

namespace mac {

/// The login user's full name; their account name when they gave none.
std::string NSFullUserName();
/// The file of the login user's picture; none when they have none.
std::optional<std::string> userPictureFile();

} // namespace mac
