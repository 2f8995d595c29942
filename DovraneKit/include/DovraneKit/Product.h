#pragma once

// The product's name in user-facing texts ("Replaced by <name>: ...").

#include "DovraneKit/PropertyList.h"

#include <functional>
#include <string>

namespace dovrane::Product {

/// The main bundle's "ProductDisplayName" when it is a string (even an
/// empty one), else "This app". Read once, on first use, and unchanged for
/// the life of the process; concurrent first readers see one value.
const std::string& name();

/// The name that an information dictionary gives.
std::string nameFrom(const PlistMap& infoDictionary);

/// Where `name` reads the main bundle's information dictionary. The program
/// installs it at start, on its main thread, before anything reads `name`;
/// without it the dictionary is empty.
void setInfoDictionarySource(std::function<PlistMap()> source);

} // namespace dovrane::Product
