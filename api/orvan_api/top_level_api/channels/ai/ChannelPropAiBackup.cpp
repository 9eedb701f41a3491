/*
 * Saves an AI channel's settings record into the board's backup slot and later plays it back
 * through the ordinary setters. The restore is driven by a table: each row pairs a setter with a
 * test that tells whether the backup held that setting at all. PopChannelPropAi walks the rows in
 * order, hands the whole backup record to each setter and merges only the answers that matter. Row
 * order is part of the behaviour, because earlier setters overwrite fields that later ones
 * restore.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropAiBackup.h"

#include "ApiErrorCodes.h"
#include "ChannelPropAi.h"
#include "ChannelPropAiRange.h"
#include "logging.h"

#include <string>
#include <type_traits>

namespace {

// The range step keeps the channel's record when the backed-up range is
// refused, so that the steps after it see the mode's default range.
int32_t RestoreRange(int board, int channel, BOARD_AI_CHANNEL_PROP record)
{
    return ApplyAiRangeKeepOnError(board, channel, record);
}

using P = BOARD_AI_CHANNEL_PROP;

// The field is a template argument, so each instantiation is a plain function that fits the
// notUsed pointer of AiRestoreStep. A field with a unit is judged by its Val alone; its Unit plays
// no part.
template <auto Field>
bool NotUsed(const P& p)
{
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(p.*Field)>, VALUEUNIT>)
        return IsParamNotUsed((p.*Field).Val);
    else
        return IsParamNotUsed(p.*Field);
}

// Input type stands before bridge resistance and shunt type before shunt resistance, because each
// type setter also sets the resistance and would overwrite a value restored earlier. The range
// unit is tested through RangeMax: SetChannelPropAiDefault stores UNIT_NONE, not the marker, for a
// mode without a range, so the unit itself would look used.
AiRestoreStep g_steps[] = {
    {"SetChannelPropAiMode", SetChannelPropAiMode, nullptr},
    // The unit first: the range is checked in the unit it was stored with.
    {"SetChannelPropAiRangeUnit", SetChannelPropAiRangeUnit, NotUsed<&P::RangeMax>},
    {"SetChannelPropAiRange", RestoreRange, NotUsed<&P::RangeMax>},
    {"SetChannelPropAiLPFilterVal", SetChannelPropAiLPFilterVal, NotUsed<&P::LPFilterVal>},
    {"SetChannelPropAiLPFilterType", SetChannelPropAiLPFilterType, NotUsed<&P::LPFilterType>},
    {"SetChannelPropAiLPFilterOrder", SetChannelPropAiLPFilterOrder, NotUsed<&P::LPFilterOrder>},
    {"SetChannelPropAiHPFilterVal", SetChannelPropAiHPFilterVal, NotUsed<&P::HPFilterVal>},
    {"SetChannelPropAiHPFilterType", SetChannelPropAiHPFilterType, NotUsed<&P::HPFilterType>},
    {"SetChannelPropAiHPFilterOrder", SetChannelPropAiHPFilterOrder, NotUsed<&P::HPFilterOrder>},
    {"SetChannelPropAiIIRFilterOrder", SetChannelPropAiIIRFilterOrder, NotUsed<&P::IIRFilterOrder>},
    {"SetChannelPropAiIIRFilterType", SetChannelPropAiIIRFilterType, NotUsed<&P::IIRFilterType>},
    {"SetChannelPropAiIIRFilterVal", SetChannelPropAiIIRFilterVal, NotUsed<&P::IIRFilterVal>},
    {"SetChannelPropAiInputType", SetChannelPropAiInputType, NotUsed<&P::InputType>},
    {"SetChannelPropAiExcitation", SetChannelPropAiExcitation, NotUsed<&P::Excitation>},
    {"SetChannelPropAiExcitationUnit", SetChannelPropAiExcitationUnit, NotUsed<&P::Excitation>},
    {"SetChannelPropAiBridgeResistance", SetChannelPropAiBridgeResistance, NotUsed<&P::BridgeResistance>},
    {"SetChannelPropAiShuntType", SetChannelPropAiShuntType, NotUsed<&P::ShuntType>},
    {"SetChannelPropAiShuntResistance", SetChannelPropAiShuntResistance, NotUsed<&P::ShuntResistance>},
    {"SetChannelPropAiInputOffset", SetChannelPropAiInputOffset, NotUsed<&P::InputOffset>},
    // The mode step reloads every default; without these the sensor and ADC
    // settings would come back as mode defaults after every restore.
    {"SetChannelPropAiPowerPeak", SetChannelPropAiPowerPeak, NotUsed<&P::PowerPeak>},
    {"SetChannelPropAiPowerContinous", SetChannelPropAiPowerContinous, NotUsed<&P::PowerContinous>},
    {"SetChannelPropAiSensorType", SetChannelPropAiSensorType, NotUsed<&P::SensorType>},
    {"SetChannelPropAiLinearisationTable", SetChannelPropAiLinearisationTable, NotUsed<&P::LinearisationTable>},
    {"SetChannelPropAiSensorRes0", SetChannelPropAiSensorRes0, NotUsed<&P::SensorRes0>},
    {"SetChannelPropAiAdcMode", SetChannelPropAiAdcMode, NotUsed<&P::AdcMode>},
    {"SetChannelPropAiAdcMaxSampleRate", SetChannelPropAiAdcMaxSampleRate, NotUsed<&P::AdcMaxSampleRate>},
    {"SetChannelPropAiUsed", SetChannelPropAiUsed, nullptr},
};

} // namespace

// This is a view of the live table, not a copy: a setter replaced through it stays in force for
// later PopChannelPropAi calls until it is put back.
std::span<AiRestoreStep> AiRestoreSteps() { return g_steps; }

int32_t PushChannelPropAi(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE("PushChannelPropAi", args.c_str());
    // The check has to come before BoardProps is indexed, since both numbers are used as array
    // subscripts.
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    PushAiChannelProp(BoardProps[nBoardNo], nChannelNo);
    return ERR_NONE;
}

int32_t PopChannelPropAi(int nBoardNo, int nChannelNo, uint32_t* dwToken)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
        args.AppendFormat(" uint32_t* dwToken = 0x" ORVAN_PTR ",", ORVAN_PTR_ARG(dwToken));
    }
    ORVAN_LOG_SCOPE("PopChannelPropAi", args.c_str());
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    // The setters change the live record; the slot itself stays as pushed.
    const BOARD_AI_CHANNEL_PROP backup = BoardProps[nBoardNo].backupChannels.ai[nChannelNo];
    int32_t merged = ERR_NONE;
    for (const AiRestoreStep& step : g_steps) {
        // There is no early exit, so one refused setting does not keep the later ones from being
        // restored. A nonzero result can therefore mean a partly restored channel.
        const int32_t answer = step.setter(nBoardNo, nChannelNo, backup);
        if (answer != ERR_NONE)
            ORVAN_LOG_IN(orvanLogScope, answer < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR,
                         (std::string(step.function) + ": " + ErrorConstantToString(answer)).c_str());
        // The test looks at the backup, not at the live record. If the backup holds LPFilterVal as
        // PARAM_NOT_USED, the setter's warning is logged above but leaves merged alone; if it
        // holds 1000 and the setter refuses it, the answer counts. Mode and Used have no test, so
        // their answers count in every case.
        if (!step.notUsed || !step.notUsed(backup))
            merged = CombineResults(merged, answer);
    }
    if (merged != ERR_NONE)
        ORVAN_LOG_IN(orvanLogScope, merged < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(merged));
    return merged;
}
