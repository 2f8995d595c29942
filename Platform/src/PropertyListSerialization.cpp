/*
 * Converts between property list bytes and PlistValue trees by way of libplist nodes. Reading
 * parses the bytes into a node tree, which fromNode copies recursively into values; writing builds
 * a tree with toNode and serializes it as binary or XML. In both directions one Node owns the root
 * and frees the whole tree, so results hold no pointers into libplist memory.
 */
#include "mac/PropertyListSerialization.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <plist/plist.h>

namespace mac {
namespace {

using dovrane::PlistValue;

// Deeper nesting than this is no settings file; it is dropped rather than
// recursed into.
constexpr int maxDepth = 256;

// plist_free releases a node with all its children, so only roots may be wrapped; nodes met while
// walking a tree are borrowed.
struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Copies one node and what lies below it, leaving ownership with the caller. No value at the root
// fails the whole read, while deeper down it only drops that element.
std::optional<PlistValue> fromNode(plist_t node, int depth) {
    if (!node || depth > maxDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PlistValue(value != 0);
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 unsigned bits; negative numbers
        // arrive in two's complement.
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return PlistValue(static_cast<std::int64_t>(value));
    }
    case PLIST_UID: {
        // A UID becomes a plain integer, so writing the value back yields an integer node.
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return PlistValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PlistValue(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* text = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING) {
            plist_get_string_val(node, &text);
        } else {
            plist_get_key_val(node, &text);
        }
        // The getter allocates the text, so it is copied and then freed; a null result reads as an
        // empty string.
        std::string value = text ? text : "";
        std::free(text);
        return PlistValue(std::move(value));
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return PlistValue(PlistValue::Date{seconds + microseconds / 1e6});
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        PlistValue::Data value(bytes, bytes + length);
        std::free(bytes);
        return PlistValue(std::move(value));
    }
    case PLIST_ARRAY: {
        PlistValue::Array items;
        const std::uint32_t count = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Skipped items leave no gap: if the second of three cannot be converted, the third
            // moves to index 1.
            if (auto item = fromNode(plist_array_get_item(node, i), depth + 1)) {
                items.push_back(std::move(*item));
            }
        }
        return PlistValue(std::move(items));
    }
    case PLIST_DICT: {
        PlistValue::Dictionary members;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // A null item marks the end of the dictionary. The key is allocated afresh for each
            // member and must be freed on every path, whereas the item still belongs to the tree.
            if (!item) {
                std::free(key);
                break;
            }
            if (key) {
                if (auto value = fromNode(item, depth + 1)) {
                    // Should a key come twice, the later value wins.
                    members.insert_or_assign(key, std::move(*value));
                }
            }
            std::free(key);
        }
        std::free(it);
        return PlistValue(std::move(members));
    }
    default:
        return std::nullopt;
    }
}

// Builds a new node tree that the caller must free. Children are handed over to their array or
// dictionary as they are added, so freeing the root is enough.
plist_t toNode(const PlistValue& value) {
    if (const bool* b = value.asBool()) {
        return plist_new_bool(*b ? 1 : 0);
    }
    if (const std::int64_t* i = value.asInteger()) {
        // The cast keeps the bit pattern, so -1 is stored as 64 one bits and fromNode turns it
        // back into -1.
        return plist_new_uint(static_cast<std::uint64_t>(*i));
    }
    if (const double* r = value.asReal()) {
        return plist_new_real(*r);
    }
    if (const std::string* s = value.asString()) {
        return plist_new_string(s->c_str());
    }
    if (const PlistValue::Date* d = value.asDate()) {
        // Flooring keeps the microseconds from going negative: -0.25 becomes second -1 plus 750000
        // microseconds, which fromNode adds up to -0.25 again.
        const double seconds = std::floor(d->secondsSinceReferenceDate);
        const double micro = std::round((d->secondsSinceReferenceDate - seconds) * 1e6);
        return plist_new_date(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(micro));
    }
    if (const PlistValue::Data* data = value.asData()) {
        return plist_new_data(reinterpret_cast<const char*>(data->data()), data->size());
    }
    if (const PlistValue::Array* items = value.asArray()) {
        plist_t array = plist_new_array();
        for (const auto& item : *items) {
            plist_array_append_item(array, toNode(item));
        }
        return array;
    }
    // Only a dictionary may get this far, since asDictionary is dereferenced unchecked; a new kind
    // of PlistValue needs its own branch above.
    plist_t dict = plist_new_dict();
    for (const auto& [key, member] : *value.asDictionary()) {
        plist_dict_set_item(dict, key.c_str(), toNode(member));
    }
    return dict;
}

} // namespace

std::optional<PlistValue> propertyListFromData(std::string_view bytes) {
    // The parser takes a 32-bit length, and a larger size would wrap in the cast below: 4294967296
    // bytes would become 0.
    if (bytes.empty() || bytes.size() > UINT32_MAX) {
        return std::nullopt;
    }
    // The root starts out null, so input that does not parse reaches fromNode as a null node and
    // gives no value.
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    Node owned(root);
    return fromNode(root, 0);
}

std::string dataFromPropertyList(const PlistValue& value, PropertyListFormat format) {
    Node root(toNode(value));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == PropertyListFormat::binary) {
        plist_to_bin(root.get(), &bytes, &length);
    } else {
        plist_to_xml(root.get(), &bytes, &length);
    }
    // The length is passed explicitly because binary output can contain zero bytes. With no buffer
    // the length stays 0 and the result is empty.
    std::string out(bytes ? bytes : "", length);
    if (format == PropertyListFormat::binary) {
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml_free(bytes);
    }
    return out;
}

} // namespace mac
