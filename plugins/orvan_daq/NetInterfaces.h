#pragma once
// The host's network interfaces as the network device API reports them
// ("orvanetapi" item "network/enumerate").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvan {

struct TInterfaceAddress {
    bool IPv4 = false;
    std::string Address;
    std::string Mask;
    // Set by the setup frame when it lists the address.
    bool OwnAdapter = false;
};

// The default 36-bit prefix of the maker's adapter block (a locally
// administered test block); $ORVAN_OWN_ADAPTER_PREFIX (hexadecimal) replaces it.
inline constexpr uint64_t kDefaultOwnAdapterPrefix = 0x02000000FULL;
uint64_t OwnAdapterPrefix();

class TNetInterface {
public:
    std::string Name;
    std::string DisplayName;
    int32_t Flags = 0;
    std::string HardwareAddress;

    int32_t AddressCount() const { return static_cast<int32_t>(addresses_.size()); }
    TInterfaceAddress* Address(int32_t i) const { return addresses_.at(static_cast<size_t>(i)).get(); }
    void AddAddress(std::unique_ptr<TInterfaceAddress> address) { addresses_.push_back(std::move(address)); }
    // Whether the hardware address lies in the maker's adapter block (only
    // the characters 0-9 and A-F of it count).
    bool IsOwnAdapter() const;

private:
    std::vector<std::unique_ptr<TInterfaceAddress>> addresses_;
};

class TNetInterfaceList {
public:
    // Appends the interfaces of the library's enumeration; a document that
    // does not parse leaves the list as it was. The number in the list.
    int32_t Refresh();
    // The same from a document text.
    int32_t RefreshFrom(const std::string& xml);
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TNetInterface* Item(int32_t i) const { return items_.at(static_cast<size_t>(i)).get(); }
    void Add(std::unique_ptr<TNetInterface> item) { items_.push_back(std::move(item)); }

private:
    std::vector<std::unique_ptr<TNetInterface>> items_;
};

}  // namespace orvan
