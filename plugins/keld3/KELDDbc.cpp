// The CAN database of the assigned modules' data frames in the Vector DBC
// text format, so that other CAN tools decode the modules' traffic.

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "FloatFormat.h"
#include "KELDImpl.h"

namespace keld {

namespace {

// The next code point of UTF-8 text at i (advanced); -1 for a byte that
// starts no valid sequence (one byte consumed).
int32_t NextCodePoint(const std::string& text, size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    // Picks the number of continuation bytes. 0x80 to 0xC1 can't start a sequence and give -1.
    // 0xF5 and above fall into the two-byte case here, which is why the next test checks the upper
    // bound again.
    int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (extra < 0 || lead >= 0xF5)
        return -1;
    // The mask strips the length marker from the lead byte: 0x1F, 0x0F or 0x07 for one, two or
    // three continuation bytes. For C3 A4, 0xC3 gives 3, and (3 << 6) | 0x24 gives 0xE4, the
    // letter ä.
    int32_t cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // A sequence that breaks off leaves the byte that broke it unread, so the next call
        // decodes that byte in its own right and an ASCII character after a damaged one survives.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return cp;
}

// The inverse of NextCodePoint. Negative values must be filtered out by the caller, since they
// would land in the one-byte branch.
std::string Utf8Of(int32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// A character of a name after the first.
std::string NameCharacter(int32_t cp)
{
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9'))
        return std::string(1, static_cast<char>(cp));
    // The German umlauts are spelled out as two letters. Whatever else is left, including the -1
    // of an invalid byte, becomes one "_" per code point, not per byte.
    switch (cp) {
    case 0xE4: return "ae";
    case 0xF6: return "oe";
    case 0xFC: return "ue";
    case 0xC4: return "Ae";
    case 0xD6: return "Oe";
    case 0xDC: return "Ue";
    default: return "_";
    }
}

// The file's bytes: UTF-8 text in Windows-1252, "?" for a character the
// code page lacks.
std::string ToWindows1252(const std::string& text)
{
    // iconv reports failure through the pointer value -1, not null, hence the cast in the test
    // below.
    iconv_t cd = iconv_open("WINDOWS-1252", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("no conversion to Windows-1252: ") + std::strerror(errno));
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // ASCII is the same in both encodings and skips iconv.
        if (byte < 0x80) {
            out += text[i++];
            continue;
        }
        const int32_t cp = NextCodePoint(text, i);
        if (cp < 0) {
            out += '?';
            continue;
        }
        // Characters are converted one at a time, so that one the code page lacks costs a single
        // "?" and the rest of the text still goes through.
        std::string in = Utf8Of(cp);
        char converted[4];
        char* inPtr = in.data();
        size_t inLeft = in.size();
        char* outPtr = converted;
        size_t outLeft = sizeof converted;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || outPtr == converted)
            out += '?';
        else
            out.append(converted, static_cast<size_t>(outPtr - converted));
        (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

// Written beside the target and renamed over it once complete: a failed
// write leaves the old file as it was.
void WriteWhole(const std::string& fileName, const std::string& bytes)
{
    const std::filesystem::path target(fileName);
    // The temporary file sits in the target's own directory because rename cannot cross file
    // systems. mkstemp overwrites the X's in place, so from then on pattern holds the real name
    // that the clean-up and the rename use.
    std::string pattern = (target.has_parent_path() ? target.parent_path() / (target.filename().string() + ".XXXXXX")
                                                    : std::filesystem::path(target.filename().string() + ".XXXXXX"))
                              .string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot create " + fileName + ": " + std::strerror(errno));
    // Throws in every case, so code after a call to it is not reached. The error number comes in
    // as an argument because close and remove may change errno before the message is built.
    const auto fail = [&](int error) {
        ::close(fd);
        std::remove(pattern.c_str());
        throw std::runtime_error("cannot write " + fileName + ": " + std::strerror(error));
    };
    size_t done = 0;
    // write may take only part of the bytes, so the loop goes on from what is done. A signal that
    // interrupts it before any byte is written (EINTR) is retried.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp makes the file private; a database is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
    // The data is flushed before the rename, so that the target's name does not come to point at
    // contents that have not reached the disk.
    if (::fsync(fd) != 0)
        fail(errno);
    // From here on the descriptor is given up even if close reports an error, so this path removes
    // the file itself and does not use fail, which would close it a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        std::remove(pattern.c_str());
        throw std::runtime_error("cannot write " + fileName + ": " + std::strerror(error));
    }
    if (std::rename(pattern.c_str(), fileName.c_str()) != 0) {
        const int error = errno;
        std::remove(pattern.c_str());
        throw std::runtime_error("cannot write " + fileName + ": " + std::strerror(error));
    }
}

// One CAN message under construction: signals holds finished SG_ lines in output order, names the
// signal names already taken in it.
struct Message {
    uint32_t id = 0;
    std::string name;
    std::vector<std::string> signals;
    std::set<std::string> names;
};

// name, or name + "_2", "_3", ... cut so that it stays within 32
// characters, whichever the message does not hold yet.
std::string UniqueName(const Message& message, const std::string& name)
{
    if (!message.names.count(name))
        return name;
    for (int n = 2;; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        // The base is shortened by the suffix's length: a 32-character name keeps 30 characters
        // before "_2" and 29 before "_10".
        const std::string candidate = name.substr(0, kDbcNameLength - suffix.size()) + suffix;
        if (!message.names.count(candidate))
            return candidate;
    }
}

std::string Number(double value, int digits) { return FormatGeneral(value, digits, 2); }

}  // namespace

// Turns free text into a DBC identifier, which may not start with a digit: "1. Druck" becomes
// "_1__Druck". The result is pure ASCII, so the final cut cannot split a multi-byte character.
// Different texts can end up the same, which UniqueName sorts out for signals.
std::string DBCName(const std::string& text)
{
    std::string out;
    size_t i = 0;
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        out = "_";
        out += text[0];
        i = 1;
    }
    while (i < text.size())
        out += NameCharacter(NextCodePoint(text, i));
    if (out.empty())
        out = "_";
    return out.substr(0, kDbcNameLength);
}

// Collects two messages per module, channels 0 to 3 in the low one and those from 4 up in the high
// one at the next identifier, then prints them. Without a module list only the header comes back.
std::string TPlugin::DBCText()
{
    std::string text = "VERSION \"2.1.446.00\"\r\n\r\n\r\nNS_ :\r\n\r\nBS_:\r\n\r\nBU_:\r\n\r\n";
    if (!ModuleList)
        return text;
    // Held until the function returns, so the settings guarded by it stay put through the whole
    // walk over modules and channels.
    std::lock_guard lock(*FSettingsSync);
    std::vector<Message> messages;
    // Maps an identifier to an index, not a pointer, because messages moves its elements when it
    // grows.
    std::map<uint32_t, size_t> byId;
    int n = -1;
    for (TQOBModule* m : *ModuleList) {
        // Counted before any module is skipped, so the number in "Module3_low" stays the module's
        // position in the list.
        ++n;
        // Data by address goes out at twice the address; data by serial
        // number at its own 29-bit identifier.
        int64_t base = 0;
        if (m->CanAddressIdent()) {
            base = m->GetMessageArbID();
            // Both identifiers must fit into 11 bits: a base of 0x7FE passes, as its high message
            // is 0x7FF, while 0x7FF would need 0x800.
            if (!m->ExtendedIdent() && base + 1 > 0x7FF) {
                LogToHost(FApp.Get(), "DBC export: module " + std::to_string(n) + " at address " +
                                          std::to_string(m->CANAddress) +
                                          " left out: its address needs extended identifiers");
                continue;
            }
        } else {
            if (m->SerialNumber < 0) {
                LogToHost(FApp.Get(), "DBC export: module " + std::to_string(n) + " at address " +
                                          std::to_string(m->CANAddress) +
                                          " left out: it sends by serial number, which is not known yet");
                continue;
            }
            // Bit 31 is how DBC marks an extended identifier. Each serial number takes two
            // identifiers, so serial 5 gets offsets 10 and 11. The sum is done in 64 bits and
            // narrowed below.
            base = int64_t(0x80000000) + kSerialDataBase + int64_t(2) * m->SerialNumber;
        }
        for (int c = 0; c < kChCount; ++c) {
            const bool high = c >= 4;
            const auto id = static_cast<uint32_t>(base + (high ? 1 : 0));
            // Modules that share an identifier share one message, named after the first of them;
            // the later module's signals are added to it.
            auto found = byId.find(id);
            if (found == byId.end()) {
                found = byId.emplace(id, messages.size()).first;
                Message message;
                message.id = id;
                message.name = DBCName("Module" + std::to_string(n) + (high ? "_high" : "_low"));
                messages.push_back(std::move(message));
            }
            Message& message = messages[found->second];

            // The module's own limits and unit, with neutral scaling, stand in for a channel that
            // has no host object. The infinities mean that no user scale is set.
            double inMin = m->MinValue[static_cast<size_t>(c)], inMax = m->MaxValue[static_cast<size_t>(c)];
            double scale = 1.0, offset = 0.0;
            float userMin = -std::numeric_limits<float>::infinity(), userMax = std::numeric_limits<float>::infinity();
            std::string name = "Channel " + std::to_string(c), unit = m->Unit_[static_cast<size_t>(c)];
            const size_t index = static_cast<size_t>(c);
            if (index < m->Channels.size() && m->Channels[index]) {
                host::IChannel* ch = m->Channels[index].Get();
                if (auto ex = com::QueryAs<host::IChannelEx>(ch)) {
                    com::Check(ex->Get_InputMax(&inMax), "IChannelEx.InputMax");
                    com::Check(ex->Get_InputMin(&inMin), "IChannelEx.InputMin");
                }
                com::Check(ch->Get_Scale(&scale), "IChannel.Scale");
                com::Check(ch->Get_Offset(&offset), "IChannel.Offset");
                com::Check(ch->Get_UserScaleMin(&userMin), "IChannel.UserScaleMin");
                com::Check(ch->Get_UserScaleMax(&userMax), "IChannel.UserScaleMax");
                com::Check(ch->Get_Name(&name), "IChannel.Name");
                com::Check(ch->Get_Unit(&unit), "IChannel.Unit");
            }
            // The raw value is an unsigned 16-bit number spread over the input range. With limits
            // of -10 and 10, scale 1 and offset 0, the factor is 20 / 65536 = 0.00030517578125 and
            // the offset -10, so raw 32768 reads as 0.
            const double factor = scale * (inMax - inMin) / 65536.0;
            const double signalOffset = offset + scale * inMin;
            // The range is the user scale's, else the input limits, unscaled.
            const double minimum = std::isfinite(userMin) ? userMin : inMin;
            const double maximum = std::isfinite(userMax) ? userMax : inMax;
            const bool motorola = m->MotorolaFormat();
            // DBC gives the lowest bit as the start of an Intel signal but the highest bit for a
            // Motorola one. Channel 5 is the second in its message and starts at 16 or 23.
            const int start = (c % 4) * 16 + (motorola ? 7 : 0);
            // A double quote would end the unit's text early.
            for (char& ch : unit)
                if (ch == '"')
                    ch = '\'';
            // The name is recorded at once so that the next channel sees it: two channels called
            // "Temp" become "Temp" and "Temp_2".
            const std::string signal = UniqueName(message, DBCName(name));
            message.names.insert(signal);
            // After the "@", 0 stands for Motorola and 1 for Intel byte order; the "+" marks the
            // value as unsigned.
            message.signals.push_back(" SG_ " + signal + " : " + std::to_string(start) + "|16@" +
                                      (motorola ? "0" : "1") + "+ (" + Number(factor, 15) + "," +
                                      Number(signalOffset, 15) + ") [" + Number(minimum, 7) + "|" +
                                      Number(maximum, 7) + "] \"" + unit + "\" Vector__XXX");
        }
    }
    // Printed only after the walk, since a later module may still add signals to an earlier
    // message.
    for (const Message& message : messages) {
        text += "\r\nBO_ " + std::to_string(message.id) + " " + message.name + ": 8 Vector__XXX\r\n";
        for (const std::string& signal : message.signals)
            text += signal + "\r\n";
    }
    return text;
}

// Text and conversion are finished before WriteWhole starts, so an error in either leaves the disk
// untouched.
void TPlugin::SaveDBC(const std::string& fileName)
{
    WriteWhole(fileName, ToWindows1252(DBCText()));
}

// Wraps the overload above for callers that expect a result code: a standard exception, also one
// from RequireInit, becomes E_FAIL with its text in error. error may be null and is emptied on
// success.
com::HRESULT TPlugin::SaveDBC(const std::string& fileName, std::string* error)
{
    try {
        RequireInit();
        SaveDBC(fileName);
        if (error)
            error->clear();
        return com::S_OK;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return com::E_FAIL;
    }
}

}  // namespace keld
