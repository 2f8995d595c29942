#pragma once

// Reading one Accessibility attribute as the type the caller expects: the
// value when the read succeeds and has that type, else nothing.

#include "mac/Accessibility.h"

#include <optional>
#include <string_view>
#include <variant>

namespace dovrane::keys {

template <class T>
std::optional<T> axRead(const mac::AXUIElement& element, std::string_view attribute) {
    mac::AXValue value;
    if (mac::AXUIElementCopyAttributeValue(element, attribute, value) != mac::kAXErrorSuccess)
        return std::nullopt;
    if (auto* v = std::get_if<T>(&value))
        return std::move(*v);
    return std::nullopt;
}

} // namespace dovrane::keys
