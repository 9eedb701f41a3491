#pragma once
// The store of the latest results of every measured channel, and the text
// of one result as the station reads it.
//
// One mutex guards the whole store. The formatters share the descriptor's
// current-record pointer and the measurement thread writes and resets
// entries while the worker thread formats them, so every operation holds
// the lock, and a result set is written through update(), which holds it
// for the whole set.

#include "ChannelResultFormatter.h"
#include "ChannelResults.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MeasResults {
public:
    // Entry access for the calculators, valid only inside update().
    class Writer {
    public:
        // The entry of the channel, created (all zero) when absent.
        ChannelData& entry(const std::string& channel);
        std::vector<double>& phaseBuffer1(); // the phase reference's derivative
        std::vector<double>& phaseBuffer2(); // the phase reference's signal
        const std::string& referenceChannel() const;
        void setResultsAvailable(bool available);

    private:
        friend class MeasResults;
        explicit Writer(MeasResults& store) : m_store(store) {}
        MeasResults& m_store;
    };

    MeasResults();
    MeasResults(const MeasResults&) = delete;
    MeasResults& operator=(const MeasResults&) = delete;

    // Runs the writes of one result set under the store's lock. The
    // function must not call the store's other operations.
    void update(const std::function<void(Writer&)>& write);

    // Adds an entry for the channel when it has none; the first name
    // beginning with "AI" becomes the phase reference for good.
    void addChannel(const std::string& channel);
    // Index 100000: every channel whose name contains the prefix; else the
    // channel named prefix + index. The selected entries start anew.
    void resetChannels(const std::string& prefix, int index);
    // Removes every entry, empties the phase buffers and clears the
    // results-available flag; the reference channel stays.
    void clear();

    bool resultsAvailable() const;
    void setResultsAvailable(bool available);
    std::string referenceChannel() const;
    std::vector<double> phaseBuffer1() const;
    std::vector<double> phaseBuffer2() const;

    // The text of one result kind of the channel, or "No result" when the
    // channel has no entry or the kind no formatter ("FILT" included).
    std::string getResult(const std::string& channel, const std::string& kind) const;
    // The channel's filter values "%G" joined by ";" ("" for none), or "No
    // result" when it has no entry. Neither call creates an entry.
    std::string getFilteredValues(const std::string& channel) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, ChannelData> m_channels;
    std::vector<double> m_phaseBuffer1;
    std::vector<double> m_phaseBuffer2;
    std::string m_referenceChannel;
    // Formatting moves its current record: guarded by m_mutex like the rest.
    mutable ResultsDescriptor m_descriptor;
    bool m_resultsAvailable = false;
    std::map<std::string, std::shared_ptr<ChannelResultFormatter>> m_formatters;
};
