/*
 * Starts child processes, collects their output and end, and asks after or watches other
 * processes, real or simulated. ChildProcess::start spawns the child and hands it to a detached
 * thread running reap, which gathers the captured streams, takes the exit status and then wakes
 * waiters and calls the end handler. The caller's object and that thread share one Private, whose
 * mutex guards the flags and the result. Pids from sim::firstSimulatedPid upwards stand for
 * processes of the simulated world, which the kernel does not know.
 */
#include "mac/Process.h"

#include "mac/Workspace.h"
#include "sim/World.h"
#include "sim/client/Link.h"

#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace mac {

Environment currentEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        // The split is at the first equals sign, so "A=b=c" gives the name "A" and the value
        // "b=c". Entries without one are left out.
        std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string_view::npos) {
            environment.emplace(std::string(text.substr(0, equals)),
                                std::string(text.substr(equals + 1)));
        }
    }
    return environment;
}

// Returns 0 or an error number, where the system call returns -1 and sets errno. A simulated
// process can be asked whether it lives, with signal 0, but real signals to it are refused with
// EPERM.
int kill(pid_t pid, int signal) {
    if (pid >= sim::firstSimulatedPid) {
        if (signal != 0)
            return EPERM;
        const auto alive = sim::callOrNone("process.alive", sim::Json{{"pid", pid}});
        return alive && alive->is_boolean() && alive->get<bool>() ? 0 : ESRCH;
    }
    return ::kill(pid, signal) == 0 ? 0 : errno;
}

bool processExists(pid_t pid) {
    if (::kill(pid, 0) == 0)
        return true;
    if (pid < sim::firstSimulatedPid)
        return false;
    // A simulated pid is looked up among the running applications and counts as existing until
    // that application is marked terminated.
    const auto app = NSRunningApplication::withProcessIdentifier(pid);
    return app && !app->terminated;
}

// The returned handle is the watch: letting go of it cancels the wait and joins the thread. The
// queue is held by reference and must outlive the handle. A null result means that no watch was
// set up, for instance because the process had already gone.
std::shared_ptr<void> watchProcessExit(pid_t pid, Queue& queue, Block handler) {
    // The kernel's handle on the process: readable once it has ended, as
    // a kqueue's process filter fires on a Mac.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        return nullptr;
    struct Watch {
        int process;
        int cancel[2] = {-1, -1};
        std::thread waiter;
        // The byte wakes the waiter out of its poll. The join has to come before the closes, or
        // the thread could poll a descriptor number that already belongs to something else.
        ~Watch() {
            const char c = 1;
            [[maybe_unused]] const auto n = ::write(cancel[1], &c, 1);
            if (waiter.joinable())
                waiter.join();
            ::close(cancel[0]);
            ::close(cancel[1]);
            ::close(process);
        }
    };
    auto watch = std::make_shared<Watch>();
    watch->process = process;
    if (::pipe2(watch->cancel, O_CLOEXEC) != 0) {
        // The destructor still runs on this path to close `process`, and with -1 here its write
        // and closes for the pipe touch no real descriptor.
        watch->cancel[0] = watch->cancel[1] = -1;
        return nullptr;
    }
    // The thread takes plain descriptors and not the shared pointer. Holding `watch` would keep it
    // alive from within, and letting go of the handle would no longer cancel anything.
    watch->waiter =
        std::thread([process, cancel = watch->cancel[0], &queue, handler = std::move(handler)] {
            pollfd polled[2] = {{process, POLLIN, 0}, {cancel, POLLIN, 0}};
            while (::poll(polled, 2, -1) < 0 && errno == EINTR) {
            }
            // If the process ends while the watch is being cancelled, both entries are ready and
            // the cancel wins, so the handler is not queued.
            if (polled[0].revents && !polled[1].revents)
                queue.async(handler);
        });
    return watch;
}

std::string executablePath(const std::string& path) {
    // The macOS tools the programs run, and the stand-ins that play them.
    static const std::map<std::string, std::string, std::less<>> standIns = {
        {"/bin/launchctl", "launchctl"},     {"/usr/bin/defaults", "defaults"},
        {"/usr/bin/hidutil", "hidutil"},     {"/usr/bin/killall", "killall"},
        {"/usr/bin/osascript", "osascript"}, {"/usr/bin/pluginkit", "pluginkit"},
    };
    // The match is on the exact path: "/usr/bin/killall" becomes "killall" in the tools directory,
    // while a bare "killall" or an unlisted path comes back as it was.
    const auto found = standIns.find(path);
    return found == standIns.end() ? path : std::string(DOVRANE_TOOLS_DIR "/") + found->second;
}

// Used by the callers and the reaping thread at once. The pid and pidfd are set before that thread
// starts, and the thread closes the pidfd; what changes later is guarded by the mutex.
struct ChildProcess::Private {
    pid_t pid = 0;
    int pidfd = -1;

    mutable std::mutex mutex;
    std::condition_variable finishedChanged;
    bool reaped = false;   // waitpid has returned; the pid may be reused
    bool finished = false; // reaped and the captured streams read
    ProcessResult result;
};

ChildProcess::ChildProcess(std::unique_ptr<Private> d)
    : d(std::move(d)) {}

ChildProcess::~ChildProcess() = default;

pid_t ChildProcess::pid() const {
    return d->pid;
}

// Turns false once the child is reaped, which can be a moment before waitUntilExit returns, as the
// last output is still being collected then.
bool ChildProcess::isRunning() const {
    std::lock_guard lock(d->mutex);
    return !d->reaped;
}

void ChildProcess::terminate(int signal) {
    // Under the lock the child is at worst a zombie, so its pid cannot have
    // been handed to another process yet.
    std::lock_guard lock(d->mutex);
    if (!d->reaped) {
        ::kill(d->pid, signal);
    }
}

// The reference points into this object, so the caller must keep the ChildProcess while using it.
// The result is not written again after `finished` is set.
const ProcessResult& ChildProcess::waitUntilExit() {
    std::unique_lock lock(d->mutex);
    d->finishedChanged.wait(lock, [&] { return d->finished; });
    return d->result;
}

namespace {

// Owns both ends of the capture pipes, indexed by the child's descriptor number. An entry of -1 is
// not open here or has been handed on, so leaving start by an early return leaks nothing.
struct Pipes {
    int read[3] = {-1, -1, -1};
    int write[3] = {-1, -1, -1};

    ~Pipes() {
        for (int fd : read) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        closeWriteEnds();
    }
    void closeWriteEnds() {
        for (int& fd : write) {
            if (fd >= 0) {
                ::close(fd);
                // Marking the end as closed lets the destructor call this again without closing a
                // number that has been reused since.
                fd = -1;
            }
        }
    }
};

// Reads everything `fd` has now; false at the end of the stream.
bool readAvailable(int fd, std::string& into) {
    // `fd` must be non-blocking, which reap sees to. Otherwise the read after the last available
    // byte would wait, and the child's end would go unnoticed meanwhile.
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Nothing to read just now means that the stream is still open. A read of 0 or another
        // error counts as its end.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Reads the captured streams and waits for the child, on a thread of its own.
// A grandchild that inherited a pipe may keep it open long after the child
// ended: the child's end (seen through its pidfd) is what counts, so the
// child is reaped at once and whatever the pipes hold then is taken.
void reap(const std::shared_ptr<ChildProcess>& child, ChildProcess::Private& d, int outFd,
          int errFd, ChildProcess::EndHandler onEnd, Queue* endQueue) {
    std::string out, err;
    int fds[2] = {outFd, errFd};
    std::string* sinks[2] = {&out, &err};
    for (int fd : fds) {
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }
    int status = 0;
    bool exited = false;
    while (!exited) {
        // The entries in `polled` only serve to wake the thread. Each round then tries both
        // streams and the child, which is harmless since neither the reads nor waitpid block.
        pollfd polled[3];
        nfds_t count = 0;
        for (int fd : fds) {
            if (fd >= 0) {
                polled[count++] = {fd, POLLIN, 0};
            }
        }
        if (d.pidfd >= 0) {
            polled[count++] = {d.pidfd, POLLIN, 0};
        }
        // Without a pidfd (an old kernel) the child is looked at every 50 ms.
        const int timeout = d.pidfd >= 0 ? -1 : 50;
        if (::poll(polled, count, timeout) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i] >= 0 && !readAvailable(fds[i], *sinks[i])) {
                ::close(fds[i]);
                // A stream at its end stays ready, so leaving it in the set would make poll return
                // at once over and over until the child ended.
                fds[i] = -1;
            }
        }
        pid_t waited;
        do {
            waited = ::waitpid(d.pid, &status, WNOHANG);
        } while (waited < 0 && errno == EINTR);
        // ECHILD means that there is no child left to wait for. The status then keeps its initial
        // 0 and is reported as an exit with code 0.
        if (waited == d.pid || (waited < 0 && errno == ECHILD)) {
            exited = true;
        }
    }
    {
        std::lock_guard lock(d.mutex);
        // Marked before the remaining output is read, so that isRunning tells the truth and
        // terminate stops signalling the pid while that goes on.
        d.reaped = true;
    }
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) {
            readAvailable(fds[i], *sinks[i]);
            ::close(fds[i]);
        }
    }
    if (d.pidfd >= 0) {
        ::close(d.pidfd);
    }
    {
        std::lock_guard lock(d.mutex);
        if (WIFSIGNALED(status)) {
            d.result.reason = ProcessResult::Reason::uncaughtSignal;
            d.result.status = WTERMSIG(status);
        } else {
            d.result.reason = ProcessResult::Reason::exit;
            d.result.status = WEXITSTATUS(status);
        }
        d.result.standardOutput = std::move(out);
        d.result.standardError = std::move(err);
        d.finished = true;
    }
    d.finishedChanged.notify_all();
    if (onEnd) {
        if (endQueue) {
            // The block holds `child`, so the result is still there when the queue gets round to
            // it. waitUntilExit does not wait here, as `finished` is already set. Without a queue
            // the handler runs on the reaping thread.
            endQueue->async([child, onEnd = std::move(onEnd)] { onEnd(child->waitUntilExit()); });
        } else {
            onEnd(d.result);
        }
    }
}

} // namespace

// When the spawn fails, the process is null, the error holds the executable and the system's text,
// and `onEnd` is not called.
ChildProcess::Started ChildProcess::start(const LaunchSpec& details, EndHandler onEnd,
                                          Queue* endQueue) {
    const std::string path = executablePath(details.executable);

    std::vector<std::string> argvText;
    argvText.push_back(details.executable);
    argvText.insert(argvText.end(), details.arguments.begin(), details.arguments.end());
    std::vector<char*> argv;
    // Pointers are taken once the vector is complete. Growing it moves the strings, and a short
    // string keeps its characters inside itself, so earlier pointers would dangle.
    for (auto& a : argvText) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> envText;
    std::vector<char*> envp;
    char** environment = environ;
    // Without an environment in the details the child gets the parent's. An empty one is passed on
    // as empty.
    if (details.environment) {
        for (const auto& [name, value] : *details.environment) {
            envText.push_back(name + "=" + value);
        }
        for (auto& e : envText) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        environment = envp.data();
    }

    Pipes pipes;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const Stream* streams[3] = {&details.standardInput, &details.standardOutput,
                                &details.standardError};
    for (int fd = 0; fd < 3; ++fd) {
        const Stream& s = *streams[fd];
        if (std::holds_alternative<stream::NullDevice>(s)) {
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                             fd == 0 ? O_RDONLY : O_WRONLY, 0);
        } else if (const auto* file = std::get_if<stream::File>(&s)) {
            posix_spawn_file_actions_addopen(&actions, fd, file->path.c_str(),
                                             fd == 0 ? O_RDONLY : (O_WRONLY | O_CREAT), 0600);
        } else if (const auto* given = std::get_if<stream::Descriptor>(&s)) {
            posix_spawn_file_actions_adddup2(&actions, given->fd, fd);
        } else if (std::holds_alternative<stream::Capture>(s)) {
            assert(fd != 0 && "Standard input cannot be captured");
            int ends[2];
            // Both ends close on exec, so the child keeps just the copy that dup2 makes at its
            // descriptor 1 or 2, which does not inherit that flag.
            if (fd != 0 && ::pipe2(ends, O_CLOEXEC) == 0) {
                pipes.read[fd] = ends[0];
                pipes.write[fd] = ends[1];
                posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
            }
        }
    }

    // Whatever the parent opened without close-on-exec (a library's socket,
    // a file of another thread's making) stays the parent's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // A child starts afresh: default signal dispositions and nothing blocked,
    // whatever the parent ignores (the helper ignores SIGTERM) or masks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The two signal sets above take effect only through these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int failed =
        ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While the parent held a write end, the pipe would not reach its end of stream even after the
    // child had closed its own.
    pipes.closeWriteEnds();
    if (failed) {
        return {nullptr, std::string(details.executable) + ": " + std::strerror(failed)};
    }

    auto d = std::make_unique<Private>();
    d->pid = pid;
    d->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Taken before `d` is moved away; the object itself stays where it is. The thread's `child`
    // keeps it alive, even if the caller drops the process at once.
    Private& state = *d;
    auto child = std::make_shared<ChildProcess>(std::move(d));
    // The read ends now belong to the thread. The -1 left behind keeps `pipes` from closing them
    // when this function returns.
    const int outFd = std::exchange(pipes.read[1], -1);
    const int errFd = std::exchange(pipes.read[2], -1);
    std::thread([child, &state, outFd, errFd, onEnd = std::move(onEnd), endQueue]() mutable {
        reap(child, state, outFd, errFd, std::move(onEnd), endQueue);
    }).detach();
    return {child, {}};
}

// Blocks until the child has ended and its output is read. A failed launch shows up as launchError
// in an otherwise fresh result.
ProcessResult run(const LaunchSpec& details) {
    auto started = ChildProcess::start(details);
    if (!started.process) {
        ProcessResult result;
        result.launchError = started.error;
        return result;
    }
    return started.process->waitUntilExit();
}

} // namespace mac
