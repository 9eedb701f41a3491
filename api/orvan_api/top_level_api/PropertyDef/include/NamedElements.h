#pragma once
// Values of a property addressed by name, ordered by byte-wise comparison of
// the names.

#include "Element.h"

#include <functional>
#include <map>
#include <string>

namespace Prop {

using NamedElements = std::map<std::string, Element, std::less<>>;

} // namespace Prop
