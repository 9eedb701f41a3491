/*
 * Keeps the plug-in registry as a flat list of keys in memory and moves it to and from an XML
 * file. RegistryStore does the lookups and edits; keys enter its list through OpenKey, from Load
 * as well as from SetValue, so stored paths have passed CheckKey. RegistryTransaction locks first,
 * loads second, and sends its edits through Apply, which tests the file's mode and records a
 * failure. The edits stay in memory until Commit turns the store into XML and replaces the file; a
 * transaction destroyed without Commit leaves the registry file as it was.
 */
#include "platform/plugin_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <pugixml.hpp>

#include "platform/paths.h"
#include "platform/trusted_files.h"

namespace plugins {

namespace {

using com::SameText;

bool Same(std::string_view a, std::string_view b) { return SameText(a, b); }

// path lies below parent ("A\B" below "A"), or is it.
bool AtOrBelow(std::string_view path, std::string_view parent)
{
    if (path.size() == parent.size())
        return Same(path, parent);
    // The separator test keeps a longer sibling out: for "Plugins\echo2" against "Plugins\echo"
    // the character at index 12 is '2', not a backslash, so it is not below.
    return path.size() > parent.size() && path[parent.size()] == '\\' && Same(path.substr(0, parent.size()), parent);
}

// Guards the edits: only the two known roots pass, and a path must split into non-empty parts, so
// "", "\A", "A\" and "A\\B" raise. Lookups skip this check and simply find nothing.
void CheckKey(std::string_view root, std::string_view path)
{
    if (!Same(root, kLocalMachine) && !Same(root, kClassesRoot))
        throw RegistryError("unknown registry root \"" + std::string(root) + "\"");
    if (path.empty() || path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string_view::npos)
        throw RegistryError("malformed registry key path \"" + std::string(path) + "\"");
}

std::string SystemError(const std::string& what, const std::string& file)
{
    return what + " " + file + ": " + std::strerror(errno);
}

}  // namespace

std::string DefaultRegistryPath()
{
    // A variable that is set but empty counts as unset.
    if (const char* set = std::getenv("ORVAN_PLUGIN_REGISTRY"); set && *set)
        return set;
    std::string folder;
    if (!platform::CommonDocumentsFolder(folder))
        throw RegistryError("no folder for the plug-in registry is known (set ORVAN_PLUGIN_REGISTRY)");
    return folder + "/plugin_registry.xml";
}

// ---- RegistryStore ---------------------------------------------------------

RegistryStore RegistryStore::Load(const std::string& file)
{
    RegistryStore store;
    // The registry names the libraries a host runs: it is taken only when
    // no user but root or this one can have written it or its folders.
    std::string reason;
    const platform::FileHandle in = platform::OpenTrustedFile(file, reason);
    if (!in) {
        // Only a missing file means an empty registry, which lets the first registration start
        // from nothing. Other failures raise, or a later Commit would replace a file whose keys
        // were never read.
        if (errno == ENOENT)
            return store;
        throw RegistryError("the plug-in registry " + file + " is refused: " + reason);
    }
    std::string text;
    if (!platform::ReadAll(in.get(), text))
        throw RegistryError(SystemError("cannot read the plug-in registry", file));
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed)
        throw RegistryError("the plug-in registry " + file + " cannot be read: " + parsed.description());
    const pugi::xml_node root = document.child("registry");
    if (!root)
        throw RegistryError("the plug-in registry " + file + " has no <registry> element");
    for (pugi::xml_node key : root.children("key")) {
        // pugixml gives "" for a missing attribute, so a key without root or path fails CheckKey
        // here. Two elements whose paths differ only in case fill one key. The reference k holds
        // only until the next OpenKey, which may grow the vector.
        RegistryKey& k = store.OpenKey(key.attribute("root").value(), key.attribute("path").value());
        for (pugi::xml_node value : key.children("value")) {
            RegistryValue v;
            v.name = value.attribute("name").value();
            const std::string_view type = value.attribute("type").value();
            if (type == "REG_DWORD") {
                v.type = ValueType::DWord;
                v.number = value.text().as_int();
            } else if (type == "REG_SZ") {
                v.text = value.text().get();
            } else {
                throw RegistryError("the plug-in registry " + file + " holds a value of unknown type \"" +
                                    std::string(type) + "\"");
            }
            // Appended without a search for the same name; if a name occurs twice, ReadString
            // takes the first.
            k.values.push_back(std::move(v));
        }
    }
    return store;
}

// The pointer leads into keys_, so it is good only until an edit adds or removes a key.
const RegistryKey* RegistryStore::FindKey(std::string_view root, std::string_view path) const
{
    for (const RegistryKey& key : keys_)
        if (Same(key.root, root) && Same(key.path, path))
            return &key;
    return nullptr;
}

std::optional<std::string> RegistryStore::ReadString(std::string_view root, std::string_view path,
                                                     std::string_view name) const
{
    // A number is answered as decimal text, so a DWORD of 7 reads as "7".
    if (const RegistryKey* key = FindKey(root, path))
        for (const RegistryValue& value : key->values)
            if (Same(value.name, name))
                return value.type == ValueType::String ? value.text : std::to_string(value.number);
    return std::nullopt;
}

std::optional<int32_t> RegistryStore::ReadInteger(std::string_view root, std::string_view path,
                                                  std::string_view name) const
{
    // There is no conversion the other way: a string value "7" is passed over and the result is
    // empty.
    if (const RegistryKey* key = FindKey(root, path))
        for (const RegistryValue& value : key->values)
            if (Same(value.name, name) && value.type == ValueType::DWord)
                return value.number;
    return std::nullopt;
}

std::vector<std::string> RegistryStore::SubKeys(std::string_view root, std::string_view path) const
{
    std::vector<std::string> names;
    for (const RegistryKey& key : keys_) {
        // AtOrBelow also accepts the key itself, so the length test leaves out path's own entry.
        if (!Same(key.root, root) || key.path.size() <= path.size() || !AtOrBelow(key.path, path))
            continue;
        // Cuts out the part next below path: with path "A\B", the key "A\B\C\D" leaves "C\D" and
        // then "C". The key "A\B\C" need not exist for "C" to be listed.
        std::string_view rest = std::string_view(key.path).substr(path.size() + 1);
        rest = rest.substr(0, rest.find('\\'));
        bool known = false;
        for (const std::string& name : names)
            known = known || Same(name, rest);
        if (!known)
            names.emplace_back(rest);
    }
    return names;
}

// Finds or creates the key. An existing key keeps the spelling it was first given, while a new one
// takes its root in the constant's spelling. The reference is lost at the next edit that adds or
// removes keys.
RegistryKey& RegistryStore::OpenKey(std::string_view root, std::string_view path)
{
    CheckKey(root, path);
    for (RegistryKey& key : keys_)
        if (Same(key.root, root) && Same(key.path, path))
            return key;
    keys_.push_back(RegistryKey{Same(root, kLocalMachine) ? std::string(kLocalMachine) : std::string(kClassesRoot),
                                std::string(path),
                                {}});
    return keys_.back();
}

void RegistryStore::SetValue(std::string_view root, std::string_view path, RegistryValue value)
{
    RegistryKey& key = OpenKey(root, path);
    for (RegistryValue& existing : key.values)
        if (Same(existing.name, value.name)) {
            // Replaces the whole value, so its type and the spelling of its name change along with
            // its content.
            existing = std::move(value);
            return;
        }
    key.values.push_back(std::move(value));
}

void RegistryStore::DeleteKey(std::string_view root, std::string_view path)
{
    CheckKey(root, path);
    // As keys are stored flat, the ones below must be matched by path: deleting "A" takes "A\B"
    // with it but leaves "AB". A key that does not exist is no error.
    std::erase_if(keys_, [&](const RegistryKey& key) { return Same(key.root, root) && AtOrBelow(key.path, path); });
}

std::string RegistryStore::ToXml() const
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document.append_child("registry");
    for (const RegistryKey& key : keys_) {
        pugi::xml_node k = root.append_child("key");
        k.append_attribute("root") = key.root.c_str();
        k.append_attribute("path") = key.path.c_str();
        for (const RegistryValue& value : key.values) {
            pugi::xml_node v = k.append_child("value");
            v.append_attribute("name") = value.name.c_str();
            if (value.type == ValueType::DWord) {
                v.append_attribute("type") = "REG_DWORD";
                v.text().set(value.number);
            } else {
                v.append_attribute("type") = "REG_SZ";
                v.text().set(value.text.c_str());
            }
        }
    }
    std::ostringstream out;
    document.save(out, "  ");
    return out.str();
}

// ---- RegistryTransaction ----------------------------------------------------

RegistryTransaction::RegistryTransaction(std::string file) : file_(std::move(file))
{
    // The lock cannot sit on the registry file itself: Commit renames a new file over it, and a
    // waiting writer would then hold a lock on the replaced one.
    const std::string lock = file_ + ".lock";
    std::string error;
    lockFd_ = platform::OpenForWriting(lock, O_RDWR | O_CREAT, 0644, error).release();
    if (lockFd_ < 0)
        throw RegistryError("cannot open the lock of the plug-in registry: " + error);
    // Waits until the other writer is done; a signal that interrupts the wait only starts it
    // again.
    while (flock(lockFd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // The message is built before close, which may change errno.
            const std::string error = SystemError("cannot lock the plug-in registry", lock);
            close(lockFd_);
            throw RegistryError(error);
        }
    }
    try {
        store_ = RegistryStore::Load(file_);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the descriptor, and the lock
        // with it, is given up here.
        close(lockFd_);
        throw;
    }
}

RegistryTransaction::~RegistryTransaction()
{
    if (lockFd_ >= 0)
        close(lockFd_);  // releases the lock
}

void RegistryTransaction::RequireWritable() const
{
    struct stat info {};
    // One write bit of the three is enough: mode 0444 raises, 0644 passes. A file that does not
    // exist yet passes too, so that Commit can create it.
    if (stat(file_.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw RegistryError("the plug-in registry " + file_ + " is read-only");
}

template <class Edit>
void RegistryTransaction::Apply(Edit&& edit)
{
    try {
        RequireWritable();
        edit();
    } catch (const std::exception& e) {
        // Kept as text for LastError; the bare throw then passes the exception on with its own
        // type.
        lastError_ = e.what();
        throw;
    }
}

void RegistryTransaction::CreateKey(std::string_view root, std::string_view path)
{
    Apply([&] { store_.OpenKey(root, path); });
}

void RegistryTransaction::WriteString(std::string_view root, std::string_view path, std::string_view name,
                                      std::string_view value)
{
    Apply([&] {
        RegistryValue v;
        v.name = name;
        v.text = value;
        store_.SetValue(root, path, std::move(v));
    });
}

void RegistryTransaction::WriteInteger(std::string_view root, std::string_view path, std::string_view name,
                                       int32_t value)
{
    Apply([&] {
        RegistryValue v;
        v.name = name;
        v.type = ValueType::DWord;
        v.number = value;
        store_.SetValue(root, path, std::move(v));
    });
}

void RegistryTransaction::DeleteKey(std::string_view root, std::string_view path)
{
    Apply([&] { store_.DeleteKey(root, path); });
}

void RegistryTransaction::Commit()
{
    Apply([&] {
        struct stat info {};
        // The replacement is a new file, so the old one's permission bits are carried over to it;
        // a first file gets 0644. The lock stays held after Commit, until the destructor closes
        // it.
        const mode_t mode = stat(file_.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
        std::string error;
        if (!platform::ReplaceFile(file_, store_.ToXml(), mode, error))
            throw RegistryError("cannot write the plug-in registry: " + error);
    });
}

}  // namespace plugins
