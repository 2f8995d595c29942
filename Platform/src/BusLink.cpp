// Placeholder until the session-bus link lands: no simulated Mac is reachable.

#include "sim/Link.h"

#include <stdexcept>

namespace sim {

namespace {

class NoLink : public Link {
public:
    Json call(const std::string&, const Json&) override {
        throw std::runtime_error("no simulated Mac");
    }
    std::uint64_t createTap(const Json&, std::shared_ptr<TapHost>) override { return 0; }
    void dropTap(std::uint64_t) override {}
};

} // namespace

std::shared_ptr<Link> makeBusLink() { return std::make_shared<NoLink>(); }

} // namespace sim
