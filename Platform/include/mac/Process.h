#pragma once

// Child processes, started by path and argument vector, never through a
// shell, and always reaped. A child gets its three standard streams and no
// other descriptor of the parent.
//
// The macOS tools the programs run keep their paths as the programs give
// them: "/usr/bin/hidutil", "/usr/bin/defaults", "/bin/launchctl",
// "/usr/bin/killall", "/usr/bin/osascript" and "/usr/bin/pluginkit" start the
// project's stand-in executables instead (the child still sees the macOS path
// as its argv[0]); every other path, "/bin/zsh" included, is run as it is.

#include "mac/Dispatch.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace mac {

/// Where a child's standard stream goes.
namespace stream {
struct Inherit {};    ///< the parent's own stream
struct NullDevice {}; ///< /dev/null
struct Capture {};    ///< a pipe, read to the end into the result (output streams only)
struct File {         ///< a file opened for writing (created 0600 when missing, not truncated)
    std::string path;
};
/// A descriptor the caller opened: the child gets its own copy in the
/// stream's place; the caller's stays the caller's to close.
struct Descriptor {
    int fd = -1;
};
} // namespace stream
using Stream = std::variant<stream::Inherit, stream::NullDevice, stream::Capture, stream::File,
                            stream::Descriptor>;

using Environment = std::map<std::string, std::string>;

/// The calling process's environment.
Environment currentEnvironment();

/// Whether the process `pid` runs (the `kill(pid, 0)` probe of a Mac). The
/// simulated Mac's own apps are no processes of this machine (their ids lie
/// above any real one): they run while its workspace lists them. A real
/// process that fails the probe is gone, even while the workspace has yet to
/// hear of it.
bool processExists(pid_t pid);

struct LaunchSpec {
    LaunchSpec(std::string executable, std::vector<std::string> arguments = {})
        : executable(std::move(executable))
        , arguments(std::move(arguments)) {}

    std::string executable;                 ///< absolute path, as the caller names the tool
    std::vector<std::string> arguments;     ///< after argv[0], passed exactly
    std::optional<Environment> environment; ///< none: the parent's
    Stream standardInput = stream::Inherit{};
    Stream standardOutput = stream::Inherit{};
    Stream standardError = stream::Inherit{};
};

struct ProcessResult {
    enum class Reason { exit, uncaughtSignal };

    /// Set when the child could not be started; nothing else is set then.
    std::optional<std::string> launchError;
    Reason reason = Reason::exit;
    /// The exit status, or the number of the signal that ended the child.
    int status = 0;
    std::string standardOutput; ///< when captured
    std::string standardError;  ///< when captured

    bool launched() const { return !launchError; }
    /// Started, ran and exited with status 0.
    bool succeeded() const { return launched() && reason == Reason::exit && status == 0; }
};

/// A running (or ended) child. Shared by its owner and the thread that reaps
/// it; the child is reaped when it ends whether or not anyone keeps this.
/// Thread-safe.
class ChildProcess {
public:
    using EndHandler = std::function<void(const ProcessResult&)>;

    /// Starts the child. When it cannot start, `process` is empty and `error`
    /// says why. When it ends, `onEnd` runs with the result: on `endQueue`,
    /// or on the reaping thread when no queue is given.
    struct Started {
        std::shared_ptr<ChildProcess> process;
        std::string error;
    };
    static Started start(const LaunchSpec& details, EndHandler onEnd = {},
                         Queue* endQueue = nullptr);

    pid_t pid() const;
    bool isRunning() const;

    /// Sends SIGTERM (or `signal`) while the child runs.
    void terminate(int signal = 15);

    /// Blocks until the child has ended and been reaped, and its captured
    /// streams read to the end.
    const ProcessResult& waitUntilExit();

    struct Private;
    explicit ChildProcess(std::unique_ptr<Private> d);
    ~ChildProcess();

private:
    std::unique_ptr<Private> d;
};

/// Starts the child, waits for it and returns its result (with the launch
/// error when it could not start).
ProcessResult run(const LaunchSpec& details);

/// kill(2) without the errno: 0 when the signal could be sent, else the
/// error number (ESRCH: no such process; EPERM: not allowed to signal it).
/// A simulated app's process answers signal 0 only.
int kill(pid_t pid, int signal);

/// Runs `handler` on `queue` once the process `pid` (any process of this
/// user, not only a child) has ended, as a dispatch source of the process's
/// exit does. Releasing the answer cancels the watch; a handler already
/// handed to the queue still runs. None when there is no such process.
std::shared_ptr<void> watchProcessExit(pid_t pid, Queue& queue, Block handler);

/// The file actually executed for `path`: the stand-in of a mapped macOS
/// tool, else `path` itself.
std::string executablePath(const std::string& path);

} // namespace mac
