// The `defaults` tool over the simulated Mac's preference files:
//
//   defaults read <domain> [<key>]
//   defaults write <domain> <key> [-string|-int|-integer|-float|-bool|-boolean|-data] <value>
//   defaults write <domain> <key> -array <value>...
//   defaults write <domain> <key> -dict <key> <value>...
//   defaults delete <domain> [<key>]
//   defaults export <domain> <path>        ("-" writes to standard output)
//
// <domain> is a domain name, "NSGlobalDomain", "-g" or "-globalDomain".

#include "ToolCommandLine.h"
#include "mac/PropertyListSerialization.h"
#include "mac/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using dovrane::PlistValue;

// Reads, changes, removes and exports preference values from the command line. main settles help,
// the verb and the domain first, then reads or deletes by itself and hands writing and exporting
// to their own functions. Text typed by the user becomes a PlistValue in write and scalar, and
// print turns a PlistValue back into text for a read. No state is kept here between the steps: the
// preferences calls hold the values, and the int each helper returns becomes the exit status, 64
// for a command line refused and 1 for one understood but not carried out.
constexpr std::string_view usageText = "usage: defaults read <domain> [<key>]\n"
                                       "       defaults write <domain> <key> [-type] <value>\n"
                                       "       defaults delete <domain> [<key>]\n"
                                       "       defaults export <domain> <path | ->\n";

int usage(std::string_view what) {
    return tool::refuse("defaults", what, usageText);
}

// Only the two short spellings are translated. Any other text, NSGlobalDomain included, passes
// through unchanged, and main then asks domainPath whether it can be a domain at all.
std::string domainName(const std::string& argument) {
    if (argument == "-g" || argument == "-globalDomain") {
        return std::string(mac::globalDomain);
    }
    return argument;
}

// The old-style text form `defaults read` prints.
std::string quoted(const std::string& text) {
    // The search finds no foreign character in an empty string either, so emptiness is tested
    // first; an empty string then prints as a pair of quotes instead of vanishing. com.example.App
    // stays bare, while "a b" and "a-b" are quoted.
    const bool bare = !text.empty() &&
                      text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                             "0123456789_.$:/") == std::string::npos;
    if (bare) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        // A quote or backslash gets a backslash before it and is then added itself below. A
        // newline is replaced by the two characters \n, so a quoted text stays on one line.
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string dateText(double secondsSinceReferenceDate) {
    // Rounding goes down, not towards zero, so half a second before the reference date prints as
    // 23:59:59 of the day before.
    const double seconds = std::floor(secondsSinceReferenceDate + mac::referenceDateOffset);
    // Converting a double that time_t cannot hold is undefined, so the range is tested before the
    // cast. A NaN fails the comparison too. The 0 used then is never printed, because the next
    // test sends the same values to the text in seconds.
    const std::time_t t = std::fabs(seconds) < 1e15 ? static_cast<std::time_t>(seconds) : 0;
    std::tm utc{};
    // Beyond the calendar's years, or not a number: the seconds themselves.
    if (!(std::fabs(seconds) < 1e15) || !gmtime_r(&t, &utc)) {
        std::ostringstream out;
        out << secondsSinceReferenceDate << " seconds since 2001-01-01 00:00:00 +0000";
        return out.str();
    }
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

// Writes a value without a leading indent or a closing newline; the caller supplies both. indent
// is the depth of the line the value starts on, so only the inner lines and the closing bracket
// are padded here.
void print(std::ostream& out, const PlistValue& value, int indent) {
    const std::string pad(static_cast<std::size_t>(indent) * 4, ' ');
    if (const bool* b = value.asBool()) {
        out << (*b ? 1 : 0);
    } else if (const std::int64_t* i = value.asInteger()) {
        out << *i;
    } else if (const double* r = value.asReal()) {
        out << *r;
    } else if (const std::string* s = value.asString()) {
        out << quoted(*s);
    } else if (const PlistValue::Date* d = value.asDate()) {
        out << "\"" << dateText(d->secondsSinceReferenceDate) << "\"";
    } else if (const PlistValue::Data* data = value.asData()) {
        out << "{length = " << data->size() << ", bytes = 0x";
        // Two hex digits and the terminating NUL. The bytes 10 and 255 print as {length = 2, bytes
        // = 0x0aff}.
        char hex[3];
        for (std::uint8_t byte : *data) {
            std::snprintf(hex, sizeof hex, "%02x", byte);
            out << hex;
        }
        out << "}";
    } else if (const PlistValue::Array* items = value.asArray()) {
        out << "(\n";
        // Commas stand between items and not after the last: 1 and 2 give "1," and "2" on their
        // own lines. Dictionary members below differ, as each ends in a semicolon.
        for (std::size_t n = 0; n < items->size(); ++n) {
            out << pad << "    ";
            print(out, (*items)[n], indent + 1);
            out << (n + 1 < items->size() ? ",\n" : "\n");
        }
        out << pad << ")";
    } else if (const PlistValue::Dictionary* members = value.asDictionary()) {
        out << "{\n";
        for (const auto& [key, member] : *members) {
            out << pad << "    " << quoted(key) << " = ";
            print(out, member, indent + 1);
            out << ";\n";
        }
        out << pad << "}";
    }
}

// Returns nothing both for a type it does not know and for text that does not fit the type; write
// reports the two alike.
std::optional<PlistValue> scalar(const std::string& type, const std::string& text) {
    if (type == "-string") {
        return PlistValue(text);
    }
    if (type == "-int" || type == "-integer") {
        // stoll stops at the first character it cannot use, so the count it consumed is compared
        // with the length: "12abc" uses 2 of 5 and is refused. Empty or overflowing text throws,
        // which the empty handler turns into the same refusal.
        std::size_t used = 0;
        try {
            const long long value = std::stoll(text, &used);
            if (used == text.size()) {
                return PlistValue(static_cast<std::int64_t>(value));
            }
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }
    if (type == "-float") {
        std::size_t used = 0;
        try {
            const double value = std::stod(text, &used);
            // A setting is a number; "nan" and "inf" read as doubles but
            // mean none.
            if (used == text.size() && std::isfinite(value)) {
                return PlistValue(value);
            }
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }
    if (type == "-bool" || type == "-boolean") {
        std::string lower;
        for (char c : text) {
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (lower == "true" || lower == "yes" || lower == "1") {
            return PlistValue(true);
        }
        if (lower == "false" || lower == "no" || lower == "0") {
            return PlistValue(false);
        }
        return std::nullopt;
    }
    if (type == "-data") {
        if (text.size() % 2 != 0) {
            return std::nullopt;
        }
        PlistValue::Data bytes;
        // Takes two digits at a time, so "0aff" becomes 10 and 255, and empty text becomes empty
        // data. The digits are checked before stoi because it would accept a pair such as "+a" or
        // " a".
        for (std::size_t i = 0; i < text.size(); i += 2) {
            const std::string pair = text.substr(i, 2);
            if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                return std::nullopt;
            }
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
        }
        return PlistValue(std::move(bytes));
    }
    return std::nullopt;
}

// A write's outcome as the tool's exit status.
int refused(const std::optional<std::string>& error) {
    if (error) {
        std::cerr << "defaults: " << *error << "\n";
        return 1;
    }
    return 0;
}

// The position after the key decides the form: a list, a dictionary, a typed value or a bare one.
// Nothing is stored until the whole value has been built, so a refused command line leaves the
// preferences as they were.
int write(const std::string& domain, const std::vector<std::string>& args) {
    // args: <key> [-type] <value>...
    if (args.size() < 2) {
        return usage(args.empty() ? "write needs a key and a value" : "write needs a value");
    }
    const std::string& key = args[0];
    const std::string& type = args[1];
    PlistValue value;
    if (type == "-array" || type == "-array-add") {
        PlistValue::Array items;
        for (std::size_t i = 2; i < args.size(); ++i) {
            items.emplace_back(args[i]);
        }
        value = PlistValue(std::move(items));
    } else if (type == "-dict") {
        // args holds the key, -dict and then pairs, so a complete command line has an even count:
        // two pairs make 6.
        if (args.size() % 2 != 0) {
            return usage("-dict needs a value for each key");
        }
        PlistValue::Dictionary members;
        // A key given twice keeps its last value. The values are stored as strings; no type can be
        // given inside a dictionary.
        for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
            members.insert_or_assign(args[i], PlistValue(args[i + 1]));
        }
        value = PlistValue(std::move(members));
    } else if (!type.empty() && type[0] == '-' && args.size() == 3) {
        // This needs exactly three arguments. With two, text that starts with a dash is the value
        // itself, so a lone -5 is stored as the string "-5".
        auto parsed = scalar(type, args[2]);
        if (!parsed) {
            std::cerr << "Could not parse: " << args[2] << ".  Try single-quoting it.\n";
            return 1;
        }
        value = std::move(*parsed);
    } else if (args.size() == 2) {
        value = PlistValue(type); // a bare value is a string
    } else {
        // Names the first argument too many. A type with a dash gets here only with four or more
        // arguments, which makes index 3 valid; a bare value gets here with three or more, which
        // makes index 2 valid.
        return usage("unexpected argument " + tool::quoted(args[type[0] == '-' ? 3 : 2]));
    }
    return refused(mac::preferences::setAppValue(key, std::move(value), domain));
}

int exportDomain(const std::string& domain, const std::string& path) {
    if (const auto problem = mac::preferences::domainProblem(domain)) {
        std::cerr << "defaults: cannot export " << *problem << "\n";
        return 1;
    }
    std::string why;
    const PlistValue values(mac::preferences::copyDomain(domain));
    auto xml = mac::dataFromPropertyList(values, mac::PropertyListFormat::xml, &why);
    if (!xml) {
        // What XML cannot carry (a NUL in a string) the binary form can.
        xml = mac::dataFromPropertyList(values, mac::PropertyListFormat::binary);
    }
    // The binary attempt is not given why, so the reason printed is the one the XML attempt left.
    if (!xml) {
        std::cerr << "defaults: cannot export " << domain << ": it holds " << why << "\n";
        return 1;
    }
    if (path == "-") {
        std::cout << *xml;
        return std::cout.flush() ? 0 : 1;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << *xml;
    // The flush comes before the verdict because buffered writes may fail only then. A file that
    // could not be opened also ends here, with status 1.
    return file.flush() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (const auto answered = tool::answerHelpOrVersion("defaults", usageText, argc, argv)) {
        return *answered;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto verbs = {"read", "write", "delete", "export"};
    if (args.empty()) {
        return usage("which verb?");
    }
    if (std::find(verbs.begin(), verbs.end(), args[0]) == verbs.end()) {
        return usage("unknown verb " + tool::quoted(args[0]));
    }
    if (args.size() < 2) {
        return usage(args[0] + " needs a domain");
    }
    const std::string& verb = args[0];
    const std::string domain = domainName(args[1]);
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    if (!mac::preferences::domainPath(domain)) {
        std::cerr << "defaults: \"" << domain << "\" is no domain name\n";
        return 1;
    }
    // Only a read stops here. exportDomain asks the same question itself, and a write or the
    // deletion of a key reports what setAppValue returns.
    if (const auto problem = mac::preferences::domainProblem(domain); problem && verb == "read") {
        std::cerr << "defaults: cannot read " << *problem << "\n";
        return 1;
    }

    if (verb == "read") {
        if (rest.empty()) {
            // A domain without values and one that was never written cannot be told apart here,
            // and both count as missing.
            const auto values = mac::preferences::copyDomain(domain);
            if (values.empty()) {
                std::cerr << "Domain " << domain << " does not exist\n";
                return 1;
            }
            print(std::cout, PlistValue(values), 0);
            std::cout << "\n";
            return 0;
        }
        const auto value = mac::preferences::copyAppValue(rest[0], domain);
        if (!value) {
            std::cerr << "The domain/default pair of (" << domain << ", " << rest[0]
                      << ") does not exist\n";
            return 1;
        }
        if (const std::string* s = value->asString()) {
            std::cout << *s << "\n"; // a single string prints as it is
        } else {
            print(std::cout, *value, 0);
            std::cout << "\n";
        }
        return 0;
    }
    if (verb == "write") {
        return write(domain, rest);
    }
    if (verb == "delete") {
        if (rest.empty()) {
            if (!mac::preferences::removeDomain(domain)) {
                std::cerr << "Domain (" << domain << ") not found.\n";
                return 1;
            }
            return 0;
        }
        // The key is looked up before it is removed, so deleting one that is not there ends with
        // status 1.
        if (!mac::preferences::copyAppValue(rest[0], domain)) {
            std::cerr << "Domain (" << domain << ") not found.\n";
            return 1;
        }
        return refused(mac::preferences::setAppValue(rest[0], std::nullopt, domain));
    }
    // The three verbs above have returned by now, so the usage below concerns export alone: no
    // path, or a second argument that it names.
    if (verb == "export" && rest.size() == 1) {
        return exportDomain(domain, rest[0]);
    }
    return usage(rest.empty() ? "export needs a path"
                              : "unexpected argument " + tool::quoted(rest[1]));
}
