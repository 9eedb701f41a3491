/*
 * Lets boards with identical property models hold one common read-only object. ShareModel compares
 * a new model with the live ones in a file-level list and returns the equal one it finds, or
 * registers the new one. The Same overloads and SameSequence do the deep comparison, calling each
 * other down the nested model. The list holds weak pointers, so a model lives only as long as its
 * users keep it.
 */
#include "SharedModels.h"

#include "source_tag.h"

#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

ORVAN_SOURCE_TAG();

namespace Prop {

namespace {

// Compares representation, not value: 0.0f and -0.0f differ, while two NaNs with the same bits
// match.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Same(const Attribute& a, const Attribute& b)
{
    // Equal indexes ensure that std::get below finds the same alternative in b and does not throw.
    if (a.type() != b.type() || a.value().index() != b.value().index())
        return false;
    // Attribute's own == would be too loose: it takes 1 V and 1000 mV as equal, so one board could
    // be served the other's notation.
    return std::visit(
        [&b](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b.value());
            if constexpr (std::is_same_v<T, float>)
                return SameBits(left, right);
            else if constexpr (std::is_same_v<T, Scalar>)
                return SameBits(left.Val, right.Val) && left.Unit == right.Unit;
            else if constexpr (std::is_same_v<T, ValueSpan>)
                return SameBits(left.upper, right.upper) && SameBits(left.lower, right.lower);
            else
                return left == right;
        },
        a.value());
}

// Declared before the template because argument-dependent lookup would not find overloads added to
// the unnamed namespace later.
bool Same(const AttributeList& a, const AttributeList& b);
bool Same(const Element& a, const Element& b) { return Same(a.value, b.value) && Same(a.attributes, b.attributes); }
bool Same(const Property& a, const Property& b);
bool Same(const PropertyGroup& a, const PropertyGroup& b);
bool Same(const ChannelProperties& a, const ChannelProperties& b);
bool Same(const DefaultAcqCtrl& a, const DefaultAcqCtrl& b);

// Sequences and maps: equal sizes, then element by element in order (keys
// of maps compared exactly).
template <class Sequence>
bool SameSequence(const Sequence& a, const Sequence& b)
{
    // This also keeps the second iterator from running past the end of b.
    if (a.size() != b.size())
        return false;
    auto right = b.begin();
    for (const auto& left : a) {
        if constexpr (requires { left.first; left.second; }) {
            if (!(left.first == right->first) || !Same(left.second, right->second))
                return false;
        } else if (!Same(left, *right)) {
            return false;
        }
        ++right;
    }
    return true;
}

bool Same(const AttributeList& a, const AttributeList& b) { return SameSequence(a, b); }

bool Same(const Property& a, const Property& b)
{
    return Same(a.attributes, b.attributes) && SameSequence(a.elements, b.elements) &&
           SameSequence(a.namedElements, b.namedElements) && SameSequence(a.children, b.children);
}

bool Same(const PropertyGroup& a, const PropertyGroup& b)
{
    return Same(a.attributes, b.attributes) && SameSequence(a.properties, b.properties);
}

bool Same(const ChannelProperties& a, const ChannelProperties& b)
{
    return Same(a.attributes, b.attributes) && SameSequence(a.modes, b.modes) &&
           SameSequence(a.properties, b.properties);
}

bool Same(const DefaultAcqCtrl& a, const DefaultAcqCtrl& b)
{
    return SameSequence(a.modes, b.modes) && Same(a.defaults, b.defaults);
}

// Guards g_models; ShareModel and LiveSharedModels take it for their whole walk.
std::mutex g_lock;
std::vector<std::weak_ptr<const Board>> g_models;

} // namespace

// The board number is left out, so models read for boards 3 and 4 can still be shared.
bool Identical(const Board& a, const Board& b)
{
    return SameSequence(a.channels, b.channels) && SameSequence(a.groups, b.groups) &&
           SameSequence(a.defaultAcqCtrl, b.defaultAcqCtrl);
}

std::shared_ptr<const Board> ShareModel(std::shared_ptr<Board> model)
{
    if (!model)
        return nullptr;
    const std::lock_guard<std::mutex> lock(g_lock);
    for (auto entry = g_models.begin(); entry != g_models.end();) {
        // The strong reference keeps the model alive while it is being compared.
        std::shared_ptr<const Board> live = entry->lock();
        if (!live) {
            entry = g_models.erase(entry);
            continue;
        }
        if (Identical(*live, *model))
            return live;
        ++entry;
    }
    // From here on others may receive this object, so a remaining non-const pointer must not be
    // used to change it.
    std::shared_ptr<const Board> shared = std::move(model);
    g_models.push_back(shared);
    return shared;
}

size_t LiveSharedModels()
{
    const std::lock_guard<std::mutex> lock(g_lock);
    size_t live = 0;
    for (const auto& entry : g_models)
        live += entry.expired() ? 0 : 1;
    return live;
}

} // namespace Prop
