#include "CalLog.h"

#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>

#include <ios>
#include <limits>

namespace uni::log {

bool addFileSink(const std::string& fileName, bool autoFlush, UniLogSeverityLevel minSeverity,
                 const std::string& channel)
{
    namespace expr = boost::log::expressions;
    namespace keywords = boost::log::keywords;
    namespace sinks = boost::log::sinks;

    // Two runs may compose the same file name within one second; appending
    // keeps what the first one wrote.
    const auto backend = boost::make_shared<sinks::text_file_backend>(
        keywords::file_name = fileName, keywords::open_mode = std::ios_base::out | std::ios_base::app,
        keywords::rotation_size = std::numeric_limits<uintmax_t>::max(), keywords::auto_flush = autoFlush);
    const auto sink = boost::make_shared<sinks::synchronous_sink<sinks::text_file_backend>>(backend);
    sink->set_formatter(recordFormatter());
    // A missing attribute compares false, so a record without a severity
    // (or, with a channel given, without a channel) never passes.
    const auto severityFilter = expr::attr<UniLogSeverityLevel>("Severity") >= minSeverity;
    if (channel.empty())
        sink->set_filter(severityFilter);
    else
        sink->set_filter(severityFilter && expr::attr<std::string>("Channel") == channel);

    const auto core = boost::log::core::get();
    core->add_sink(sink);
    core->set_logging_enabled(true);
    return true;
}

} // namespace uni::log
