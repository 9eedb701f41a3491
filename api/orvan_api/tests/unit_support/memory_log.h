#pragma once
// Unit-test sinks of the logs: a synchronous sink that keeps the lines it is
// given, and a capture of the developer log into one such sink for the
// lifetime of an object.

#include "logger.h"
#include "logging.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

// A synchronous sink that keeps what it is given, without a session header.
class MemorySink : public orvan_log::CLogObject {
public:
    explicit MemorySink(const char* name)
        : CLogObject(name, LOG_TYPE_FAILSAFE, 0, std::tm{})
    {
        m_headerWritten = true;
    }
    orvan_log::SinkKind kind() const override { return orvan_log::SinkKind::File; }
    int Close() override { return 0; }
    orvan_log::SinkThreadProc GetThreadProc() override { return nullptr; }
    int Open() override { return 0; }
    int Write(const char* text, size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_text.append(text, length);
        return 0;
    }
    std::string text() const
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        return m_text;
    }

private:
    mutable std::mutex m_textLock;
    std::string m_text;
};

// The developer log goes into memory at the given threshold while the
// object lives; the sinks, the threshold and the enable flag are put back
// afterwards.
class DevLogCapture {
public:
    explicit DevLogCapture(int32_t threshold)
        : m_threshold(LogThreshold.load()), m_enabled(LoggingEnabled.load()),
          m_sink(std::make_shared<MemorySink>("DevLog"))
    {
        orvan_log::CLogger::Instance().StopAll();
        orvan_log::CLogger::Instance().AddSink(m_sink);
        LoggingEnabled = true;
        LogThreshold = threshold;
    }
    ~DevLogCapture()
    {
        orvan_log::CLogger::Instance().StopAll();
        LogThreshold = m_threshold;
        LoggingEnabled = m_enabled;
    }
    DevLogCapture(const DevLogCapture&) = delete;
    DevLogCapture& operator=(const DevLogCapture&) = delete;

    std::string text() const { return m_sink->text(); }

    // One developer-log record: its source tag, level name, head (function
    // and arguments, empty for the later records of a function) and text.
    struct Record {
        std::string tag;
        std::string level;
        std::string head;
        std::string message;
    };
    std::vector<Record> records() const
    {
        // The first 65 columns: time, thread, tag and line.
        static const std::regex prefix("^[0-9]{5}\\.[0-9]{3} \\(T:[0-9]{5}\\) (.*)\\([0-9]+\\) *$");
        std::vector<Record> out;
        const std::string all = text();
        size_t start = 0;
        auto nextLine = [&] {
            const size_t end = all.find('\n', start);
            const std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? all.size() : end + 1;
            return line;
        };
        while (start < all.size()) {
            std::string line = nextLine();
            std::smatch match;
            const std::string columns = line.substr(0, 65);
            if (line.size() < 72 || !std::regex_match(columns, match, prefix))
                continue;
            Record record{match[1].str(), line.substr(66, 5), "", ""};
            record.level.erase(0, record.level.find_first_not_of(' '));
            const std::string rest = line.substr(72);
            if (!rest.empty() && rest.back() == ':') {
                record.head = rest.substr(0, rest.size() - 1);
                line = nextLine();
                record.message = line.size() > 75 ? line.substr(75) : std::string();
            } else {
                record.message = rest.size() > 3 ? rest.substr(3) : std::string();
            }
            if (!record.message.empty() && record.message.back() == '\r')
                record.message.pop_back();
            out.push_back(record);
        }
        return out;
    }

private:
    int32_t m_threshold;
    bool m_enabled;
    std::shared_ptr<MemorySink> m_sink;
};
