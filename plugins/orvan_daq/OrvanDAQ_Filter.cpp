// The low-pass choice of an analog channel: the manual value kept in the
// host channel's advanced settings, the offered choices rebuilt from the
// board's rates, a new low-pass value with its limits, and the reports of
// changed choices to the host.

#include <algorithm>
#include <cctype>
#include <functional>
#include <mutex>

#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "XMLSetupUnit.h"

namespace orvan {

namespace {

// A low-pass value that marks the automatic choice.
constexpr double kAutomaticFilter = 1e7;

}  // namespace

// Null means that there is no channel group or that the host refused the index; the callers here
// test for it before use.
com::ComPtr<host::IChannel> TOrvanDAQ::HostAIChannel(int32_t ch) const
{
    com::ComPtr<host::IChannel> channel;
    if (aiGroup_ && com::Failed(aiGroup_->Get_Item(ch, channel.Put())))
        channel = nullptr;
    return channel;
}

// Answers true only for a stored manual choice. Without one, value keeps what the caller put
// there, which is why callers preset it to -1 or 0. This asks the host, and the callers do it
// before taking the channel's lock.
bool TOrvanDAQ::ReadManualFilter(int32_t ch, double& value)
{
    try {
        const com::ComPtr<host::IChannel> channel = HostAIChannel(ch);
        std::string text;
        if (!channel || com::Failed(channel->Get_AdvSettings(&text)) || text.empty())
            return false;
        TXMLSetup xml(TXMLSetup::Lenient);
        xml.LoadFromString(text);
        const NodePtr root(xml.DOMDoc ? xml.DOMDoc->DocumentElement().Get() : nullptr);
        const NodePtr chn = xml.FindNode(root, "Chn");
        if (!chn)
            return false;
        bool manual = false;
        xml.ReadBoolean(chn, "FilterIsManual", manual, false);
        if (manual)
            xml.ReadDouble(chn, "FilterValue", value, value);
        return manual;
    } catch (...) {
        // Settings that cannot be parsed count as no manual choice, so the caller goes on with the
        // automatic one.
        return false;
    }
}

// Changes the filter entries inside the host's existing document and writes the whole text back,
// so the other settings in it survive. With manual false only the flag is written, and FilterValue
// is not touched.
void TOrvanDAQ::WriteManualFilter(int32_t ch, bool manual, double value)
{
    try {
        const com::ComPtr<host::IChannel> channel = HostAIChannel(ch);
        std::string text;
        if (!channel || com::Failed(channel->Get_AdvSettings(&text)))
            return;
        TXMLSetup xml(TXMLSetup::Lenient);
        bool loaded = false;
        if (!text.empty()) {
            try {
                xml.LoadFromString(text);
                loaded = xml.DOMDoc && xml.DOMDoc->DocumentElement();
            } catch (...) {
                // Caught here and not by the outer handler, which would give up the write; this
                // way a new document can take the place of the unreadable one.
                loaded = false;
            }
            // The host's text is replaced only here, where a value must be
            // written; the text it had goes to the log first.
            if (!loaded)
                TDaqLogger::Log("TOrvanDAQ.WriteManualFilter: unreadable advanced settings of channel " +
                                std::to_string(ch) + " replaced: " + text);
        }
        if (!loaded)
            xml.CreateXmlDocument("AdvSettings", 1);
        xml.Write = true;
        const NodePtr root(xml.DOMDoc->DocumentElement().Get());
        const NodePtr chn = xml.CreateNode(root, "Chn", false);
        xml.WriteBoolean(chn, "FilterIsManual", manual);
        // The last argument is picked to differ from value: 0 passes 1, and 5000 passes 0.
        if (manual)
            xml.WriteDouble(chn, "FilterValue", value, value == 0 ? 1 : 0);
        std::string out;
        xml.SaveToString(out);
        channel->Set_AdvSettings(out);
    } catch (...) {
        // The advanced settings are the host's: a failure changes nothing.
    }
}

namespace {

// The board's rate fits the host rate over the channel dividers.
bool RatesMatch(const TBoard& board, double hostRate)
{
    // The lower bound of 1 keeps the division defined when no divider multiple is known. With a
    // host rate of 200000 and a multiple of 4 the result is 50000, which fits a board whose
    // ProgMax is 50000.
    const double divided = hostRate / static_cast<double>(std::max<int32_t>(1, board.AIDividerLCM()));
    return SameValue(board.SampleRates.ProgMax, divided);
}

}  // namespace

// Rebuilds the offered choices of channel ai on board b; the caller holds
// the channel's lock. Answers the marked position.
static int32_t RebuildChoices(TAIProps& ai, const TBoard& b, bool showAll, bool manual, double wanted)
{
    // Index -1 asks for the current selection. If no mode or low-pass order is selected, the
    // answer is 0 and the existing choices stay as they are.
    TMeasProps* mode = ai.Mode(-1);
    TFiltOrderProps* order = ai.LPOrder();
    if (!mode || !order)
        return 0;
    // Without a manual choice -1 goes in place of the wanted value, so whatever the caller's
    // variable holds is ignored.
    return BuildFilterChoices(*order, mode->IIRFilter, showAll, b.OverSamplingOn, manual ? wanted : -1,
                              b.SampleRates.ProgMax, b.BoardSampleRate);
}

// Rebuilds the list on each call for a channel that is not CAN, so the count follows the present
// board rates and manual value. LowPassChoice can then read positions from that same list.
int32_t TOrvanDAQ::LowPassChoiceCount(int32_t ch, bool showAll)
{
    TAIProps* ai = boards_.AIChannel(ch);
    if (!ai || ai->IsCAN())
        return 0;
    const TBoard& b = *boards_.BoardOfAIChannel(ch);
    double wanted = -1;
    const bool manual = ReadManualFilter(ch, wanted);
    std::lock_guard<std::mutex> guard(ai->Lock);
    // The full list is also given when showAll is false, if the rates were found to match or
    // alias-free operation is off.
    RebuildChoices(*ai, b, showAll || ratesMatch_ || !aliasFree_, manual, wanted);
    const TFiltOrderProps* order = ai->LPOrder();
    return order ? static_cast<int32_t>(order->Choices.size()) : 0;
}

// Index -1 asks for the current value, other negative indexes answer 0, and the rest are positions
// in the list. choiceFlag tells whether the answered value is offerable.
double TOrvanDAQ::LowPassChoice(int32_t ch, int32_t i, bool showAll, bool& choiceFlag)
{
    choiceFlag = false;
    TAIProps* ai = boards_.AIChannel(ch);
    if (!ai || !ai->LPOrder())
        return 0;
    const TBoard& b = *boards_.BoardOfAIChannel(ch);
    double wanted = -1;
    const bool manual = ReadManualFilter(ch, wanted);
    std::lock_guard<std::mutex> guard(ai->Lock);
    TFiltOrderProps& order = *ai->LPOrder();
    // Position 0 rebuilds the list and positions inside it only read it, so a walk upward from 0
    // builds it once. A position past the end also rebuilds, in case the list has grown.
    if (i <= 0 || i >= static_cast<int32_t>(order.Choices.size()))
        RebuildChoices(*ai, b, showAll || ratesMatch_ || !aliasFree_, manual, wanted);
    if (i == -1) {
        // The same value can stand in the list more than once. The search goes on past entries
        // that are not offerable, so one offerable entry is enough to set the flag.
        for (const TFiltProps& choice : order.Choices)
            if (SameValue(choice.Value, order.CurrentValue)) {
                choiceFlag = choice.Offerable;
                if (choiceFlag)
                    break;
            }
        return order.CurrentValue;
    }
    if (order.Choices.empty() || i < 0)
        return 0;
    // A position still past the end after the rebuild gets the last choice: with 5 choices,
    // position 9 answers choice 4.
    const TFiltProps& choice = order.Choices[std::min<size_t>(static_cast<size_t>(i), order.Choices.size() - 1)];
    choiceFlag = choice.Offerable;
    return choice.Value;
}

// Limits the value, stores it in the channel and in the host's settings, then rebuilds the choices
// around it. Returns the value kept, which can be lower than the one asked for, or kNoValue when
// the channel has no low-pass order. The lock is taken twice and released between, so the settings
// are read and written without it.
double TOrvanDAQ::SetLowPassFilter(int32_t ch, double value)
{
    TAIProps* ai = boards_.AIChannel(ch);
    if (!ai || !ai->LPOrder())
        return kNoValue;
    const TBoard& b = *boards_.BoardOfAIChannel(ch);
    double hostRate = 0;
    if (app_)
        app_->Get_SampleRate(&hostRate);
    const bool fits = ratesMatch_ || !aliasFree_ || RatesMatch(b, hostRate);
    double earlier = 0;
    const bool hadManual = ReadManualFilter(ch, earlier);
    bool manualFlag = true;
    double kept = value;
    {
        std::lock_guard<std::mutex> guard(ai->Lock);
        TFiltOrderProps& order = *ai->LPOrder();
        if (value != kNoValue) {
            if (fits) {
                // The limit below is the choice at position 1, so a list with fewer than two
                // entries is built first. If it stays that short, the value passes without a
                // limit.
                if (order.Choices.size() < 2)
                    RebuildChoices(*ai, b, true, hadManual, earlier);
                if (order.Choices.size() >= 2)
                    kept = std::min(kept, order.Choices[1].Value);
            } else {
                // Rates that do not fit limit the value to 0.3 of the sampling rate: with
                // oversampling off and a board rate of 100000, a request for 40000 is kept as
                // 30000.
                kept = std::min(kept, 0.3 * (b.OverSamplingOn ? b.SampleRates.Limit : b.BoardSampleRate));
            }
            // Tests the requested value, not the kept one: the automatic marker 1e7 may already
            // have been cut to a limit in kept and would no longer be recognised there. While a
            // re-evaluation is pending, no value counts as manual.
            manualFlag = !filterReevaluation_.Pending && value != kAutomaticFilter;
        }
        order.CurrentValue = kept;
        order.ManualFlag = manualFlag;
    }
    WriteManualFilter(ch, manualFlag, kept);
    // While reports from ReportFilters are outstanding, a call here is taken as the answer to one
    // of them and not as a new choice. The manual value read at the start goes back into the
    // settings, and one report is ticked off.
    if (hadManual && filterReevaluation_.OutstandingReports > 0)
        WriteManualFilter(ch, true, earlier);
    if (filterReevaluation_.OutstandingReports > 0)
        --filterReevaluation_.OutstandingReports;

    // Read again because the settings may now hold the earlier manual value instead of the one
    // just kept; the rebuild has to follow what is stored.
    double wanted = -1;
    const bool manual = ReadManualFilter(ch, wanted);
    {
        std::lock_guard<std::mutex> guard(ai->Lock);
        RebuildChoices(*ai, b, fits || ratesMatch_ || !aliasFree_, manual, wanted);
        TFiltOrderProps& order = *ai->LPOrder();
        // The rebuild works on this same order object, so CurrentValue is compared with kept
        // again. If it differs, or its flag is not set, the list is searched for an equal value,
        // preferring an offerable one.
        bool matched = SameValue(order.CurrentValue, kept);
        if (!(matched && order.ChoiceFlag))
            for (const TFiltProps& choice : order.Choices)
                if (SameValue(choice.Value, kept)) {
                    matched = true;
                    order.ChoiceFlag = choice.Offerable;
                    if (order.ChoiceFlag)
                        break;
                }
        // A kept value found neither as the current value nor in the list is flagged as a valid
        // choice, since no entry says otherwise.
        if (!matched)
            order.ChoiceFlag = true;
    }
    ai->Changed = ai->Changed2 = true;
    return kept;
}

// A negative ch reports every channel that has an IIR filter; otherwise the loop runs for that
// channel alone, and not at all when ch is at or beyond the host's count. Each report makes
// SetLowPassFilter treat one later call as its answer.
void TOrvanDAQ::ReportFilters(int32_t ch, double rate)
{
    // Starts from zero, so answers still awaited from an earlier run are no longer counted.
    filterReevaluation_.OutstandingReports = 0;
    int32_t count = 0;
    if (aiGroup_ && com::Failed(aiGroup_->Get_Count(&count)))
        count = 0;
    for (int32_t q = ch >= 0 ? ch : 0; q < count && (ch < 0 || q == ch); ++q) {
        TAIProps* ai = boards_.AIChannel(q);
        const TMeasProps* mode = ai ? ai->Mode(-1) : nullptr;
        if (!mode || !mode->IIRFilter || !ai->LPOrder())
            continue;
        const TBoard& b = *boards_.BoardOfAIChannel(q);
        double manualValue = -1;
        const bool manual = ReadManualFilter(q, manualValue);
        // Kept in a member, not a local, because LowPassChoiceCount, LowPassChoice and
        // SetLowPassFilter read it too: a call arriving during the report builds its list by the
        // same rule.
        ratesMatch_ = !aliasFree_ || RatesMatch(b, rate);
        // An automatic choice depends on the board's rate and is skipped while that is 0; a manual
        // value is reported regardless.
        if (!manual && b.BoardSampleRate == 0)
            continue;
        int32_t index = 0;
        {
            // The lock ends before anything is sent. The low-pass methods take the same mutex,
            // which is not recursive, so a call coming back on this thread during a send would
            // otherwise block forever.
            std::lock_guard<std::mutex> guard(ai->Lock);
            index = RebuildChoices(*ai, b, ratesMatch_, manual, manualValue);
            if (manual) {
                const int32_t k = IndexOfChoice(*ai->LPOrder(), manualValue);
                // With matching rates the manual value's own position is used, even a negative one
                // for a value not in the list. Otherwise a missing value leaves the position
                // marked by the rebuild.
                if (ratesMatch_ || k >= 0)
                    index = k;
            }
        }
        // Counted before sending, so a SetLowPassFilter call made during the send already finds
        // its report outstanding.
        ++filterReevaluation_.OutstandingReports;
        try {
            com::ComPtr<host::HostRequestTarget> requests;
            com::ComPtr<host::HostChannelTargets> targets, channelTargets;
            com::ComPtr<com::IUnknown> item, target;
            if (!app_ || com::Failed(app_->Get_Requests(requests.Put())) || !requests ||
                com::Failed(requests->Get_ChannelTargets(targets.Put())) || !targets ||
                com::Failed(targets->Get_Item(com::Variant(q), item.Put())))
                continue;
            channelTargets = com::QueryAs<host::HostChannelTargets>(item.Get());
            if (!channelTargets || com::Failed(channelTargets->Get_Item(com::Variant(), target.Put())))
                continue;
            const auto send = com::QueryAs<host::HostChannelTarget>(target.Get());
            if (!send)
                continue;
            com::Variant answer;
            send->Send(124, com::Variant(index), &answer);
            send->Send(10000, com::Variant(), &answer);
        } catch (...) {
            // One channel's failed report does not stop the others.
        }
    }
    // The match held for the channel just reported; later calls must not widen their lists because
    // of it.
    ratesMatch_ = false;
}

// Carries the present low-pass value over a change of filter type or order. The value has to be
// read before select runs, because afterwards LPOrder answers a different object with its own
// CurrentValue.
void TOrvanDAQ::ChangeLowPass(int32_t ch, TAIProps& ai, const std::function<void()>& select)
{
    bool flag = false;
    const double remembered = LowPassChoice(ch, -1, true, flag);
    select();
    ai.Changed = ai.Changed2 = true;
    {
        std::lock_guard<std::mutex> guard(ai.Lock);
        // The remembered value goes in as a manual one whatever the stored flag says, so the new
        // order's list is built around it. The block closes before SetLowPassFilter, which takes
        // the same lock.
        RebuildChoices(ai, *boards_.BoardOfAIChannel(ch), ratesMatch_ || !aliasFree_, true, remembered);
    }
    SetLowPassFilter(ch, remembered);
}

// Answers the order selected afterwards, not the number asked for. An unknown number leaves the
// selection alone, though the low-pass value is still applied again; a caller detects this by
// comparing the answer.
int32_t TOrvanDAQ::SelectLowPassOrder(int32_t ch, int32_t number)
{
    TAIProps* ai = boards_.AIChannel(ch);
    TFiltTypeProps* type = ai && ai->Mode(-1) ? ai->Mode(-1)->LPFilters.Type(-1) : nullptr;
    if (!type)
        throw com::EComError(com::E_INVALIDARG);
    const TFiltOrderProps* current = type->Order(-1);
    if (!current || current->Order != number)
        ChangeLowPass(ch, *ai, [&] {
            for (int32_t i = 0; i < type->Count(); ++i)
                if (type->Order(i)->Order == number) {
                    // Selected is what index -1 resolves to, so from here on Order(-1) and the
                    // channel's low-pass order mean the new entry.
                    type->Selected = i;
                    return;
                }
        });
    return type->Order(-1) ? type->Order(-1)->Order : 0;
}

// Works like SelectLowPassOrder, one level up: choosing a type also brings in that type's own
// selected order. The answer is the selected type's name in upper case, and an unknown name leaves
// the selection as it was.
std::string TOrvanDAQ::SelectLowPassType(int32_t ch, const std::string& name)
{
    TAIProps* ai = boards_.AIChannel(ch);
    TFilterTypeList* types = ai && ai->Mode(-1) ? &ai->Mode(-1)->LPFilters : nullptr;
    if (!types || !types->Type(-1))
        throw com::EComError(com::E_INVALIDARG);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    const auto upper = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    if (upper(types->Type(-1)->Name) != name)
        ChangeLowPass(ch, *ai, [&] {
            for (int32_t i = 0; i < types->Count(); ++i)
                if (upper(types->Type(i)->Name) == upper(name)) {
                    types->Selected = i;
                    return;
                }
        });
    return upper(types->Type(-1)->Name);
}

}  // namespace orvan
