/*
 * Runs a program without waiting for it and answers the caller once through the main queue: no
 * value when it exits with 0 or is still going at the mark, otherwise a sentence to show. The
 * child's standard error goes to a new temporary file; when the child ends, the file's head is
 * read, the file is deleted and commandFailure picks the sentence. A launch that fails is answered
 * the same way, with launchFailure's text.
 */
#include "desktop/RunCommand.h"

#include "DovraneKit/Product.h"
#include "DovraneKit/Text.h"
#include "mac/Process.h"

#include <QRegularExpression>
#include <QString>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace dovrane::start {

namespace {

/// The report, handed on once: the first of the launch failure, the end and
/// the mark wins, whichever thread settles it.
class ReportOnce {
public:
    explicit ReportOnce(RunReport report)
        : report_(std::move(report)) {}
    void operator()(const std::optional<std::string>& value) {
        {
            const std::lock_guard lock(mutex_);
            if (reported_)
                return;
            reported_ = true;
        }
        // Called after the lock is released, so a report that comes back into this object finds
        // reported_ set and returns instead of deadlocking.
        report_(value);
    }

private:
    std::mutex mutex_;
    bool reported_ = false;
    RunReport report_;
};

std::string launchFailure(const std::string& name) {
    return Product::name() + " couldn’t run ‘" + name + "’.";
}

/// At most the first 4096 bytes.
std::string readHead(const std::string& path) {
    std::string data;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return data;
    data.resize(4096);
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both stop here, and the bytes read so far are kept.
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    data.resize(got);
    return data;
}

} // namespace

std::string runTemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    // "/tmp//" becomes "/tmp", while a lone "/" stays as it is.
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    return folder;
}

std::string commandFailure(const std::string& name, int status, const std::string& standardError) {
    static const QRegularExpression breaks(
        QStringLiteral("[\\n\\r\\x{0B}\\f\\x{85}\\x{2028}\\x{2029}]"));
    // With status 2, "\nbad flag\nusage" gives "bad flag". Empty text, or a first line of only
    // spaces and tabs, gives the sentence with code 2 instead.
    const QStringList lines = QString::fromUtf8(standardError).split(breaks, Qt::SkipEmptyParts);
    if (!lines.isEmpty()) {
        const std::string first = lines.front().toStdString();
        if (const std::string_view line = text::trimmedSpacesAndTabs(first); !line.empty())
            return std::string(line);
    }
    return "‘" + name + "’ stopped with code " + std::to_string(status) + ".";
}

void runCommand(Scheduler& scheduler, const std::string& path,
                const std::vector<std::string>& arguments, RunReport report) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
    // name.
    const std::string name = path.substr(path.rfind('/') + 1);
    auto once = std::make_shared<ReportOnce>(std::move(report));
    // The end handler keeps this reference, so the queue has to outlive the child.
    dovrane::Queue& mainQueue = scheduler.mainQueue();

    // Made here, new: a file or link someone left under the name is never
    // written through.
    const std::string errorFile =
        runTemporaryFolder() + "/dovrane-run-" + text::uuidString() + ".txt";
    const int fd =
        ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        mainQueue.async([once, name] { (*once)(launchFailure(name)); });
        return;
    }

    mac::LaunchSpec launch(path, arguments);
    launch.standardInput = mac::stream::NullDevice{};
    launch.standardOutput = mac::stream::NullDevice{};
    // A file, unlike a pipe nobody drains, can't fill up and stall a child that writes a lot.
    launch.standardError = mac::stream::Descriptor{fd};
    // On the reaping thread: only the file is touched there.
    auto ended = [once, errorFile, name, &mainQueue](const mac::ProcessResult& result) {
        const std::string head = readHead(errorFile);
        ::unlink(errorFile.c_str());
        mainQueue.async([once, name, status = result.status, head] {
            (*once)(status == 0 ? std::nullopt : std::optional(commandFailure(name, status, head)));
        });
    };
    const mac::ChildProcess::Started started = mac::ChildProcess::start(launch, std::move(ended));
    ::close(fd);
    if (!started.process) {
        ::unlink(errorFile.c_str());
        mainQueue.async([once, name] { (*once)(launchFailure(name)); });
        return;
    }
    // A child that fails after the mark has already been reported as fine; its end still deletes
    // the file, but its sentence is dropped.
    mainQueue.asyncAfter(runReportMark, [once] { (*once)(std::nullopt); });
}

} // namespace dovrane::start
