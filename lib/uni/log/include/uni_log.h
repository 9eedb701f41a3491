#pragma once
// Logging set-up of the support library over boost.log.
//
// Every source file that logs owns one process-wide channel logger, made
// with UNI_LOG_CHANNEL_LOGGER(tag): a severity-and-channel logger named
// unilogger_<tag> whose channel is the tag, created on its first use.
//
//   UNI_LOG_CHANNEL_LOGGER(UNI_THREAD)
//   ...
//   UNI_LOG(UNI_THREAD, UNI_LOG_WARNING) << "Thread '" << name << "' already running";
//
// Records are dropped until uni::log::init has run and a sink was added.

#include "uni_singleton.h"

#include <boost/log/attributes/attribute_value_set.hpp>
#include <boost/log/expressions/formatter.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_channel_logger.hpp>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

// Severity of a record, in ascending order.
enum UniLogSeverityLevel : int32_t {
    UNI_LOG_DEBUG = 0,
    UNI_LOG_TRACE = 1,
    UNI_LOG_INFO = 2,
    UNI_LOG_ASSERT = 3,
    UNI_LOG_WARNING = 4,
    UNI_LOG_ERROR = 5,
    UNI_LOG_FATAL = 6,
};

// "DEBUG" ... "FATAL"; a value outside the enumeration as its number.
std::ostream& operator<<(std::ostream& out, UniLogSeverityLevel level);
// A level name as uni::log::readSeverity reads it.
std::istream& operator>>(std::istream& in, UniLogSeverityLevel& level);

namespace uni::log {

using ChannelLogger = boost::log::sources::severity_channel_logger_mt<UniLogSeverityLevel, std::string>;

// The single instance init creates: the default threshold and the
// per-channel thresholds of records, by the attribute names "Severity" and
// "Channel". As a filter it passes a record whose severity reaches the
// threshold of its channel (the default for a channel without one).
class SeverityFilter : public uni::Singleton<SeverityFilter> {
public:
    UniLogSeverityLevel defaultThreshold = UNI_LOG_INFO;
    std::string severityAttribute = "Severity";
    std::string channelAttribute = "Channel";
    std::map<std::string, UniLogSeverityLevel> channelThresholds;

    bool operator()(const boost::log::attribute_value_set& values) const;
};

// Prepares the logging core (factories for "Severity" and "Channel", the
// global attributes "TimeStamp" and "ThreadID", an exception handler that
// swallows errors) and leaves logging disabled until the first sink.
// Safe to call more than once. Returns true.
bool init();

// The record line "<time> t<thread id> <channel> [<severity>] <message>":
// "%1% t%2% %3% [%4%] %5%" of TimeStamp ("%Y-%m-%dT%H:%M:%S.%f%Q"),
// ThreadID, Channel, Severity and the message. Every text-file sink of the
// programs writes it.
boost::log::formatter recordFormatter();

// Adds a text-file sink writing "<time> t<thread id> <channel> [<severity>]
// <message>" records of at least minSeverity (of the channel only, when
// channel is not empty) to fileName, which is emptied when the sink opens
// it and again each time it reaches rotationSize bytes. With autoFlush each
// record is written and flushed on the logging thread; otherwise a thread
// of the sink's own writes them. With collect, rotated files are moved into
// collectorTarget, keeping at most collectorMaxSize bytes there and at
// least collectorMinFreeSpace bytes free on its drive. Enables logging.
// Without collect the file is opened as addSharedFileSink opens it; false
// when it is refused. Returns true otherwise.
bool addTextFileSink(const std::string& fileName, bool autoFlush, UniLogSeverityLevel minSeverity,
                     uint64_t rotationSize, bool collect, const std::string& collectorTarget,
                     uint64_t collectorMaxSize, uint64_t collectorMinFreeSpace, const std::string& channel);

// Adds a text-file sink of those records to fileName, opened without
// following a link another user put at any of its names and refused when
// it is no regular file of this user (platform::OpenForWriting), its
// folder made when missing: false, with the reason on standard error, and
// no sink then. With append the
// file keeps what it holds; otherwise it is emptied. It is emptied again
// each time it reaches rotationSize bytes (0: never). Enables logging.
bool addSharedFileSink(const std::string& fileName, bool append, bool autoFlush, UniLogSeverityLevel minSeverity,
                       uint64_t rotationSize, const std::string& channel);

// Reads one level name ("debug" ... "fatal", any case) from the stream;
// any other word gives UNI_LOG_DEBUG.
UniLogSeverityLevel readSeverity(std::istream& in);

} // namespace uni::log

// Declares the channel logger unilogger_<tag> of this source file.
#define UNI_LOG_CHANNEL_LOGGER(tag)                                                             \
    BOOST_LOG_INLINE_GLOBAL_LOGGER_CTOR_ARGS(unilogger_##tag, ::uni::log::ChannelLogger,       \
                                             (::boost::log::keywords::channel = #tag))

// A record of the given severity on the channel logger unilogger_<tag>.
#define UNI_LOG(tag, severity) BOOST_LOG_SEV(unilogger_##tag::get(), (severity))
