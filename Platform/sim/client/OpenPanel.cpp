/*
 * Shows an open panel in the simulated world and holds the caller until it is answered. The first
 * request yields an id, and a timer then asks for that id's answer every 50 ms inside a nested
 * event loop. A panel that cannot be shown and an answer without paths both give nullopt.
 */
#include "mac/OpenPanel.h"

#include "sim/client/Link.h"

#include <QEventLoop>
#include <QTimer>

namespace mac {

std::optional<std::vector<std::string>> runOpenPanel(const NSOpenPanel& panel) {
    const auto shown = sim::callOrNone(
        "openPanel.show", sim::Json{{"files", panel.canChooseFiles},
                                    {"folders", panel.canChooseDirectories},
                                    {"packages", panel.treatsFilePackagesAsDirectories},
                                    {"multiple", panel.allowsMultipleSelection},
                                    {"directory", panel.directory},
                                    {"prompt", panel.prompt}});
    if (!shown || !shown->is_number_integer())
        return std::nullopt;
    const std::int64_t id = shown->get<std::int64_t>();
    // Modal: the main loop turns (timers, notices, drawing) until answered.
    std::optional<sim::Json> answer;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        answer = sim::callOrNone("openPanel.answer", sim::Json{{"id", id}});
        // A JSON null keeps the polling going. No answer at all ends the loop as well, or a lost
        // link would hold the caller here for good.
        if (!answer || !answer->is_null())
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    if (!answer || !answer->is_object() || !answer->contains("paths"))
        return std::nullopt;
    return (*answer)["paths"].get<std::vector<std::string>>();
}

} // namespace mac
