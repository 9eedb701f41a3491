/*
 * Configures Boost.Log for a process and supplies the file output behind it. A program runs init
 * first, which registers the attribute types and leaves logging off; adding a sink then turns it
 * on. Both sink functions end in attachSink, which gives a backend the common record format, a
 * filter by severity and channel, and either a direct or a queued frontend. The severity stream
 * operators connect the levels to text in both directions, for the record format and for parsed
 * settings. All sinks and global attributes live in Boost's process-wide logging core.
 */
#include "uni_log.h"

#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/async_frontend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/log/utility/exception_handler.hpp>
#include <boost/log/utility/setup/filter_parser.hpp>
#include <boost/log/utility/setup/formatter_parser.hpp>

#include "platform/trusted_files.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <istream>
#include <ostream>

namespace logging = boost::log;
namespace expr = boost::log::expressions;
namespace sinks = boost::log::sinks;
namespace attrs = boost::log::attributes;
namespace keywords = boost::log::keywords;

namespace {

// Indexed by the numeric severity, so the order must follow the level values and agree with the
// list in readSeverity: WARNING sits at index 4 in both.
constexpr std::array<const char*, 7> kLevelNames = {"DEBUG", "TRACE", "INFO", "ASSERT", "WARNING", "ERROR", "FATAL"};

// A text file the programs write in shared folders: opened without
// following a link another user put at its name (platform/trusted_files.h),
// each record written to it at once. A file that reaches the rotation size
// is emptied and written again.
class SharedTextFileBackend
    : public sinks::basic_formatted_sink_backend<
          char, sinks::combine_requirements<sinks::synchronized_feeding, sinks::flushing>::type> {
public:
    SharedTextFileBackend(platform::FileHandle file, uint64_t rotationSize)
        : file_(std::move(file)), rotationSize_(rotationSize)
    {
        // An appended file already has content, and its size counts towards the first rotation. A
        // failed seek returns -1 and is taken as an empty file.
        const off_t end = lseek(file_.get(), 0, SEEK_END);
        written_ = end > 0 ? static_cast<uint64_t>(end) : 0;
    }

    // The synchronized_feeding requirement makes the sink frontend call this for one record at a
    // time, so line_ and written_ need no lock here. Reusing line_ saves an allocation for most
    // records.
    void consume(const boost::log::record_view&, const string_type& message)
    {
        line_.assign(message).push_back('\n');
        // With a rotation size of 4096, 4000 bytes written and a line of 160, the sum 4160 reaches
        // the limit and the file is emptied first. The test on written_ lets a record longer than
        // the limit go whole into an empty file; a rotation size of 0 turns this off.
        if (rotationSize_ > 0 && written_ > 0 && written_ + line_.size() >= rotationSize_) {
            // Truncating does not move the file offset. Without the seek, the next write to a file
            // not opened for appending would land at the old offset and leave a gap of zero bytes
            // before it.
            if (ftruncate(file_.get(), 0) == 0 && lseek(file_.get(), 0, SEEK_SET) == 0)
                written_ = 0;
        }
        size_t done = 0;
        // A write may take only part of the line, so the loop goes on from the first byte not yet
        // written.
        while (done < line_.size()) {
            const ssize_t n = write(file_.get(), line_.data() + done, line_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
        written_ += done;
    }

    // Every record is written as it comes: nothing is held back.
    void flush() {}

private:
    platform::FileHandle file_;
    uint64_t rotationSize_;
    uint64_t written_ = 0;
    std::string line_;
};

} // namespace

// A value outside the table prints as its number, so a level of 9 appears as [9] in a record.
std::ostream& operator<<(std::ostream& out, UniLogSeverityLevel level)
{
    const auto index = static_cast<int32_t>(level);
    if (index >= 0 && index < static_cast<int32_t>(kLevelNames.size()))
        out << kLevelNames[index];
    else
        out << index;
    return out;
}

std::istream& operator>>(std::istream& in, UniLogSeverityLevel& level)
{
    level = uni::log::readSeverity(in);
    return in;
}

namespace uni::log {

// Decides by the channel's own threshold when there is one, which replaces the default in both
// directions. With a default of INFO and ERROR set for one channel, a WARNING is dropped in that
// channel and passes in the others. A record without a severity is refused.
bool SeverityFilter::operator()(const boost::log::attribute_value_set& values) const
{
    const auto severity = logging::extract<UniLogSeverityLevel>(severityAttribute, values);
    if (!severity)
        return false;
    UniLogSeverityLevel threshold = defaultThreshold;
    if (const auto channel = logging::extract<std::string>(channelAttribute, values)) {
        const auto it = channelThresholds.find(*channel);
        if (it != channelThresholds.end())
            threshold = it->second;
    }
    return *severity >= threshold;
}

bool init()
{
    // CreateInstance throws when called a second time; this check is what lets init run
    // repeatedly.
    if (!SeverityFilter::Exists())
        SeverityFilter::CreateInstance();

    // These registrations let filter and format strings name the two attributes and have their
    // values handled with the right type, the severity through the stream operators above.
    logging::register_simple_filter_factory<UniLogSeverityLevel, char>("Severity");
    logging::register_simple_formatter_factory<UniLogSeverityLevel, char>("Severity");
    logging::register_simple_filter_factory<std::string, char>("Channel");
    logging::register_simple_formatter_factory<std::string, char>("Channel");

    const auto core = logging::core::get();
    // add_global_attribute keeps an attribute already there.
    core->add_global_attribute("TimeStamp", attrs::local_clock());
    core->add_global_attribute("ThreadID", attrs::current_thread_id());
    // Records are dropped at the core until attachSink enables logging. Running init again with
    // sinks attached therefore silences them until another sink is added.
    core->set_logging_enabled(false);
    // An exception raised while a record is processed is swallowed, so a log statement does not
    // throw into the program for it.
    core->set_exception_handler(logging::make_exception_suppressor());
    return true;
}

boost::log::formatter recordFormatter()
{
    // A stream formatter: the same text as the format string gives,
    // without parsing it for every record.
    return expr::stream << expr::format_date_time<boost::posix_time::ptime>("TimeStamp", "%Y-%m-%dT%H:%M:%S.%f%Q")
                        << " t" << expr::attr<attrs::current_thread_id::value_type>("ThreadID") << ' '
                        << expr::attr<std::string>("Channel") << " [" << expr::attr<UniLogSeverityLevel>("Severity")
                        << "] " << expr::smessage;
}

namespace {

// Finishes a sink's formatter and filter before handing it to the core, because other threads may
// feed it records from that moment on.
template <class Backend>
void attachSink(const boost::shared_ptr<Backend>& backend, bool autoFlush, UniLogSeverityLevel minSeverity,
                const std::string& channel)
{
    const auto core = logging::core::get();
    const auto attach = [&](const auto& sink) {
        sink->set_formatter(recordFormatter());
        // A missing attribute compares false, so a record without a
        // severity (or, with a channel given, without a channel) never
        // passes.
        const auto severityFilter = expr::attr<UniLogSeverityLevel>("Severity") >= minSeverity;
        if (channel.empty())
            sink->set_filter(severityFilter);
        else
            sink->set_filter(severityFilter && expr::attr<std::string>("Channel") == channel);
        core->add_sink(sink);
    };
    // The synchronous frontend writes in the thread that logs, before the log statement returns.
    // The asynchronous one queues records for a thread of its own, so the core must be flushed
    // before the file is read back.
    if (autoFlush)
        attach(boost::make_shared<sinks::synchronous_sink<Backend>>(backend));
    else
        attach(boost::make_shared<sinks::asynchronous_sink<Backend>>(backend));
    core->set_logging_enabled(true);
}

} // namespace

bool addSharedFileSink(const std::string& fileName, bool append, bool autoFlush, UniLogSeverityLevel minSeverity,
                       uint64_t rotationSize, const std::string& channel)
{
    // The file's folder is made when missing.
    if (const size_t slash = fileName.rfind('/'); slash != std::string::npos && slash > 0) {
        // The error can be dropped because a folder that is still missing makes the open below
        // fail, and that failure is reported. A bare name, or one directly under "/", has no
        // folder to make.
        std::error_code ignored;
        platform::CreateFolders(fileName.substr(0, slash), ignored);
    }
    std::string error;
    platform::FileHandle file =
        platform::OpenForWriting(fileName, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0666, error);
    if (!file) {
        std::fprintf(stderr, "Log file not opened: %s\n", error.c_str());
        return false;
    }
    attachSink(boost::make_shared<SharedTextFileBackend>(std::move(file), rotationSize), autoFlush, minSeverity,
               channel);
    return true;
}

// Without collect the file goes through the shared backend, starts empty and ignores the collector
// arguments. With collect, Boost's own file backend rotates the file and hands each finished one
// to the collector, which keeps the target folder within the given limits.
bool addTextFileSink(const std::string& fileName, bool autoFlush, UniLogSeverityLevel minSeverity,
                     uint64_t rotationSize, bool collect, const std::string& collectorTarget,
                     uint64_t collectorMaxSize, uint64_t collectorMinFreeSpace, const std::string& channel)
{
    if (!collect)
        return addSharedFileSink(fileName, false, autoFlush, minSeverity, rotationSize, channel);
    const auto backend = boost::make_shared<sinks::text_file_backend>(
        keywords::file_name = fileName, keywords::open_mode = std::ios_base::out | std::ios_base::trunc,
        keywords::rotation_size = rotationSize, keywords::auto_flush = autoFlush);
    backend->set_file_collector(sinks::file::make_collector(keywords::target = collectorTarget,
                                                            keywords::max_size = collectorMaxSize,
                                                            keywords::min_free_space = collectorMinFreeSpace));
    attachSink(backend, autoFlush, minSeverity, channel);
    return true;
}

// Reads one word and compares it without regard to case; its position is the level, so "Error" at
// index 5 gives UNI_LOG_ERROR. An unknown word or empty input gives UNI_LOG_DEBUG.
UniLogSeverityLevel readSeverity(std::istream& in)
{
    static constexpr std::array<const char*, 7> kNames = {"debug", "trace", "info", "assert", "warning", "error", "fatal"};
    std::string word;
    in >> word;
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (strcasecmp(word.c_str(), kNames[i]) == 0)
            return static_cast<UniLogSeverityLevel>(i);
    }
    return UNI_LOG_DEBUG;
}

} // namespace uni::log
