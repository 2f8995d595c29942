/*
 * Adds or removes a desktop by driving Mission Control through the Dock's accessibility elements.
 * run opens it, searchBar waits for the Spaces bar, then add or remove performs its action, waits
 * for the number of thumbnails to change and presses the thumbnail to land on; finish takes the
 * outcome. The steps are chained callbacks, so busy_ spans the whole chain and admits one request
 * at a time. remove also reads the managed spaces to learn which thumbnail is the current desktop.
 */
#include "taskbar/Desktops.h"

#include <algorithm>

namespace dovrane::taskbar {

namespace {

std::optional<std::int64_t> spaceInteger(const PlistMap& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    if (const auto* i = it->second.asInteger())
        return *i;
    return std::nullopt;
}

} // namespace

Desktops::Desktops(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside))
    , self_(std::make_shared<Desktops*>(this)) {}

Desktops::~Desktops() = default;

void Desktops::run(Action action) {
    // A request made during a running one is dropped, not queued.
    if (busy_)
        return;
    const auto dock = outside_.dock();
    if (!dock)
        return;
    // Set only once the Dock is found. Each end of the chain has to clear it, or no later request
    // would start.
    busy_ = true;
    outside_.openMissionControl();
    searchBar(*dock, action);
}

// The queue holds only a weak pointer to self_, which dies with this object. The blocks capture a
// raw this, so delayed work has to go through here to be dropped after destruction.
void Desktops::later(double seconds, std::function<void()> block) {
    scheduler_.mainQueue().asyncAfter(seconds, [weak = std::weak_ptr(self_), block] {
        if (weak.lock())
            block();
    });
}

// Checks at once, then again after each wait. The wait that follows attempt number tries ends in
// then(false) without another check. then runs once at most, and possibly before this call
// returns.
void Desktops::pollUntil(std::function<bool()> ready, std::function<void(bool)> then, int attempt) {
    if (ready()) {
        then(true);
        return;
    }
    later(poll, [this, ready, then, attempt] {
        if (attempt == tries)
            then(false);
        else
            pollUntil(ready, then, attempt + 1);
    });
}

void Desktops::searchBar(Element dock, Action action) {
    // The two callbacks are separate functions, so the bar found by the successful check reaches
    // the second one through shared storage.
    auto bar = std::make_shared<std::optional<Element>>();
    pollUntil([this, dock, bar] { return (*bar = findSpacesBar(dock)).has_value(); },
              [this, action, bar](bool found) {
                  if (!found) {
                      // Mission Control is left open.
                      outside_.log("Dovrane: no Spaces bar in Mission Control");
                      // finish isn't called on this path, as it would call openMissionControl
                      // again, so the flag is cleared here.
                      busy_ = false;
                      return;
                  }
                  later(settle, [this, action, bar = **bar] {
                      const Done done = [this](bool ok) { finish(ok); };
                      if (action == Action::add)
                          add(bar, done);
                      else
                          remove(bar, done);
                  });
              });
}

void Desktops::finish(bool ok) {
    if (!ok) {
        outside_.log("Dovrane: desktop action didn't apply");
        // Opened again, Mission Control closes.
        outside_.openMissionControl();
    }
    busy_ = false;
}

void Desktops::add(Element bar, Done done) {
    // Counted before the press, since the poll knows the new desktop only by a larger count.
    const std::size_t before = desktopButtons(bar).size();
    const auto button = childWith(bar, "mc.spaces.add");
    if (!button) {
        done(false);
        return;
    }
    outside_.perform(*button, "AXPress");
    auto list = std::make_shared<std::vector<Element>>();
    pollUntil([this, bar, before, list] { return (*list = desktopButtons(bar)).size() > before; },
              [this, list, done](bool grew) {
                  if (!grew) {
                      done(false);
                      return;
                  }
                  // The new desktop is taken to be the last thumbnail. The list can't be empty
                  // here, because its size exceeded before.
                  later(settle, [this, added = list->back(), done] {
                      outside_.perform(added, "AXPress");
                      done(true);
                  });
              });
}

void Desktops::remove(Element bar, Done done) {
    const std::vector<Element> list = desktopButtons(bar);
    const std::size_t before = list.size();
    // The last desktop is never closed.
    const auto index = currentIndex();
    // An index past the list means the spaces data and the thumbnails disagree, and using it would
    // read out of bounds.
    if (before <= 1 || !index || *index >= before) {
        done(false);
        return;
    }
    outside_.perform(list[*index], "AXRemoveDesktop");
    auto after = std::make_shared<std::vector<Element>>();
    pollUntil([this, bar, before, after] { return (*after = desktopButtons(bar)).size() < before; },
              [this, after, done, i = *index](bool shrank) {
                  if (!shrank) {
                      done(false);
                      return;
                  }
                  later(settle, [this, after, done, i] {
                      // The desktop left of the closed one, or the new first
                      // one. More than one thumbnail may have gone: with no
                      // such thumbnail nothing is pressed and the request
                      // fails.
                      const std::size_t target = std::max<std::size_t>(i, 1) - 1;
                      // Closing index 2 of 4 gives target 1, and closing index 0 gives target 0. A
                      // thumbnail list that vanished counts as shrunk to size 0 and is caught here
                      // too.
                      if (target >= after->size()) {
                          done(false);
                          return;
                      }
                      outside_.perform((*after)[target], "AXPress");
                      done(true);
                  });
              });
}

std::optional<Desktops::Element> Desktops::childWith(const Element& parent,
                                                     const std::string& id) const {
    for (const Element& child : outside_.children(parent))
        if (outside_.identifier(child) == id)
            return child;
    return std::nullopt;
}

std::optional<Desktops::Element> Desktops::findSpacesBar(const Element& dock) const {
    const auto mc = childWith(dock, "mc");
    if (!mc)
        return std::nullopt;
    std::vector<Element> displays;
    for (const Element& child : outside_.children(*mc))
        if (outside_.identifier(child) == "mc.display")
            displays.push_back(child);
    if (displays.empty())
        return std::nullopt;
    const auto screens = outside_.screens();
    const double top = screens.empty() ? 0 : screens.front().frame.maxY();
    const Point mouse = outside_.pointer();
    // Element frames are measured down from the top of the first screen, the pointer up from the
    // bottom: with top at 900, a pointer y of 850 becomes 50.
    const Point p{mouse.x, top - mouse.y};
    // Stays the first display when no readable frame contains the pointer.
    Element display = displays.front();
    for (const Element& d : displays)
        if (const auto frame = outside_.frame(d); frame && frame->contains(p)) {
            display = d;
            break;
        }
    return childWith(display, "mc.spaces");
}

// A missing list looks the same as an empty one, so callers see a count of 0.
std::vector<Desktops::Element> Desktops::desktopButtons(const Element& bar) const {
    const auto list = childWith(bar, "mc.spaces.list");
    return list ? outside_.children(*list) : std::vector<Element>{};
}

Desktops::Spaces Desktops::currentSpace() const {
    const std::vector<PlistMap> displays = outside_.managedSpaces();
    if (displays.empty())
        return {};
    std::optional<std::string> uuid;
    // Used unflipped here, unlike in findSpacesBar, because it is tested against screen frames and
    // not element frames.
    const Point mouse = outside_.pointer();
    for (const Screen& screen : outside_.screens())
        if (screen.frame.contains(mouse)) {
            if (screen.number)
                uuid = outside_.displayUUID(*screen.number);
            break;
        }
    const PlistMap* display = &displays.front();
    for (const PlistMap& d : displays) {
        const auto it = d.find("Display Identifier");
        const std::string* id = it == d.end() ? nullptr : it->second.asString();
        // Both sides are optional: when the pointer's screen gave no UUID, an entry without an
        // identifier matches. With no match at all the first entry stays.
        if ((id ? std::optional(*id) : std::nullopt) == uuid) {
            display = &d;
            break;
        }
    }
    Spaces result;
    if (const auto it = display->find("Spaces"); it != display->end())
        if (const auto* spaces = it->second.asArray())
            for (const PlistValue& space : *spaces) {
                const auto* s = space.asDictionary();
                if (!s)
                    continue;
                const auto id = spaceInteger(*s, "ManagedSpaceID");
                if (!id)
                    continue;
                // ids and types are filled together, so an id found in types is in ids as well;
                // currentIndex relies on this. A space without a type counts as type 0.
                result.ids.push_back(*id);
                result.types.emplace(*id, spaceInteger(*s, "type").value_or(0));
            }
    if (const auto it = display->find("Current Space"); it != display->end())
        if (const auto* current = it->second.asDictionary())
            result.current = spaceInteger(*current, "ManagedSpaceID");
    return result;
}

std::optional<std::size_t> Desktops::currentIndex() const {
    const Spaces spaces = currentSpace();
    if (!spaces.current)
        return std::nullopt;
    const auto type = spaces.types.find(*spaces.current);
    // Only a current space of type 0 gets an index; with another type, or one not listed, remove
    // gives up.
    if (type == spaces.types.end() || type->second != 0)
        return std::nullopt;
    // The position counts the display's spaces of every type, in list order: ids 5, 9, 12 with 9
    // current give 1. The search can't miss, as the id was just found in types.
    const auto at = std::ranges::find(spaces.ids, *spaces.current);
    return static_cast<std::size_t>(at - spaces.ids.begin());
}

} // namespace dovrane::taskbar
