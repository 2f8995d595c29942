// Finder: windows on real folders of this machine, the selection, and the
// menu items that copy, paste and move files and start a rename. The files
// are real, so the programs and the tests see the same folders.

#include "sim/world/WorldVerbs_p.h"

#include <QUrl>
#include <system_error>

namespace sim {

namespace fs = std::filesystem;

namespace {

// Percent-encoding turns a line break inside a file name into %0A, so copyItems can join several
// URLs with plain line breaks and pasteItems can split them again.
std::string fileURL(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString();
}

// None for anything that is not a file URL, including an empty piece of the pasteboard's list,
// which has no scheme.
std::optional<std::string> pathOfURL(const std::string& url) {
    const QUrl parsed = QUrl::fromEncoded(QByteArray::fromStdString(url));
    if (!parsed.isLocalFile())
        return std::nullopt;
    return parsed.toLocalFile().toStdString();
}

std::string titleOf(const std::string& folder) {
    const fs::path path(folder);
    // A trailing slash leaves the file name empty, so "/a/Docs/" takes its name from the parent
    // path "/a/Docs" and still gives "Docs". The root folder "/" gives an empty title.
    const std::string name = path.filename().string();
    return name.empty() ? path.parent_path().filename().string() : name;
}

/// Copies or moves `from` into `folder`, keeping its name; an item of that
/// name already there is left alone. The new path, or none.
std::optional<std::string> transfer(const std::string& from, const std::string& folder, bool move) {
    const fs::path to = fs::path(folder) / fs::path(from).filename();
    std::error_code error;
    // Pasting an item into the folder it already lies in ends here too, since `to` is then the
    // item itself.
    if (fs::exists(to, error) || !fs::exists(from, error))
        return std::nullopt;
    if (move) {
        fs::rename(from, to, error);
        if (!error)
            return to.string();
        error.clear(); // another file system: copy, then remove
    }
    // The recursive option brings a folder's whole tree along; a single file is copied by the same
    // call.
    fs::copy(from, to, fs::copy_options::recursive, error);
    if (error)
        return std::nullopt;
    // The source goes only after the copy reported no error, so a failed copy leaves it in place.
    if (move)
        fs::remove_all(from, error);
    return to.string();
}

} // namespace

AppState* World::Private::finder() {
    for (pid_t pid : launchOrder)
        if (apps.at(pid).app.bundleID == finderBundleID)
            return &apps.at(pid);
    return nullptr;
}

WindowState* World::Private::finderWindow() {
    const AppState* f = finder();
    if (!f)
        return nullptr;
    for (WindowNumber n : windowsOf(f->app.pid))
        if (WindowState& w = windows.at(n); !w.window.folder.empty())
            return &w;
    return nullptr;
}

// True means the effect is one of Finder's, even when there was nothing to act on; false is kept
// for names not handled here.
bool World::Private::finderEffect(AppState& f, const std::string& effect) {
    if (effect == "copyItems") {
        // Copying nothing leaves the pasteboard (and its change count) alone.
        if (f.app.selection.empty())
            return true;
        std::string urls;
        for (const std::string& path : f.app.selection)
            urls += (urls.empty() ? "" : "\n") + fileURL(path);
        // The other types go as well, so nothing from an earlier copy stays beside the new URLs.
        pasteboard.clear();
        ++changeCount;
        pasteboard["public.file-url"] = urls;
        return true;
    }
    if (effect == "pasteItems" || effect == "moveItems") {
        const WindowState* w = finderWindow();
        const auto urls = pasteboard.find("public.file-url");
        if (!w || urls == pasteboard.end())
            return true;
        std::vector<std::string> placed;
        std::size_t start = 0;
        // The last piece has no line break after it: find gives npos, which min cuts to the size.
        // For "a\nb" (size 3) the pieces end at 1 and 3, and start goes 0, 2, 4, which ends the
        // loop.
        while (start <= urls->second.size()) {
            const std::size_t end = std::min(urls->second.find('\n', start), urls->second.size());
            if (const auto path = pathOfURL(urls->second.substr(start, end - start)))
                if (auto to = transfer(*path, w->window.folder, effect == "moveItems"))
                    placed.push_back(std::move(*to));
            start = end + 1;
        }
        // The new items become the selection; when none was placed the old selection stays.
        if (!placed.empty())
            f.app.selection = std::move(placed);
        return true;
    }
    if (effect == "rename") {
        if (f.app.selection.empty())
            return true;
        // The name field of the selected item: a new focused element.
        f.app.focusedRole = "AXTextField";
        axNotify(f.app.pid, elementid::focused, "AXFocusedUIElementChanged");
        return true;
    }
    if (effect == "enclosingFolder") {
        if (WindowState* w = finderWindow()) {
            const fs::path folder = fs::path(w->window.folder).parent_path();
            // The root is its own parent, and a bare relative name has an empty one; in both cases
            // the window stays where it is.
            if (!folder.empty() && folder != w->window.folder) {
                w->window.folder = folder.string();
                w->window.title = titleOf(w->window.folder);
                axNotify(f.app.pid, w->element, "AXTitleChanged");
            }
        }
        return true;
    }
    return false;
}

namespace {

/// Finder's verbs answer only while Finder runs.
template <class F>
auto withFinder(F verb) {
    // Finder is looked up at each call, not when the verb is added, because it may start or quit
    // in between.
    return [verb](Verb& v) -> Reply<Json> {
        AppState* f = v.d->finder();
        if (!f)
            return fail("Finder isn't running");
        return verb(v, *f);
    };
}

Reply<Json> finderTarget(World::Private& d) {
    const WindowState* w = d.finderWindow();
    if (!w)
        return fail("Finder has no window on a folder");
    return Json{{"window", w->window.number}, {"folder", w->window.folder}};
}

} // namespace

void addFinderVerbs(VerbTable& verbs) {
    verbs.add("finder.target", withFinder([](Verb& v, AppState&) { return finderTarget(*v.d); }));
    verbs.add("finder.setTarget", withFinder([](Verb& v, AppState& f) -> Reply<Json> {
                  WindowState* w = v.d->finderWindow();
                  const std::string folder = v.text("folder");
                  std::error_code fsError;
                  if (!w)
                      return fail("Finder has no window on a folder");
                  // The error_code form answers false for an unreadable path instead of throwing.
                  // An empty path is refused too, which matters because finderWindow passes over
                  // windows with an empty folder.
                  if (!fs::is_directory(folder, fsError))
                      return fail(folder + " is no folder");
                  w->window.folder = folder;
                  w->window.title = titleOf(folder);
                  v.d->axNotify(f.app.pid, w->element, "AXTitleChanged");
                  return finderTarget(*v.d);
              }));
    verbs.add("finder.select", withFinder([](Verb& v, AppState& f) -> Reply<Json> {
                  // Paths are gathered first, so one missing path fails the call and leaves the
                  // old selection whole. An empty list clears the selection.
                  std::vector<std::string> paths;
                  std::error_code fsError;
                  for (const Json& p : v.get("paths", Json::array())) {
                      // An entry that is no string becomes an empty path, which fails the
                      // existence check below.
                      const std::string path = p.is_string() ? p.get<std::string>() : std::string();
                      if (!fs::exists(path, fsError))
                          return fail(path + " wasn't found");
                      paths.push_back(path);
                  }
                  f.app.selection = paths;
                  return Json(paths);
              }));
    verbs.add("finder.selection",
              withFinder([](Verb&, AppState& f) { return Json(f.app.selection); }));
    // Changes nothing: it only checks that the path exists and answers with an empty object.
    verbs.add("finder.update", withFinder([](Verb& v, AppState&) -> Reply<Json> {
                  const std::string path = v.text("path");
                  std::error_code fsError;
                  if (!fs::exists(path, fsError))
                      return fail(path + " wasn't found");
                  return Json::object();
              }));
}

} // namespace sim
