// The helper as its program tests run it: the same program, except that
// its self-test waits for the copies it starts to end, however long a
// loaded machine takes to start a second sanitizer build, instead of
// stopping them after the shipped limit. The limit itself is the
// self-test's own unit test; no shipped program reads a test switch.

#include "CommandLine.h"
#include "Helper.h"
#include "SelfTest.h"

#include <QCoreApplication>
#include <iostream>
#include <limits>

int main(int argc, char* argv[]) {
    using namespace dovrane::keys;
    const std::vector<std::string> arguments(argv, argv + argc);
    const auto command = CommandLine::read(arguments);
    if (const auto* refused = std::get_if<CommandLine::Refusal>(&command)) {
        if (!refused->reason.empty())
            std::cerr << "DovraneKeys: " << refused->reason << "\n";
        std::cerr << usageText;
        return usageStatus;
    }
    QCoreApplication app(argc, argv);
    auto outside = Helper::Outside::system();
    outside.selfTest = [](double seconds) {
        auto selfTest = SelfTest::Outside::system();
        selfTest.copyTimeLimit = std::numeric_limits<double>::infinity();
        return SelfTest(std::move(selfTest)).run(seconds);
    };
    Helper helper(mac::systemScheduler(), std::move(outside));
    if (const auto status = helper.start(arguments))
        return *status;
    return QCoreApplication::exec();
}
