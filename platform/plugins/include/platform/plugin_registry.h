#pragma once
// The plug-in registry: a file of keys and values in place of the system
// registry that COM registration writes. One XML file (pugixml):
//
//   <registry>
//     <key root="HKEY_LOCAL_MACHINE" path="Software\Vantsoft\Plugins\echo">
//       <value name="GUID" type="REG_SZ">{...}</value>
//       <value name="CAN" type="REG_DWORD">1</value>
//     </key>
//   </registry>
//
// Keys are stored flat, each with its whole path; roots, paths and value
// names compare without regard to ASCII case, as the registry's do.
// Writes replace the file atomically (a temporary file renamed over it)
// under an exclusive lock (flock on the file's ".lock" companion) held from
// the read to the rename, so concurrent writers never lose each other's
// keys and a reader never sees half a file. Nothing else is written.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plugin_abi.h"

namespace plugins {

class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $ORVAN_PLUGIN_REGISTRY when set, else "plugin_registry.xml" in the
// common documents folder; raises when neither is known.
std::string DefaultRegistryPath();

enum class ValueType { String, DWord };

struct RegistryValue {
    std::string name;
    ValueType type = ValueType::String;
    std::string text;   // String
    int32_t number = 0; // DWord
};

struct RegistryKey {
    std::string root;
    std::string path;
    std::vector<RegistryValue> values;
};

// The registry's contents in memory.
class RegistryStore {
public:
    // The file's contents; a missing file is an empty registry, a file that
    // is no registry raises.
    static RegistryStore Load(const std::string& file);

    const RegistryKey* FindKey(std::string_view root, std::string_view path) const;
    std::optional<std::string> ReadString(std::string_view root, std::string_view path, std::string_view name) const;
    std::optional<int32_t> ReadInteger(std::string_view root, std::string_view path, std::string_view name) const;
    // Names of the keys directly below path (that have a key of their own
    // or keys below them), in the order of the file.
    std::vector<std::string> SubKeys(std::string_view root, std::string_view path) const;
    const std::vector<RegistryKey>& Keys() const { return keys_; }

    // Edits (what RegistryTransaction applies).
    RegistryKey& OpenKey(std::string_view root, std::string_view path);
    void SetValue(std::string_view root, std::string_view path, RegistryValue value);
    void DeleteKey(std::string_view root, std::string_view path);

    std::string ToXml() const;

private:
    std::vector<RegistryKey> keys_;
};

// A read-modify-write of the registry file: takes the lock, reads the file,
// collects the edits, and Commit writes them in one atomic replacement.
// Every edit first checks that the file may be written (a file without any
// write permission bit is read-only, for every user) and raises otherwise,
// so a registration into a read-only registry fails before anything
// changes. The last error raised is kept for the caller's message.
class RegistryTransaction final : public RegistryAccess {
public:
    explicit RegistryTransaction(std::string file);
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    void CreateKey(std::string_view root, std::string_view path) override;
    void WriteString(std::string_view root, std::string_view path, std::string_view name,
                     std::string_view value) override;
    void WriteInteger(std::string_view root, std::string_view path, std::string_view name, int32_t value) override;
    void DeleteKey(std::string_view root, std::string_view path) override;

    // Writes the edited registry; raises RegistryError when it cannot,
    // leaving the old file as it was.
    void Commit();

    const RegistryStore& Store() const { return store_; }
    const std::string& LastError() const { return lastError_; }

private:
    template <class Edit>
    void Apply(Edit&& edit);
    void RequireWritable() const;

    std::string file_;
    int lockFd_ = -1;
    RegistryStore store_;
    std::string lastError_;
};

}  // namespace plugins
