/*
 * Writes each log entry as one line to standard error and to a file named after the program under
 * the home directory. Both ways of logging put a prefix with time, process and thread before the
 * text and end in writeEntry, which opens and closes the file for each entry, so no descriptor is
 * shared between calls. Failed writes are dropped without a word to the caller.
 */
#include "mac/Log.h"

#include "mac/FileManager.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char* program_invocation_short_name;

namespace mac {
namespace {

// "2026-12-16 07:56:00.123+0000 Dovrane[812:813] "
std::string linePrefix() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32], zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);
    char prefix[160];
    // snprintf cuts a prefix that would not fit, so a long program name cannot run past the
    // buffer.
    std::snprintf(prefix, sizeof prefix, "%s.%03d%s %s[%d:%ld] ", date, static_cast<int>(millis),
                  zone, program_invocation_short_name, static_cast<int>(::getpid()),
                  static_cast<long>(::syscall(SYS_gettid)));
    return prefix;
}

// write may take part of the line, so `done` moves on by what was taken. An interrupted call is
// tried again; another error leaves the rest unwritten.
void writeLine(int fd, const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void writeEntry(std::string line) {
    line += '\n';
    writeLine(STDERR_FILENO, line);
    createDirectory(NSHomeDirectory() + "/Library/Logs");
    // O_APPEND puts each write at the file's end, so processes that share a name do not overwrite
    // each other's lines.
    const int fd = ::open(logFilePath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeLine(fd, line);
        ::close(fd);
    }
}

} // namespace

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem))
    , category_(std::move(category)) {}

void Logger::log(std::string_view message) const {
    writeEntry(linePrefix() + "[" + subsystem_ + ":" + category_ + "] " + std::string(message));
}

void NSLog(std::string_view message) {
    writeEntry(linePrefix() + std::string(message));
}

std::string logFilePath() {
    return NSHomeDirectory() + "/Library/Logs/" + program_invocation_short_name + ".log";
}

} // namespace mac
