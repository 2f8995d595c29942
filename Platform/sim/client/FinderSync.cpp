/*
 * Runs a Finder extension as a process of its own. NSExtensionMain creates the application and the
 * principal object, and Host registers with the simulated Finder and waits for notices. A menu
 * notice makes the principal build a menu, which goes back as JSON; a later choose notice names an
 * item of that menu by its titles. The shared controller carries the watched directories and the
 * targeted URL, and two helpers convert between file URLs and paths.
 */
#include "mac/FinderSync.h"

#include "mac/Bundle.h"
#include "mac/Dispatch.h"
#include "sim/client/Link.h"

#include <QCoreApplication>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

namespace mac {

using sim::Json;

FIFinderSyncController& FIFinderSyncController::defaultController() {
    // One per extension process, as the framework keeps it.
    static FIFinderSyncController controller;
    return controller;
}

void FIFinderSyncController::setDirectoryURLs(std::set<std::string> fileURLs) {
    // The set is kept even when the bundle has no identifier; in that case nothing is sent.
    directories_ = std::move(fileURLs);
    if (const auto id = Bundle::main().bundleIdentifier())
        sim::callOrNone("finderSync.directories",
                        Json{{"id", *id},
                             {"urls", Json(std::vector<std::string>(directories_.begin(),
                                                                    directories_.end()))}});
}

std::optional<std::string> filePathOfURL(std::string_view url) {
    const QUrl parsed = QUrl::fromEncoded(
        QByteArray(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.isLocalFile())
        return std::nullopt;
    std::string path = parsed.toLocalFile().toStdString();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string fileURLOfPath(std::string_view path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())))
        .toEncoded()
        .toStdString();
}

namespace {

// Calls itself for each submenu, so the JSON nests as deeply as the menu does.
Json encodeMenu(const NSMenu& menu) {
    Json items = Json::array();
    for (const NSMenuItem& item : menu.items) {
        Json entry{{"title", item.title},
                   {"action", item.selector},
                   {"key", item.keyEquivalent},
                   {"enabled", item.enabled}};
        if (item.submenu)
            entry["submenu"] = encodeMenu(*item.submenu);
        items.push_back(std::move(entry));
    }
    return Json{{"title", menu.title}, {"items", items}};
}

/// The item reached through the titles, from the top of `menu`.
const NSMenuItem* menuItemAt(const NSMenu& menu, const std::vector<std::string>& titles) {
    // For the titles "Share", "Copy" it finds "Share" at the top and then looks for "Copy" in its
    // submenu. The first item with a matching title wins; no titles, an unknown title or a missing
    // submenu gives null. The result points into the menu and lasts only as long as it.
    const NSMenu* level = &menu;
    const NSMenuItem* found = nullptr;
    for (const std::string& title : titles) {
        if (!level)
            return nullptr;
        found = nullptr;
        for (const NSMenuItem& item : level->items)
            if (!item.separator && item.title == title) {
                found = &item;
                break;
            }
        if (!found)
            return nullptr;
        level = found->submenu.get();
    }
    return found;
}

/// Finder's side of one extension process: it hears Finder's requests and
/// hands them to the principal object on the main queue.
class Host {
public:
    Host(std::string id, std::unique_ptr<FIFinderSync> principal)
        : id_(std::move(id))
        , principal_(std::move(principal)) {}

    void serve() {
        // The handler is in place before the registration goes out, so a notice sent in direct
        // reply is not missed.
        notices_ = sim::addNoticeHandler([this](const Json& n) {
            // Notices for other processes are dropped; one without a pid reads as 0, which is not
            // this process's id.
            if (n.value("pid", 0) != ::getpid())
                return;
            const std::string kind = n.value("notice", "");
            // The notice is copied into the block, which runs after this handler has returned.
            // Both kinds are handled on the main queue, so shown_ is used there only.
            if (kind == "finderSync.menu" || kind == "finderSync.choose")
                mainQueue().async(
                    [this, n, kind] { kind == "finderSync.menu" ? answerMenu(n) : choose(n); });
        });
        sim::callOrNone("finderSync.register", Json{{"id", id_}});
    }

    // The handler captures this, so it must be gone before the members are.
    ~Host() { sim::removeNoticeHandler(notices_); }

private:
    void target(const Json& n) {
        const std::string url = n.value("target", "");
        FIFinderSyncController::defaultController().setTargetedURL(
            url.empty() ? std::nullopt : std::optional(url));
    }

    void answerMenu(const Json& n) {
        // The target is set first, so the principal can read it from the controller while it
        // builds the menu.
        target(n);
        const auto kind = static_cast<FIMenuKind>(n.value("kind", 0));
        // Kept for choose(), which looks its titles up in this menu. A null menu is sent as JSON
        // null, and the request's serial goes back with the answer.
        shown_ = principal_->menu(kind);
        sim::callOrNone("finderSync.menu", Json{{"id", id_},
                                                {"serial", n.value("serial", std::uint64_t{0})},
                                                {"menu", shown_ ? encodeMenu(*shown_) : Json()}});
    }

    void choose(const Json& n) {
        // Nothing can be chosen before a menu has been built, or after the principal returned
        // none.
        if (!shown_)
            return;
        target(n);
        const NSMenuItem* item = menuItemAt(*shown_, n.value("titles", std::vector<std::string>{}));
        // Disabled items and those without a selector, such as a plain submenu title, do nothing.
        if (item && item->enabled && !item->selector.empty())
            principal_->perform(item->selector, *item);
    }

    std::string id_;
    std::unique_ptr<FIFinderSync> principal_;
    std::shared_ptr<NSMenu> shown_;
    std::uint64_t notices_ = 0;
};

} // namespace

int NSExtensionMain(int argc, char** argv,
                    const std::function<std::unique_ptr<FIFinderSync>()>& principal) {
    QCoreApplication app(argc, argv);
    const auto id = Bundle::main().bundleIdentifier();
    if (!id) {
        std::fprintf(stderr, "%s: no bundle identifier in the Info file\n", argv[0]);
        return 1;
    }
    // Built after the application object and so destroyed before it. The principal is created only
    // once the identifier is known.
    Host host(*id, principal());
    host.serve();
    return QCoreApplication::exec();
}

} // namespace mac
