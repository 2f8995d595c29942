// DovraneKeys, the keyboard helper: a launchd agent with no window that
// holds the system-wide keyboard taps (see Helper.h for its life).

#include "CommandLine.h"
#include "Helper.h"
#include "mac/Bundle.h"

#include <QCoreApplication>
#include <iostream>

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv, argv + argc);
    if (arguments.size() == 2 && arguments[1] == "--version") {
        std::cout << "DovraneKeys "
                  << mac::Bundle::main().string("CFBundleShortVersionString").value_or("?") << "\n";
        return 0;
    }
    const auto command = dovrane::keys::CommandLine::read(arguments);
    if (const auto* refused = std::get_if<dovrane::keys::CommandLine::Refusal>(&command)) {
        // Asked for, the usage is the answer.
        if (refused->reason.empty()) {
            std::cout << dovrane::keys::usageText;
            return 0;
        }
        std::cerr << "DovraneKeys: " << refused->reason << "\n" << dovrane::keys::usageText;
        return dovrane::keys::usageStatus;
    }
    QCoreApplication app(argc, argv);
    dovrane::keys::Helper helper(mac::systemScheduler(), dovrane::keys::Helper::Outside::system());
    if (const auto status = helper.start(arguments))
        return *status;
    return QCoreApplication::exec();
}
