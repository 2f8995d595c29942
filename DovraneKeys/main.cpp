// DovraneKeys, the keyboard helper: a launchd agent with no window that
// holds the system-wide keyboard taps (see Helper.h for its life).

#include "Helper.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const std::vector<std::string> arguments(argv, argv + argc);
    dovrane::keys::Helper helper(mac::systemScheduler(), dovrane::keys::Helper::Outside::system());
    if (const auto status = helper.start(arguments))
        return *status;
    return QCoreApplication::exec();
}
