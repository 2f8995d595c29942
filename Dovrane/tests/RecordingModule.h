#pragma once

// A module that only writes down when the app starts and stops it.

#include "app/ModuleController.h"

#include <string>
#include <vector>

namespace dovrane::app {

class RecordingModule final : public ModuleController {
public:
    RecordingModule(std::string name, std::vector<std::string>& events)
        : name_(std::move(name))
        , events_(events) {}
    void start() override { events_.push_back("start " + name_); }
    void stop() override { events_.push_back("stop " + name_); }

private:
    std::string name_;
    std::vector<std::string>& events_;
};

} // namespace dovrane::app
