/*
 * Composes the rule texts from small parts. `ruleLine` joins the shortcut, `outputText` and
 * `conditionText`; conditions pass each pattern through `appName`, and lookups end in `appNameOf`,
 * the one place that asks `names`. `ruleMatches` reuses the shortcut and output texts for
 * searching. The only thing kept between calls is the set of built-in ids.
 */
#include "keyboard/views/KeyboardRules.h"

#include "DovraneKit/KeyNames.h"
#include "DovraneKit/RuleDraft.h"
#include "DovraneKit/Text.h"
#include "DovraneKit/WindowsDefaults.h"
#include "settings/pages/PageControls.h"

#include <QString>
#include <set>

namespace dovrane::keyboard {

namespace {

// The separator depends on what has been written so far, so an empty first part leaves none
// behind: "" and "a" give "a".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

// Merges the lambdas into one overloaded visitor; an output kind that none of them takes fails to
// compile.
template <class... Ts>
struct Cases : Ts... {
    using Ts::operator()...;
};
// Spelled out for clang 14, which deduces no aggregate's arguments.
template <class... Ts>
Cases(Ts...) -> Cases<Ts...>;

} // namespace

std::string appNameOf(std::string_view bundleID, const AppNames& names) {
    // `names` may be an empty function; the identifier is then used, as for an app it does not
    // know.
    const std::optional<std::string> shown = names ? names(bundleID) : std::nullopt;
    return shown ? settings::settingsAppName(*shown) : std::string(bundleID);
}

std::string outputText(const KeyRule::Output& output, const AppNames& names) {
    return std::visit(
        Cases{
            [](const KeyRule::Key& key) {
                return KeyNames::text({key.code, key.mods});
            },
            [](const KeyRule::Keys& keys) {
                std::vector<std::string> strokes;
                for (const KeyStroke& stroke : keys.strokes)
                    strokes.push_back(KeyNames::text(stroke));
                return joined(strokes, ", ");
            },
            [&names](const KeyRule::OpenApp& open) { return "Open " + appNameOf(open.app, names); },
            [](const KeyRule::Shell& shell) { return "Run “" + shell.command + "”"; },
            [](const KeyRule::Builtin& builtin) { return std::string(title(builtin.action)); },
            [](const KeyRule::Window& window) { return std::string(title(window.action)); },
        },
        output);
}

std::string appName(std::string_view pattern, const AppNames& names) {
    if (const auto id = AppPattern::bundleID(pattern))
        return appNameOf(*id, names);
    if (pattern.starts_with('^')) {
        std::string name(pattern.substr(1));
        // Unescapes the dots, stepping past each one just written: "org\.example\." becomes
        // "org.example.", and with no closing "$" it ends as "org.example.*".
        for (std::size_t at = 0; (at = name.find("\\.", at)) != std::string::npos; ++at)
            name.replace(at, 2, ".");
        if (name.ends_with('$'))
            name.pop_back();
        else
            name += "*";
        return name;
    }
    return appNameOf(pattern, names);
}

std::optional<std::string> conditionText(const KeyRule& rule, const AppNames& names) {
    auto listed = [&names](const std::vector<std::string>& patterns) {
        std::vector<std::string> apps;
        for (const std::string& pattern : patterns)
            apps.push_back(appName(pattern, names));
        return joined(apps, ", ");
    };
    std::vector<std::string> parts;
    if (!rule.onlyIn.empty())
        parts.push_back("only in " + listed(rule.onlyIn));
    if (!rule.notIn.empty())
        parts.push_back("not in " + listed(rule.notIn));
    // None and not an empty string, so that `ruleLine` adds no dangling separator.
    if (parts.empty())
        return std::nullopt;
    return joined(parts, " · ");
}

// `pcStyle` affects only the shortcut; keys in the output are named without it.
std::string ruleLine(const KeyRule& rule, bool pcStyle, const AppNames& names) {
    std::string line = rule.shortcut(pcStyle) + " → " + outputText(rule.to, names);
    if (const auto condition = conditionText(rule, names))
        line += " · " + *condition;
    return line;
}

bool isBuiltInRule(const KeyRule& rule) {
    // Built on the first call and kept. Only the id decides, so a built-in rule stays one whatever
    // else in it changes.
    static const std::set<std::string, std::less<>> ids = [] {
        std::set<std::string, std::less<>> all;
        for (const KeyRule& builtIn : WindowsDefaults::rules())
            all.insert(builtIn.id);
        return all;
    }();
    return ids.contains(rule.id);
}

bool ruleMatches(const KeyRule& rule, std::string_view query, bool pcNames, const AppNames& names) {
    const std::string_view wanted = text::trimmedSpacesAndTabs(query);
    if (wanted.empty())
        return true;
    // One text with spaces between the fields, so a query may run from the end of the title into
    // the shortcut, but its words must stand together in that order.
    const std::string text = rule.title + " " + rule.shortcut(pcNames) + " " +
                             outputText(rule.to, names) + " " +
                             std::string(title(rule.shownGroup()));
    return QString::fromStdString(text).contains(
        QString::fromUtf8(wanted.data(), static_cast<qsizetype>(wanted.size())),
        Qt::CaseInsensitive);
}

} // namespace dovrane::keyboard
