/*
 * Turns the bytes of a property list into a tree of PlistValue and back, in the binary and the XML
 * form. The first bytes choose the reader, and the caller's format chooses the writer. Readers and
 * writers report trouble by throwing Unreadable through fail, which the functions at the end catch
 * and turn into nullopt and a reason; the lenient reading catches it per member, so that one bad
 * member does not cost the others. A reader or writer serves one call, as its position, limits and
 * output live in its fields.
 */
#include "mac/PropertyListSerialization.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

// Both forms are read and written here rather than through a library: the
// libraries at hand abort on strings holding NUL, squeeze dates into 32-bit
// seconds and read a malformed XML element as an empty value, and every one
// of those became lost settings once the domain was written back.

namespace mac {
namespace {

using dovrane::PlistValue;

// Deeper nesting than this is no settings file.
constexpr int maxDepth = 256;

// Stands for input that cannot be read and for values that cannot be written alike. The functions
// at the end of this code catch it, so it does not reach their callers.
struct Unreadable {
    std::string why;
};

[[noreturn]] void fail(std::string why) {
    throw Unreadable{std::move(why)};
}

// ---------------------------------------------------------------------------
// Text

void appendUtf8(std::string& out, std::uint32_t c) {
    // The value must already be a real code point, as neither surrogates nor values past U+10FFFF
    // are refused here. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3
    // A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// Decodes UTF-8 into code points; false at the first byte that is not
/// well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF
/// included).
template <class Sink>
bool decodeUtf8(std::string_view text, Sink&& sink) {
    // Read as unsigned, since where char is signed a byte from 0x80 up would be negative and pass
    // for ASCII below.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        std::uint32_t c;
        std::size_t more;
        std::uint32_t least;
        if (b < 0x80) {
            sink(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            // `least` is the smallest value that needs this many bytes. The pair C0 80 decodes to
            // 0, which is below 0x80, and is refused later as overlong.
            c = b & 0x1F, more = 1, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, more = 2, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, more = 3, least = 0x10000;
        } else {
            return false;
        }
        // The lead byte is part of `n - i`, so a sequence with two more bytes needs at least 3
        // left. Without this check the loop below would read past the end.
        if (n - i <= more) {
            return false;
        }
        for (std::size_t k = 1; k <= more; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
            c = c << 6 | (s[i + k] & 0x3F);
        }
        // These checks need the whole value, so they follow the loop. The sink has by then
        // received the characters before the fault, and a caller must throw those away when the
        // result is false.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        sink(c);
        i += more + 1;
    }
    return true;
}

bool isUtf8(std::string_view text) {
    return decodeUtf8(text, [](std::uint32_t) {});
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    // A Latin-1 byte becomes at most two bytes of UTF-8, so the string does not grow again.
    out.reserve(bytes.size() * 2);
    // The loop variable is unsigned so that 0xE9 reaches appendUtf8 as 233 and is not
    // sign-extended into a huge number.
    for (unsigned char c : bytes) {
        appendUtf8(out, c);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Dates: seconds since 2001-01-01 against the proleptic Gregorian calendar,
// over days counted in 64 bits so that any year a file names converts.

constexpr std::int64_t referenceDay = 11323; // 2001-01-01 in days since 1970-01-01

// Counts days from 1970-01-01. The year is taken to begin in March, which puts the leap day at its
// end. For 2001-01-01, y becomes 2000, era 5, yoe 0 and doy 306, and 5 * 146097 + 306 - 719468
// gives 11323, the value of referenceDay.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division rounds towards zero, so negative years are moved down first. Year -1 gives era -1
    // and yoe 399, which keeps yoe within 0 to 399 and fit for an unsigned.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Months run from March as 0, and the fraction spreads their lengths over 30 and 31 days:
    // April gives 155 / 5 = 31 days before it, May 308 / 5 = 61.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day;
};

// The inverse of daysFromCivil. Day 11323 becomes 730791, which is era 5 with doe 306; that gives
// yoe 0, mp 10, d 1 and m 1, and the year 2000 goes up by one because January belongs to the
// March-based year before.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, doe 146096, this
    // is 145999 / 365 = 399; without the last term it would be 400, a year the era does not have.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// ---------------------------------------------------------------------------
// Binary form: "bplist00", the objects, a table of their offsets and a
// trailer of 32 bytes saying how wide the offsets and references are.

class BinaryReader {
public:
    explicit BinaryReader(std::string_view bytes)
        : b_(bytes) {}

    PlistValue read() {
        // The least a file can hold is the 8-byte header, an object of one byte, an offset of one
        // byte and the trailer. The check also keeps end_ from wrapping below zero.
        if (b_.size() < 8 + 1 + 1 + 32) {
            fail("a binary property list too short to hold its trailer");
        }
        end_ = b_.size() - 32;
        // The trailer is read from its seventh byte on: the width of an offset, the width of a
        // reference, then three numbers of 8 bytes for the object count, the top object's index
        // and the start of the offset table.
        offsetSize_ = byte(end_ + 6);
        refSize_ = byte(end_ + 7);
        const std::uint64_t count = unsignedAt(end_ + 8, 8);
        const std::uint64_t top = unsignedAt(end_ + 16, 8);
        table_ = unsignedAt(end_ + 24, 8);
        // Dividing the table's room by the width avoids a product that could overflow. Once this
        // holds, the table entry of an index below the count lies before the trailer, and the
        // count cannot exceed the file's size, so the vector sized from it stays in proportion.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count == 0 ||
            top >= count || table_ < 9 || table_ > end_ || (end_ - table_) / offsetSize_ < count) {
            fail("a binary property list whose trailer does not fit the file");
        }
        count_ = count;
        onPath_.assign(count, false);
        // Every visit of an object follows a reference stored in the file,
        // and only strings, numbers, dates and data are shared, so a file
        // never needs more visits than it has bytes.
        visits_ = b_.size();
        // The allowance is sixteen times the file plus 64 MiB, so that a small file with some
        // sharing still reads while its growth stays bounded.
        payload_ = 16 * b_.size() + (std::uint64_t{64} << 20);
        return object(top, 0);
    }

    /// The members of a top-level dictionary that read in full; those that
    /// do not are passed over and named in `skipped`.
    PlistValue::Dictionary readMembers(std::vector<std::string>& skipped) {
        if (b_.size() < 8 + 1 + 1 + 32) {
            fail("a binary property list too short to hold its trailer");
        }
        end_ = b_.size() - 32;
        offsetSize_ = byte(end_ + 6);
        refSize_ = byte(end_ + 7);
        const std::uint64_t objects = unsignedAt(end_ + 8, 8);
        const std::uint64_t top = unsignedAt(end_ + 16, 8);
        table_ = unsignedAt(end_ + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || objects == 0 ||
            top >= objects || table_ < 9 || table_ > end_ ||
            (end_ - table_) / offsetSize_ < objects) {
            fail("a binary property list whose trailer does not fit the file");
        }
        count_ = objects;
        visits_ = b_.size();
        payload_ = 16 * b_.size() + (std::uint64_t{64} << 20);
        // The top dictionary is opened here and not through object, where the first fault in a
        // member would throw the whole dictionary away.
        std::uint64_t at = unsignedAt(table_ + top * offsetSize_, offsetSize_);
        if (at < 8 || at >= table_ || byte(at) >> 4 != 0xD) {
            fail("a binary property list whose top level is no dictionary");
        }
        const std::uint8_t info = byte(at) & 0xF;
        ++at;
        const std::uint64_t length = count(at, info);
        // Bounds the length before it is multiplied, so that the product below cannot wrap round
        // to a small number and slip past need.
        if (length > end_ / 2 / refSize_) {
            fail("a binary property list whose object runs past its end");
        }
        need(at, length * 2 * refSize_);
        PlistValue::Dictionary members;
        for (std::uint64_t i = 0; i < length; ++i) {
            // Until the key has been read, its place in the dictionary, counted from 1, is the one
            // way to name a faulty member.
            std::string name = "member " + std::to_string(i + 1);
            try {
                // A fault inside a member leaves its containers marked.
                onPath_.assign(objects, false);
                // The top dictionary is open while its members are read, so a member that refers
                // back to it is refused as a cycle, at the cost of that member alone.
                onPath_[top] = true;
                const PlistValue key = object(reference(at + i * refSize_), 1);
                if (!key.isString()) {
                    fail("a dictionary key that is no string");
                }
                name = *key.asString();
                members.insert_or_assign(name, object(reference(at + (length + i) * refSize_), 1));
            } catch (const Unreadable& unreadable) {
                skipped.push_back(name + ": " + unreadable.why);
            }
        }
        return members;
    }

private:
    // Does not check its position; callers must have made sure that `at` lies inside the file.
    std::uint8_t byte(std::uint64_t at) const { return static_cast<std::uint8_t>(b_[at]); }

    // Reads big-endian, the order of the whole format. The bound is the file's end and not end_,
    // because the trailer is read through here too.
    std::uint64_t unsignedAt(std::uint64_t at, unsigned width) const {
        if (at > b_.size() || b_.size() - at < width) {
            fail("a binary property list that ends inside an object");
        }
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            value = value << 8 | byte(at + i);
        }
        return value;
    }

    /// Where `length` bytes from `at` lie wholly among the objects.
    void need(std::uint64_t at, std::uint64_t length) const {
        // Subtracting instead of adding keeps a length near the 64-bit limit from wrapping round
        // and passing.
        if (at > end_ || end_ - at < length) {
            fail("a binary property list whose object runs past its end");
        }
    }

    /// Keeps a file of objects shared many times over from growing into
    /// far more work and memory than the file is large.
    void charge(std::uint64_t payload) {
        // Charged at each visit, so a string that many containers share costs its length each time
        // it is copied into the result.
        if (payload > payload_) {
            fail("a binary property list whose shared objects expand beyond reason");
        }
        payload_ -= payload;
    }

    /// The count of an object whose marker's low half says 15: an integer
    /// object follows.
    std::uint64_t count(std::uint64_t& at, std::uint8_t info) const {
        // Moves `at` on to the contents when the length is stored apart. After the marker 5F, the
        // bytes 10 14 say a one-byte integer of 20, and `at` advances by 2; a marker of 53 says 3
        // outright and `at` stays.
        if (info != 0xF) {
            return info;
        }
        need(at, 1);
        const std::uint8_t marker = byte(at);
        if (marker >> 4 != 0x1 || (marker & 0xF) > 3) {
            fail("a binary property list with a malformed length");
        }
        const unsigned width = 1u << (marker & 0xF);
        need(at + 1, width);
        const std::uint64_t value = unsignedAt(at + 1, width);
        at += 1 + width;
        return value;
    }

    std::uint64_t reference(std::uint64_t at) const {
        const std::uint64_t ref = unsignedAt(at, refSize_);
        // object uses the index for onPath_ and the offset table without checking it again, so it
        // must be in range here.
        if (ref >= count_) {
            fail("a binary property list referring to an object it lacks");
        }
        return ref;
    }

    std::string text(std::uint64_t at, std::uint8_t type, std::uint8_t info) {
        // The length counts bytes for type 5 and 16-bit units for the other type.
        std::uint64_t length = count(at, info);
        if (type == 0x5) {
            need(at, length);
            // Charged double because Latin-1 letters take two bytes each once they are UTF-8.
            charge(2 * length);
            const std::string_view bytes = b_.substr(at, length);
            // Strings marked ASCII hold seven-bit text; some writers put
            // Latin-1 there, read as what it spells.
            const bool ascii =
                std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
            return ascii ? std::string(bytes) : latin1ToUtf8(bytes);
        }
        // Comes before the doubling, which could wrap for a length made up in the file.
        if (length > end_ / 2) {
            fail("a binary property list whose object runs past its end");
        }
        need(at, 2 * length);
        charge(2 * length);
        std::string out;
        out.reserve(length);
        for (std::uint64_t i = 0; i < length; ++i) {
            std::uint32_t unit = static_cast<std::uint32_t>(unsignedAt(at + 2 * i, 2));
            // Joins the two halves of a pair into one character: D83D and DE00 give 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600. The extra step of `i` passes over the second half.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
                const auto low = static_cast<std::uint32_t>(unsignedAt(at + 2 * i + 2, 2));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            // A half that found its partner is above this range by now, so what is still in it
            // stands alone. UTF-8 has no form for it.
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                fail("a binary property list holding a string with half a UTF-16 pair");
            }
            appendUtf8(out, unit);
        }
        return out;
    }

    // Reads the object and what it refers to, by recursion. The depth limit protects the stack,
    // the path marks stop cycles, and the visit count stops sharing that multiplies: thirty arrays
    // that each list the next one twice would otherwise mean over a billion visits.
    PlistValue object(std::uint64_t index, int depth) {
        if (depth > maxDepth) {
            fail("a property list nested deeper than " + std::to_string(maxDepth));
        }
        if (onPath_[index]) {
            fail("a binary property list holding itself");
        }
        if (visits_-- == 0) {
            fail("a binary property list whose shared objects expand beyond reason");
        }
        std::uint64_t at = unsignedAt(table_ + index * offsetSize_, offsetSize_);
        // Offsets below 8 would point into the header, and from table_ on into the offset table.
        if (at < 8 || at >= table_) {
            fail("a binary property list whose object lies outside its objects");
        }
        const std::uint8_t marker = byte(at++);
        const std::uint8_t type = marker >> 4, info = marker & 0xF;
        switch (type) {
        case 0x0:
            if (info == 0x8 || info == 0x9) {
                // The marker 09 is true and 08 is false.
                return PlistValue(info == 0x9);
            }
            break;
        case 0x1: {
            if (info <= 3) {
                const unsigned width = 1u << info;
                need(at, width);
                const std::uint64_t value = unsignedAt(at, width);
                // Eight bytes are two's complement; narrower ones are unsigned.
                return PlistValue(static_cast<std::int64_t>(value));
            }
            if (info == 4) {
                need(at, 16);
                const std::uint64_t high = unsignedAt(at, 8), low = unsignedAt(at + 8, 8);
                // The number fits when the upper half merely repeats the sign of the lower one. An
                // upper half of zero with the top bit of `low` set is 2^63 or more, and would turn
                // negative if it were cast.
                const bool fits = (high == 0 && low >> 63 == 0) || (~high == 0 && low >> 63 == 1);
                if (!fits) {
                    fail("a binary property list holding an integer past 64 bits");
                }
                return PlistValue(static_cast<std::int64_t>(low));
            }
            break;
        }
        case 0x2:
            if (info == 2) {
                need(at, 4);
                return PlistValue(static_cast<double>(
                    std::bit_cast<float>(static_cast<std::uint32_t>(unsignedAt(at, 4)))));
            }
            if (info == 3) {
                need(at, 8);
                return PlistValue(std::bit_cast<double>(unsignedAt(at, 8)));
            }
            break;
        case 0x3:
            if (info == 3) {
                need(at, 8);
                // The file stores seconds since 2001 as a double, just as Date does, so no
                // calendar is involved.
                return PlistValue(PlistValue::Date{std::bit_cast<double>(unsignedAt(at, 8))});
            }
            break;
        case 0x4: {
            const std::uint64_t length = count(at, info);
            need(at, length);
            charge(length);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(b_.data() + at);
            return PlistValue(PlistValue::Data(bytes, bytes + length));
        }
        case 0x5:
        case 0x6:
            return PlistValue(text(at, type, info));
        case 0x8:
            fail("a binary property list holding a UID, which only archives use");
        case 0xA:
        case 0xD: {
            const std::uint64_t length = count(at, info);
            const std::uint64_t refs = type == 0xD ? 2 : 1;
            if (length > end_ / refs / refSize_) {
                fail("a binary property list whose object runs past its end");
            }
            // After this the references lie inside the file, so `length` is no larger than the
            // file and the reserve below cannot ask for a wild amount.
            need(at, length * refs * refSize_);
            onPath_[index] = true;
            PlistValue result;
            if (type == 0xA) {
                PlistValue::Array items;
                items.reserve(length);
                for (std::uint64_t i = 0; i < length; ++i) {
                    items.push_back(object(reference(at + i * refSize_), depth + 1));
                }
                result = PlistValue(std::move(items));
            } else {
                PlistValue::Dictionary members;
                for (std::uint64_t i = 0; i < length; ++i) {
                    // The key references stand together before the value references. With three
                    // members and references of one byte, the first key is at `at` and its value
                    // at `at + 3`.
                    const PlistValue key = object(reference(at + i * refSize_), depth + 1);
                    if (!key.isString()) {
                        fail("a binary property list with a dictionary key that is no string");
                    }
                    // If a key occurs twice, the later value wins; the XML reader does the same.
                    members.insert_or_assign(
                        *key.asString(),
                        object(reference(at + (length + i) * refSize_), depth + 1));
                }
                result = PlistValue(std::move(members));
            }
            // Cleared again because the same container may rightly turn up in two places. Being
            // inside itself is what the mark is for.
            onPath_[index] = false;
            return result;
        }
        default:
            break;
        }
        // Known types with a low half that has no meaning here break out of the switch and end up
        // in this message too.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", marker);
        fail(std::string("a binary property list holding an object of kind ") + hex);
    }

    // A view of the caller's bytes, which have to outlive the reader.
    std::string_view b_;
    std::uint64_t end_ = 0;   // where the trailer starts
    std::uint64_t table_ = 0; // where the offset table starts
    std::uint64_t count_ = 0;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    std::vector<bool> onPath_; // objects being read, to refuse a cycle
    std::uint64_t visits_ = 0;
    std::uint64_t payload_ = 0;
};

// Lays a value out as a flat list of encoded objects, then joins them behind the header and adds
// the offset table and trailer. Objects are not shared, so equal strings are stored as often as
// they occur. countObjects and add must agree on how many objects a value makes, since the width
// of references is fixed from the count.
class BinaryWriter {
public:
    std::string write(const PlistValue& root) {
        count_ = countObjects(root);
        // References are written into containers during add, so their width has to be known first.
        // 256 objects have indices up to 255 and get by with one byte; 257 need two.
        refSize_ = widthOf(count_ - 1);
        // The root is added first and so gets index 0, which the trailer names as the top object.
        add(root);
        // Sized once: a domain can hold a value of megabytes, which a
        // growing string would copy again at each doubling.
        std::size_t size = 8 + 32 + objects_.size() * 8;
        for (const auto& object : objects_) {
            size += object.size();
        }
        std::string out;
        out.reserve(size);
        out = "bplist00";
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const auto& object : objects_) {
            offsets.push_back(out.size());
            out += object;
        }
        const std::uint64_t table = out.size();
        // The table starts after the last object, so a width that holds its position also holds
        // each offset before it.
        const unsigned offsetSize = widthOf(table);
        for (std::uint64_t offset : offsets) {
            appendUnsigned(out, offset, offsetSize);
        }
        // With six zero bytes, two widths and three numbers of 8 bytes the trailer comes to the 32
        // bytes that the reader expects.
        out.append(6, '\0');
        out += static_cast<char>(offsetSize);
        out += static_cast<char>(refSize_);
        appendUnsigned(out, objects_.size(), 8);
        appendUnsigned(out, 0, 8);
        appendUnsigned(out, table, 8);
        return out;
    }

private:
    static unsigned widthOf(std::uint64_t value) {
        return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFF ? 4 : 8;
    }

    static void appendUnsigned(std::string& out, std::uint64_t value, unsigned width) {
        // Counts down so that the highest byte goes out first; the test decrements before use,
        // which lets an unsigned index reach 0.
        for (unsigned i = width; i-- > 0;) {
            out += static_cast<char>(value >> (8 * i) & 0xFF);
        }
    }

    static void appendInteger(std::string& out, std::int64_t value) {
        const auto bits = static_cast<std::uint64_t>(value);
        // Negative numbers take the full 8 bytes, because narrower integers are read back as
        // unsigned: -1 in one byte would return as 255.
        const unsigned width = value < 0 ? 8 : widthOf(bits);
        // The marker's low half is the power of two of the width, so 4 bytes give 12.
        out += static_cast<char>(0x10 | std::countr_zero(width));
        appendUnsigned(out, bits, width);
    }

    static void appendMarker(std::string& out, std::uint8_t type, std::uint64_t count) {
        // Up to 14 the count sits in the marker itself. An array of 20 is written as AF 10 14: 15
        // in the low half, then the count as an integer object.
        if (count < 15) {
            out += static_cast<char>(type << 4 | count);
        } else {
            out += static_cast<char>(type << 4 | 0xF);
            appendInteger(out, static_cast<std::int64_t>(count));
        }
    }

    static std::uint64_t countObjects(const PlistValue& value) {
        std::uint64_t n = 1;
        if (const auto* items = value.asArray()) {
            for (const auto& item : *items) {
                n += countObjects(item);
            }
        } else if (const auto* members = value.asDictionary()) {
            for (const auto& member : *members) {
                // The extra one is the key, which is an object of its own.
                n += 1 + countObjects(member.second);
            }
        }
        return n;
    }

    // Takes the index before the contents are known, so a container comes before what it holds and
    // the root stays first.
    std::uint64_t reserve() {
        objects_.emplace_back();
        return objects_.size() - 1;
    }

    std::uint64_t addString(const std::string& text) {
        const std::uint64_t index = reserve();
        // This reference holds because no object is added before the string is finished. Growing
        // the vector would leave it dangling.
        std::string& out = objects_[index];
        if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
            appendMarker(out, 0x5, text.size());
            out += text;
            return index;
        }
        std::string units;
        const bool ok = decodeUtf8(text, [&](std::uint32_t c) {
            if (c >= 0x10000) {
                // Splits a character past U+FFFF into a UTF-16 pair: 0x1F600 less 0x10000 is
                // 0xF600, which gives D83D and DE00.
                c -= 0x10000;
                appendUnsigned(units, 0xD800 + (c >> 10), 2);
                c = 0xDC00 + (c & 0x3FF);
            }
            appendUnsigned(units, c, 2);
        });
        if (!ok) {
            fail("a string that is not UTF-8");
        }
        // The length is in 16-bit units, so a character written as a pair counts as two.
        appendMarker(out, 0x6, units.size() / 2);
        out += units;
        return index;
    }

    std::uint64_t add(const PlistValue& value) {
        if (const std::string* s = value.asString()) {
            return addString(*s);
        }
        const std::uint64_t index = reserve();
        // Built apart from objects_, since adding the members below grows that vector and would
        // invalidate a reference into it.
        std::string bytes;
        if (const bool* b = value.asBool()) {
            bytes += static_cast<char>(*b ? 0x09 : 0x08);
        } else if (const std::int64_t* i = value.asInteger()) {
            appendInteger(bytes, *i);
        } else if (const double* r = value.asReal()) {
            // This marker says a real of 8 bytes, the one width written here; dates below use the
            // same layout under their own marker.
            bytes += '\x23';
            appendUnsigned(bytes, std::bit_cast<std::uint64_t>(*r), 8);
        } else if (const PlistValue::Date* d = value.asDate()) {
            bytes += '\x33';
            appendUnsigned(bytes, std::bit_cast<std::uint64_t>(d->secondsSinceReferenceDate), 8);
        } else if (const PlistValue::Data* data = value.asData()) {
            appendMarker(bytes, 0x4, data->size());
            bytes.append(reinterpret_cast<const char*>(data->data()), data->size());
        } else if (const PlistValue::Array* items = value.asArray()) {
            std::vector<std::uint64_t> refs;
            refs.reserve(items->size());
            for (const auto& item : *items) {
                refs.push_back(add(item));
            }
            appendMarker(bytes, 0xA, refs.size());
            for (std::uint64_t ref : refs) {
                appendUnsigned(bytes, ref, refSize_);
            }
        } else if (const PlistValue::Dictionary* members = value.asDictionary()) {
            std::vector<std::uint64_t> keys, values;
            keys.reserve(members->size());
            values.reserve(members->size());
            // Keys and values are gathered in two passes because the format lists the references
            // in two runs. Both walk the unchanged dictionary in the same order, which is what
            // pairs a key with its value.
            for (const auto& [key, member] : *members) {
                keys.push_back(addString(key));
            }
            for (const auto& [key, member] : *members) {
                values.push_back(add(member));
            }
            appendMarker(bytes, 0xD, keys.size());
            for (std::uint64_t ref : keys) {
                appendUnsigned(bytes, ref, refSize_);
            }
            for (std::uint64_t ref : values) {
                appendUnsigned(bytes, ref, refSize_);
            }
        }
        objects_[index] = std::move(bytes);
        return index;
    }

    std::uint64_t count_ = 0;
    unsigned refSize_ = 1;
    std::vector<std::string> objects_;
};

// ---------------------------------------------------------------------------
// XML form: the plist document type's elements, with comments, CDATA,
// character references and the five named entities.

class XmlReader {
public:
    explicit XmlReader(std::string_view bytes)
        : s_(bytes) {}

    PlistValue read() {
        // Skips a UTF-8 byte order mark, which would otherwise count as text before the first
        // element.
        if (s_.starts_with("\xEF\xBB\xBF")) {
            p_ = 3;
        }
        // Files declared in Latin-1, or written in it whatever they declare,
        // are read as the text they spell; anything else is UTF-8.
        latin1_ = !isUtf8(s_.substr(p_));
        skipProlog();
        Tag tag = openTag();
        PlistValue value;
        if (tag.name == "plist") {
            if (tag.empty) {
                fail("an empty <plist> element");
            }
            skipSpaceAndComments();
            value = element(openTag(), 0);
            skipSpaceAndComments();
            closeTag("plist");
        } else {
            // Files cut out of a whole one may keep its end tag.
            value = element(tag, 0);
            skipSpaceAndComments();
            if (at("</plist")) {
                closeTag("plist");
            }
        }
        skipSpaceAndComments();
        // The strict reading accepts nothing but space and comments after the list.
        if (p_ != s_.size()) {
            fail("text after the property list");
        }
        return value;
    }

    /// The members of a top-level dictionary that read in full; those that
    /// do not are passed over and named in `skipped`. Members after a fault
    /// that leaves no way to find the next one are lost with it.
    PlistValue::Dictionary readMembers(std::vector<std::string>& skipped) {
        if (s_.starts_with("\xEF\xBB\xBF")) {
            p_ = 3;
        }
        latin1_ = !isUtf8(s_.substr(p_));
        skipProlog();
        Tag tag = openTag();
        if (tag.name == "plist" && !tag.empty) {
            skipSpaceAndComments();
            tag = openTag();
        }
        if (tag.name != "dict") {
            fail("a property list whose top level is no dictionary");
        }
        PlistValue::Dictionary members;
        if (tag.empty) {
            return members;
        }
        std::string key;
        try {
            for (;;) {
                skipSpaceAndComments();
                // The input's end and an end tag of whatever name both count as the end of the
                // dictionary, so a file that was cut short keeps its members. The strict reading
                // refuses both.
                if (p_ == s_.size() || at("</")) {
                    return members;
                }
                const Tag keyTag = openTag();
                if (keyTag.name != "key") {
                    fail("<" + std::string(keyTag.name) + "> where a <dict> needs a <key>");
                }
                key = text(keyTag);
                skipSpaceAndComments();
                if (at("</")) {
                    fail("a <key> without a value");
                }
                // A fault can strike deep inside the value. Going back to the value's start lets
                // skipElement find the matching end tag from a known place.
                const std::size_t start = p_;
                try {
                    members.insert_or_assign(key, element(openTag(), 1));
                } catch (const Unreadable& unreadable) {
                    skipped.push_back(key + ": " + unreadable.why);
                    p_ = start;
                    try {
                        skipElement();
                    } catch (const Unreadable&) {
                        return members; // nothing after it can be found
                    }
                }
                // Without this, a fault before the next key is read would be reported under the
                // name of the member just dealt with.
                key.clear();
            }
        } catch (const Unreadable& unreadable) {
            skipped.push_back((key.empty() ? "the members after the last read" : key) + ": " +
                              unreadable.why);
        }
        return members;
    }

private:
    // The name is a view into the input, not a copy. `empty` marks the form <x/>, after which no
    // end tag may be looked for.
    struct Tag {
        std::string_view name;
        bool empty = false;
    };

    /// Passes over one element and everything in it, whatever it holds.
    void skipElement() {
        const Tag tag = openTag();
        if (tag.empty) {
            return;
        }
        // Counts the open elements of the same name and ignores others, so broken nesting inside
        // does not matter. In an array holding <array/> and one further array, the depth goes 1,
        // 1, 2, 1, 0.
        int depth = 1;
        while (depth > 0) {
            const auto next = s_.find('<', p_);
            if (next == std::string_view::npos) {
                fail("an unclosed <" + std::string(tag.name) + "> element");
            }
            p_ = next;
            // Comments and CDATA are passed over whole, since a "<" inside them is no tag and
            // would upset the count.
            if (at("<!--")) {
                skipPast("-->", "comment");
            } else if (at("<![CDATA[")) {
                skipPast("]]>", "CDATA section");
            } else if (at("</")) {
                const std::size_t start = p_ + 2;
                skipPast(">", "end tag");
                // Spaces may stand before the ">" of an end tag, so they are cut off before the
                // names are compared.
                if (trimmed(s_.substr(start, p_ - 1 - start)) == tag.name) {
                    --depth;
                }
            } else if (const Tag inner = openTag(); !inner.empty && inner.name == tag.name) {
                ++depth;
            }
        }
    }

    // p_ may equal the input's length, where this compares against an empty view and says no.
    bool at(std::string_view text) const { return s_.substr(p_).starts_with(text); }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void skipPast(std::string_view end, const char* what) {
        const auto found = s_.find(end, p_);
        if (found == std::string_view::npos) {
            fail(std::string("an unclosed ") + what);
        }
        p_ = found + end.size();
    }

    void skipSpaceAndComments() {
        for (;;) {
            while (p_ < s_.size() && isSpace(s_[p_])) {
                ++p_;
            }
            if (!at("<!--")) {
                return;
            }
            skipPast("-->", "comment");
        }
    }

    void skipProlog() {
        for (;;) {
            skipSpaceAndComments();
            if (at("<?")) {
                skipPast("?>", "processing instruction");
            } else if (at("<!DOCTYPE")) {
                const auto close = s_.find('>', p_);
                const auto subset = s_.find('[', p_);
                // A "[" before the first ">" opens a list of declarations that have their own ">",
                // so the end is then "]>". If there is no "[", find returns its largest value and
                // the plain ">" is used.
                skipPast(subset < close ? "]>" : ">", "document type");
            } else {
                return;
            }
        }
    }

    Tag openTag() {
        // Refusing an end tag here keeps a missing value from swallowing the end tag of the
        // container around it.
        if (!at("<") || at("</")) {
            fail(p_ >= s_.size() ? "a property list that ends before its value"
                                 : "text where an element belongs");
        }
        ++p_;
        const std::size_t start = p_;
        while (p_ < s_.size() && !isSpace(s_[p_]) && s_[p_] != '>' && s_[p_] != '/') {
            ++p_;
        }
        Tag tag{s_.substr(start, p_ - start)};
        // Attributes (the version of <plist>) are passed over.
        char quote = 0;
        for (; p_ < s_.size(); ++p_) {
            const char c = s_[p_];
            // Inside quotes a ">" belongs to the attribute's value. The quote that opened it is
            // the one that closes it, so "it's" in double quotes does not end early.
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                // A slash just before the ">" makes the element empty, with or without a space
                // before it, as in <dict/> and <dict />.
                tag.empty = p_ > start && s_[p_ - 1] == '/';
                ++p_;
                if (tag.name.empty()) {
                    fail("an element without a name");
                }
                return tag;
            }
        }
        fail("an unclosed <" + std::string(tag.name) + "> tag");
    }

    void closeTag(std::string_view name) {
        const std::string close = "</" + std::string(name);
        if (!at(close)) {
            fail("an unclosed <" + std::string(name) + "> element");
        }
        p_ += close.size();
        while (p_ < s_.size() && isSpace(s_[p_])) {
            ++p_;
        }
        // The name was compared as a prefix so far. For "</plists>" the "s" stands here and is
        // refused.
        if (!at(">")) {
            fail("an unclosed <" + std::string(name) + "> element");
        }
        ++p_;
    }

    void appendRaw(std::string& out, std::string_view raw) const {
        // The conversion is left until text is taken out. Markup is ASCII in both encodings, so
        // the search for tags can work on the raw bytes.
        if (latin1_) {
            out += latin1ToUtf8(raw);
        } else {
            out += raw;
        }
    }

    /// The text of an element up to its end tag, references resolved.
    std::string text(const Tag& tag) {
        std::string out;
        if (tag.empty) {
            return out;
        }
        for (;;) {
            const std::size_t next = s_.find_first_of("<&", p_);
            if (next == std::string_view::npos) {
                fail("an unclosed <" + std::string(tag.name) + "> element");
            }
            // Text is copied in stretches between markup, so references and CDATA can be handled
            // apart and comments leave no trace in the value.
            appendRaw(out, s_.substr(p_, next - p_));
            p_ = next;
            if (s_[p_] == '&') {
                reference(out);
            } else if (at("<![CDATA[")) {
                // Steps over the 9 characters of the opening mark. What follows is copied as it
                // stands, so "&amp;" inside CDATA remains five characters.
                p_ += 9;
                const auto end = s_.find("]]>", p_);
                if (end == std::string_view::npos) {
                    fail("an unclosed CDATA section");
                }
                appendRaw(out, s_.substr(p_, end - p_));
                p_ = end + 3;
            } else if (at("<!--")) {
                skipPast("-->", "comment");
            } else {
                // A start tag inside text also comes here, does not match the end tag and is
                // refused, so these elements cannot have children.
                closeTag(tag.name);
                return out;
            }
        }
    }

    void reference(std::string& out) {
        const auto semicolon = s_.find(';', p_);
        // The longest plain reference, &#x10FFFF;, has its semicolon 9 places on. The limit leaves
        // room for a few leading zeros and keeps a stray "&" from reaching for a semicolon further
        // along in the text.
        if (semicolon == std::string_view::npos || semicolon - p_ > 12) {
            fail("a bare \"&\" in text");
        }
        const std::string_view name = s_.substr(p_ + 1, semicolon - p_ - 1);
        p_ = semicolon + 1;
        static constexpr std::pair<std::string_view, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [entity, c] : named) {
            if (name == entity) {
                out += c;
                return;
            }
        }
        std::uint32_t code = 0;
        const bool hex = name.starts_with("#x") || name.starts_with("#X");
        // The min keeps substr within the name when it is empty, as in "&;", where a start of 1
        // would throw out_of_range.
        const std::string_view digits =
            name.substr(std::min<std::size_t>(hex ? 2 : 1, name.size()));
        if (name.starts_with("#") && !digits.empty()) {
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // The digits must be used up to the last, so "&#12x;" is refused. "&#xE9;" gives 233,
            // and surrogates are refused because UTF-8 has no form for them.
            if (error == std::errc() && end == digits.data() + digits.size() && code <= 0x10FFFF &&
                (code < 0xD800 || code > 0xDFFF)) {
                appendUtf8(out, code);
                return;
            }
        }
        fail("an unknown reference &" + std::string(name) + ";");
    }

    static std::string_view trimmed(std::string_view text) {
        while (!text.empty() && isSpace(text.front())) {
            text.remove_prefix(1);
        }
        while (!text.empty() && isSpace(text.back())) {
            text.remove_suffix(1);
        }
        return text;
    }

    static std::int64_t integer(std::string_view text) {
        const std::string_view whole = trimmed(text);
        std::string_view digits = whole;
        const bool negative = digits.starts_with('-');
        if (negative || digits.starts_with('+')) {
            digits.remove_prefix(1);
        }
        const bool hex = digits.starts_with("0x") || digits.starts_with("0X");
        if (hex) {
            digits.remove_prefix(2);
        }
        // The sign is handled apart and the digits read as unsigned, so that the smallest number
        // can be held: its magnitude 2^63 is one more than a positive 64-bit integer may have.
        std::uint64_t magnitude = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, hex ? 16 : 10);
        const bool fits = negative ? magnitude <= std::uint64_t{1} << 63 : magnitude >> 63 == 0;
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            !fits) {
            fail("<integer>" + std::string(whole) + "</integer>, which is no 64-bit integer");
        }
        // Subtracting from 0 in unsigned arithmetic gives the two's complement without overflow,
        // even for 2^63. "-0x10" comes out as -16.
        return negative ? static_cast<std::int64_t>(0 - magnitude)
                        : static_cast<std::int64_t>(magnitude);
    }

    static double real(std::string_view text) {
        const std::string_view whole = trimmed(text);
        std::string lower;
        for (char c : whole) {
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        // The words are compared in lower case, so "NaN" and "Infinity" are understood too.
        if (lower == "nan") {
            return std::numeric_limits<double>::quiet_NaN();
        }
        for (const char* name : {"inf", "+inf", "infinity", "+infinity"}) {
            if (lower == name) {
                return std::numeric_limits<double>::infinity();
            }
        }
        if (lower == "-inf" || lower == "-infinity") {
            return -std::numeric_limits<double>::infinity();
        }
        std::string_view digits = whole;
        // from_chars does not accept a leading plus, so it is taken off first.
        if (digits.starts_with('+')) {
            digits.remove_prefix(1);
        }
        double value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A number too large for a double, such as 1e999, is reported as out of range and refused
        // rather than read as infinity.
        if (digits.empty() || end != digits.data() + digits.size() || error != std::errc()) {
            fail("<real>" + std::string(whole) + "</real>, which is no number");
        }
        return value;
    }

    /// "2026-12-16T09:30:00Z", the only form property lists write.
    static PlistValue::Date date(std::string_view text) {
        const std::string_view whole = trimmed(text);
        std::string_view rest = whole;
        // Takes one field and the character after it off the front of `rest`. It fails unless it
        // finds at least `minDigits` digits followed by exactly `after`, so "2026-1-05" stops at
        // the month.
        auto number = [&](std::size_t minDigits, std::size_t maxDigits, char after,
                          std::int64_t& value) {
            std::size_t n = 0;
            while (n < rest.size() && n < maxDigits && rest[n] >= '0' && rest[n] <= '9') {
                ++n;
            }
            if (n < minDigits || n >= rest.size() || rest[n] != after) {
                return false;
            }
            std::from_chars(rest.data(), rest.data() + n, value);
            rest.remove_prefix(n + 1);
            return true;
        };
        // A minus in front belongs to the year: "-0044-03-15T00:00:00Z" has the year -44.
        const bool bc = rest.starts_with('-');
        if (bc) {
            rest.remove_prefix(1);
        }
        std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        // The order of the calls is the format, as each starts where the last one stopped. && ends
        // the chain at the first failure, and twelve digits of year fit easily into 64 bits.
        const bool parsed = number(4, 12, '-', year) && number(2, 2, '-', month) &&
                            number(2, 2, 'T', day) && number(2, 2, ':', hour) &&
                            number(2, 2, ':', minute) && number(2, 2, 'Z', second) && rest.empty();
        // A second of 60 is allowed for leap seconds and simply counts on into the next minute.
        if (!parsed || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
            second > 60) {
            fail("<date>" + std::string(whole) + "</date>, which is no date");
        }
        const std::int64_t days = daysFromCivil(bc ? -year : year, static_cast<unsigned>(month),
                                                static_cast<unsigned>(day)) -
                                  referenceDay;
        // "2001-01-02T00:00:01Z" is one day and one second past the reference, so it gives 86401.
        return {static_cast<double>(days) * 86400.0 +
                static_cast<double>(hour * 3600 + minute * 60 + second)};
    }

    // Each character adds 6 bits, and a byte is taken off the top once 8 are held. For "TW" the
    // values 19 and 22 make 12 bits; shifting by 4 gives 77, the byte "M", and 4 bits stay for the
    // next character.
    static PlistValue::Data base64(std::string_view text) {
        PlistValue::Data out;
        std::uint32_t bits = 0;
        int held = 0;
        bool padded = false;
        for (char c : text) {
            int v;
            if (c >= 'A' && c <= 'Z') {
                v = c - 'A';
            } else if (c >= 'a' && c <= 'z') {
                v = c - 'a' + 26;
            } else if (c >= '0' && c <= '9') {
                v = c - '0' + 52;
            } else if (c == '+') {
                v = 62;
            } else if (c == '/') {
                v = 63;
            } else if (c == '=') {
                // After the first "=" only more of them or space may follow. Bits still held at
                // the end are dropped as padding.
                padded = true;
                continue;
            } else if (isSpace(c)) {
                continue;
            } else {
                fail("<data> that is not Base64");
            }
            if (padded) {
                fail("<data> that is not Base64");
            }
            bits = bits << 6 | static_cast<std::uint32_t>(v);
            held += 6;
            if (held >= 8) {
                held -= 8;
                out.push_back(static_cast<std::uint8_t>(bits >> held & 0xFF));
            }
        }
        return out;
    }

    // The start tag has been read when this is called, and p_ stands behind the end tag when it
    // returns. Containers call it again one level deeper, which the depth limit keeps from
    // exhausting the stack.
    PlistValue element(const Tag& tag, int depth) {
        if (depth > maxDepth) {
            fail("a property list nested deeper than " + std::to_string(maxDepth));
        }
        const std::string_view name = tag.name;
        if (name == "dict") {
            PlistValue::Dictionary members;
            if (tag.empty) {
                return PlistValue(std::move(members));
            }
            for (;;) {
                skipSpaceAndComments();
                if (p_ == s_.size()) {
                    fail("an unclosed <dict> element");
                }
                if (at("</")) {
                    closeTag("dict");
                    return PlistValue(std::move(members));
                }
                const Tag keyTag = openTag();
                if (keyTag.name != "key") {
                    fail("<" + std::string(keyTag.name) + "> where a <dict> needs a <key>");
                }
                std::string key = text(keyTag);
                skipSpaceAndComments();
                if (at("</")) {
                    fail("a <key> without a value");
                }
                members.insert_or_assign(std::move(key), element(openTag(), depth + 1));
            }
        }
        if (name == "array") {
            PlistValue::Array items;
            if (tag.empty) {
                return PlistValue(std::move(items));
            }
            for (;;) {
                skipSpaceAndComments();
                if (p_ == s_.size()) {
                    fail("an unclosed <array> element");
                }
                if (at("</")) {
                    closeTag("array");
                    return PlistValue(std::move(items));
                }
                items.push_back(element(openTag(), depth + 1));
            }
        }
        if (name == "string") {
            return PlistValue(text(tag));
        }
        if (name == "integer") {
            return PlistValue(integer(text(tag)));
        }
        if (name == "real") {
            return PlistValue(real(text(tag)));
        }
        if (name == "true" || name == "false") {
            // Lets <true></true> pass as well as <true/>, with space inside if need be. For the
            // short form text returns an empty string without looking further.
            if (!trimmed(text(tag)).empty()) {
                fail("text inside <" + std::string(name) + ">");
            }
            return PlistValue(name == "true");
        }
        if (name == "date") {
            return PlistValue(date(text(tag)));
        }
        if (name == "data") {
            return PlistValue(base64(text(tag)));
        }
        fail("an unknown element <" + std::string(name) + ">");
    }

    // A view of the caller's bytes, which must stay in place while the reader and the tags it
    // hands out are in use.
    std::string_view s_;
    std::size_t p_ = 0;
    bool latin1_ = false;
};

// Builds the document in out_ from the top down, one element a line and one tab a level. A fault
// throws in the middle, and the text so far is lost with the writer.
class XmlWriter {
public:
    std::string write(const PlistValue& root) {
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n";
        element(root, 0);
        out_ += "</plist>\n";
        // A member is not moved by a plain return, so the move spares a copy of the whole text. It
        // leaves the writer without its output.
        return std::move(out_);
    }

private:
    void indent(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }

    void escaped(std::string_view text) {
        // Checked before anything is added, since the loop below passes bytes of longer sequences
        // on unseen.
        if (!isUtf8(text)) {
            fail("a string that is not UTF-8");
        }
        for (char c : text) {
            switch (c) {
            case '<':
                out_ += "&lt;";
                break;
            case '>':
                out_ += "&gt;";
                break;
            case '&':
                out_ += "&amp;";
                break;
            default:
                // A carriage return goes as a reference, so that a reader's
                // line-end handling cannot change it. XML cannot carry the
                // other control characters at all, not even as references.
                if (c == '\r') {
                    out_ += "&#13;";
                } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                    fail("a string holding a control character, which XML cannot carry");
                } else {
                    out_ += c;
                }
            }
        }
    }

    void tagged(std::string_view name, std::string_view content) {
        out_ += "<";
        out_ += name;
        out_ += ">";
        out_ += content;
        out_ += "</";
        out_ += name;
        out_ += ">\n";
    }

    static std::string dateText(double seconds) {
        // Written as a negation so that NaN, for which each comparison is false, is refused along
        // with the infinities. The limit, some 95,000 years either way, also keeps the cast to an
        // integer in range.
        if (!(std::fabs(seconds) <= 3.0e12)) {
            fail("a date an XML property list cannot hold");
        }
        // Fractions of a second are cut off downwards, as the text has no place for them: -0.5
        // becomes -1.
        const auto whole = static_cast<std::int64_t>(std::floor(seconds));
        // Rounds down for times before 2001 too. Second -1 gives day -1 and a rest of 86399, which
        // is 23:59:59 on 2000-12-31.
        const std::int64_t days = (whole >= 0 ? whole : whole - 86399) / 86400;
        const std::int64_t rest = whole - days * 86400;
        const Civil civil = civilFromDays(days + referenceDay);
        char text[64];
        // The sign is printed apart so that the year keeps four digits: -44 becomes "-0044", where
        // %04 on the signed number would give "-044", which date does not read.
        std::snprintf(text, sizeof text, "%s%04lld-%02u-%02uT%02d:%02d:%02dZ",
                      civil.year < 0 ? "-" : "", static_cast<long long>(std::llabs(civil.year)),
                      civil.month, civil.day, static_cast<int>(rest / 3600),
                      static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
        return text;
    }

    static std::string realText(double value) {
        if (std::isnan(value)) {
            return "nan";
        }
        if (std::isinf(value)) {
            return value > 0 ? "+infinity" : "-infinity";
        }
        char text[32];
        // Gives the shortest text that reads back as the same double, whatever the locale. It
        // writes no terminator, so the string is made from the end pointer.
        const auto result = std::to_chars(text, text + sizeof text, value);
        return std::string(text, result.ptr);
    }

    static std::string base64(const PlistValue::Data& data) {
        static constexpr char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (std::size_t i = 0; i < data.size(); i += 3) {
            // Bytes missing from the last group count as zero, and "=" takes their places below.
            // The single byte 4D gives "TQ==".
            const std::uint32_t n = data[i] << 16 | (i + 1 < data.size() ? data[i + 1] << 8 : 0) |
                                    (i + 2 < data.size() ? data[i + 2] : 0);
            out += alphabet[n >> 18 & 63];
            out += alphabet[n >> 12 & 63];
            out += i + 1 < data.size() ? alphabet[n >> 6 & 63] : '=';
            out += i + 2 < data.size() ? alphabet[n & 63] : '=';
        }
        return out;
    }

    void element(const PlistValue& value, int depth) {
        indent(depth);
        if (const bool* b = value.asBool()) {
            out_ += *b ? "<true/>\n" : "<false/>\n";
        } else if (const std::int64_t* i = value.asInteger()) {
            tagged("integer", std::to_string(*i));
        } else if (const double* r = value.asReal()) {
            tagged("real", realText(*r));
        } else if (const std::string* s = value.asString()) {
            out_ += "<string>";
            escaped(*s);
            out_ += "</string>\n";
        } else if (const PlistValue::Date* d = value.asDate()) {
            tagged("date", dateText(d->secondsSinceReferenceDate));
        } else if (const PlistValue::Data* data = value.asData()) {
            tagged("data", base64(*data));
        } else if (const PlistValue::Array* items = value.asArray()) {
            // An empty container is written as one self-closing tag, which the reader takes as a
            // container without members.
            if (items->empty()) {
                out_ += "<array/>\n";
                return;
            }
            out_ += "<array>\n";
            for (const auto& item : *items) {
                element(item, depth + 1);
            }
            indent(depth);
            out_ += "</array>\n";
        } else if (const PlistValue::Dictionary* members = value.asDictionary()) {
            if (members->empty()) {
                out_ += "<dict/>\n";
                return;
            }
            out_ += "<dict>\n";
            for (const auto& [key, member] : *members) {
                // The key and its value go on lines of their own at the same depth; element
                // indents the value itself.
                indent(depth + 1);
                out_ += "<key>";
                escaped(key);
                out_ += "</key>\n";
                element(member, depth + 1);
            }
            indent(depth);
            out_ += "</dict>\n";
        }
    }

    std::string out_;
};

} // namespace

// `error` may be null and is left untouched on success. Running out of memory is caught here
// because the sizes come from the file, and a bad file should not end the program.
std::optional<PlistValue> propertyListFromData(std::string_view bytes, std::string* error) {
    try {
        if (bytes.starts_with("bplist")) {
            // Other versions are refused here by name. Passed on to the XML reader, they would be
            // reported as misplaced text.
            if (!bytes.starts_with("bplist00")) {
                fail("a binary property list of a later version than 00");
            }
            return BinaryReader(bytes).read();
        }
        if (bytes.empty()) {
            fail("an empty file");
        }
        return XmlReader(bytes).read();
    } catch (const Unreadable& unreadable) {
        if (error) {
            *error = unreadable.why;
        }
    } catch (const std::bad_alloc&) {
        if (error) {
            *error = "a property list too large to read";
        }
    }
    return std::nullopt;
}

// Gives nullopt when the top level itself cannot be read as a dictionary, and otherwise what could
// be saved, which may be nothing. `skipped` is replaced in either case and may be null.
std::optional<PlistValue::Dictionary>
readableMembersOfPropertyList(std::string_view bytes, std::vector<std::string>* skipped) {
    std::vector<std::string> passed;
    std::optional<PlistValue::Dictionary> members;
    try {
        if (bytes.starts_with("bplist00")) {
            members = BinaryReader(bytes).readMembers(passed);
        } else if (!bytes.empty() && !bytes.starts_with("bplist")) {
            members = XmlReader(bytes).readMembers(passed);
        }
    } catch (const Unreadable&) {
    } catch (const std::bad_alloc&) {
    }
    if (skipped) {
        *skipped = std::move(passed);
    }
    return members;
}

// Fails for text that is not UTF-8 and, in XML alone, for control characters and dates out of
// reach. The same value can therefore be writable as binary and not as XML.
std::optional<std::string> dataFromPropertyList(const PlistValue& value, PropertyListFormat format,
                                                std::string* error) {
    try {
        if (format == PropertyListFormat::binary) {
            return BinaryWriter().write(value);
        }
        return XmlWriter().write(value);
    } catch (const Unreadable& unwritable) {
        if (error) {
            *error = unwritable.why;
        }
    }
    return std::nullopt;
}

} // namespace mac
