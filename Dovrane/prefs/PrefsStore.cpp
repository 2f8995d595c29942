#include "PrefsStore.h"

#include "DovraneKit/KeysBridge.h"

namespace dovrane::prefs {

namespace {

constexpr std::string_view key = "prefs";
constexpr std::string_view backupKey = "prefs.bak";

PlistValue dataOf(const std::string& text) {
    return PlistValue(PlistValue::Data(text.begin(), text.end()));
}

std::optional<std::string> encode(const Prefs& prefs) {
    return writeJson(prefs);
}

} // namespace

PrefsStore::PrefsStore(Outside outside)
    : outside_(std::move(outside)) {
    const std::optional<PlistValue> stored = outside_.read(key);
    const bool freshInstall = !stored && !outside_.read("setupShown");

    Prefs::Loaded loaded;
    std::optional<PlistValue> backup;
    if (stored && !stored->asData()) {
        // `defaults write … prefs '<json>'` stores a string: a document all
        // the same, which the first save would otherwise overwrite unseen.
        loaded.prefs = Prefs();
        backup = *stored;
    } else if (!stored && !freshInstall) {
        loaded.prefs = Prefs();
    } else {
        const PlistValue::Data* data = stored ? stored->asData() : nullptr;
        std::optional<std::string_view> bytes;
        if (data)
            bytes = std::string_view(reinterpret_cast<const char*>(data->data()), data->size());
        loaded = Prefs::load(bytes);
        if (loaded.lossy && !loaded.backup) {
            std::string names;
            for (const std::string& name : loaded.dropped)
                names += (names.empty() ? ": " : ", ") + name;
            outside_.log("Dovrane: some prefs couldn't be read and keep their defaults" + names);
        }
        if (loaded.backup)
            backup = dataOf(*loaded.backup);
        else if (loaded.lossy && bytes)
            unsavedOriginal_ = std::string(*bytes);
    }

    if (backup) {
        outside_.log("Dovrane: couldn't read prefs; kept the old data under prefs.bak and started "
                     "from defaults");
        outside_.write(backupKey, std::move(*backup));
    }
    prefs_.set(std::move(loaded.prefs));
    outside_.setPalette(prefs_->taskbar.theme);
    if (freshInstall)
        if (const auto text = encode(*prefs_))
            outside_.write(key, dataOf(*text));
}

void PrefsStore::set(Prefs prefs) {
    Prefs previous = prefs_.get();
    prefs_.set(std::move(prefs));
    save(previous);
}

void PrefsStore::save(const Prefs& previous) {
    if (*prefs_ == previous)
        return;
    outside_.setPalette(prefs_->taskbar.theme);
    if (const auto text = encode(*prefs_)) {
        if (unsavedOriginal_) {
            // Parts of the stored document could not be read and hold their
            // defaults: keep what the user had before writing over it.
            outside_.log("Dovrane: some prefs couldn't be read; kept the old data under prefs.bak");
            outside_.write(backupKey, dataOf(*std::exchange(unsavedOriginal_, std::nullopt)));
        }
        outside_.write(key, dataOf(*text));
    }
    // The keyboard helper reads the file when told: it is told once the
    // file holds the change.
    outside_.whenWritten(outside_.postPrefsChanged);
    if (onChange_) {
        // The handler may replace itself; it runs to its end all the same.
        const auto onChange = onChange_;
        onChange(*prefs_);
    }
}

} // namespace dovrane::prefs
