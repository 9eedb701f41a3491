/*
 * Looks result kinds up in a constant set that is built on the first call and then reused.
 */
#include "ChannelResults.h"

#include <set>

bool isResultKind(const std::string& item)
{
    static const std::set<std::string> kKinds = {"ACT",   "MIN", "MAX",   "AVG",        "AVG2", "ACRMS",
                                                 "RMS",   "PHASE", "DIFF_FIRST", "DIFF", "TRIG", "FILT"};
    return kKinds.count(item) != 0;
}
