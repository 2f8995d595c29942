#pragma once

// The system log and the standard log function. Both write each line to
// standard error and append it to the program's log file,
// $HOME/Library/Logs/<program>.log, which takes the place of the unified log
// one would search on a Mac.
//
// Thread-safe: a line is written whole, with one write, so lines of threads
// and of processes sharing a file never interleave.

#include <string>
#include <string_view>

namespace mac {

/// A system logger of a subsystem and category (`Logger(subsystem:category:)`).
/// Messages are logged at the default level with public arguments; the
/// caller formats them.
class Logger {
public:
    Logger(std::string subsystem, std::string category);

    void log(std::string_view message) const;

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    std::string subsystem_;
    std::string category_;
};

/// The standard log function. By the programs' convention the message starts
/// with the program's name and a colon ("Dovrane: ...").
void NSLog(std::string_view message);

/// The program's log file.
std::string logFilePath();

} // namespace mac
