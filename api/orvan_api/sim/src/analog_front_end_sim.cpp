// The analog front end of the simulated boards: what a channel reads in its
// "Calibration" mode. A shorted input ("Short") shows a small offset of its
// own per board, channel and range; the calibration source ("CalSource")
// shows the board's reference "Aref0" with a gain error per range. On the
// boards with latching input relays (the 3120-LV family) the relays decide
// instead, as the words written to the channels' expanders moved them: a
// channel on the calibration bus reads the grounded bus or the reference,
// whatever its settings say, until a word moves it back; the
// excitation monitors show the channel's excitation with an error of their
// own. A channel in "Resistance" mode with the input "3Wire" reads the
// internal line resistance of its three-wire connection at its excitation
// current. The chosen values are listed in docs/catalogue.md.

#include "orvan_system_sim.h"

#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "Scalar.h"

#include "front_end_values_sim.h"
#include "sample_generators_sim.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvan_api_sim {

namespace {

// The value codes of the AI settings the front end looks at.
constexpr uint32_t kModeCalibration = 0;
constexpr uint32_t kModeExcCurrentMonitor = 10;
constexpr uint32_t kModeExcVoltMonitor = 11;
constexpr uint32_t kInputShort = 0;
constexpr uint32_t kInputCalSource = 1;
constexpr uint32_t kModeResistance = 2;
constexpr uint32_t kInputThreeWire = 30;

// The overdriven level of the unit tests' knob.
constexpr double kOverdriveFraction = 0.95;

// The position of the channel's range among the "range" values of its
// "Calibration" mode (by the upper bound); 0 when it is not among them.
int RangeIndexOf(const Prop::PropertyGroup& mode, float rangeMax)
{
    // The mode's ranges are keyed "range" followed by their unit's mark.
    const Prop::Property* range = nullptr;
    for (const auto& [key, property] : mode.properties)
        if (key.rfind("range", 0) == 0) {
            range = &property;
            break;
        }
    if (!range)
        return 0;
    for (size_t i = 0; i < range->elements.size(); ++i) {
        // The upper bound of "low..high", or the magnitude of a single value.
        const std::string text = range->elements[i].value.toString();
        const size_t dots = text.find("..");
        const double upper = dots == std::string::npos ? std::fabs(std::strtod(text.c_str(), nullptr))
                                                       : std::strtod(text.c_str() + dots + 2, nullptr);
        if (std::fabs(upper - rangeMax) <= 1e-6 * std::fabs(rangeMax))
            return static_cast<int>(i);
    }
    return 0;
}

} // namespace

double OrvanSystemSim::ShortOffsetFraction(int boardNumber, uint32_t channel, int rangeIndex)
{
    // A fault the configuration asked for: the shorted input off by a
    // fraction of the range (beyond the amplifier-balance limit of 2 % for
    // the balance and hardware checks' failure paths).
    if (OrvanBoardMgr::Exists())
        if (const BoardFeatures* features = GetBoardFeatures(boardNumber))
            if (features->shortedInputFaultChannel >= 0 &&
                static_cast<uint32_t>(features->shortedInputFaultChannel) == channel)
                return features->shortedInputFaultFraction;
    return front_end::ShortOffsetFraction(boardNumber, channel, rangeIndex);
}

double OrvanSystemSim::ThreeWireLineResistance(uint32_t channel, double excitationMilliAmpere)
{
    // 2.5 Ohm + 0.1 Ohm per channel at up to 1 mA, 0.6 Ohm more above.
    return 2.5 + 0.1 * static_cast<double>(channel) + (excitationMilliAmpere > 1.0 ? 0.6 : 0.0);
}

double OrvanSystemSim::CalSourceGainError(int rangeIndex)
{
    return front_end::CalSourceGainError(rangeIndex);
}

std::shared_ptr<const OrvanI2CSim::InputRelays> OrvanSystemSim::inputRelaysOf(int boardNumber) const
{
    for (const std::unique_ptr<OrvanBoardSim>& board : m_boards)
        if (board->getBoardNumber() == boardNumber)
            return board->inputRelays();
    return nullptr;
}

bool OrvanSystemSim::frontEndLevel(int boardNumber, uint32_t channel, double& level) const
{
    if (!IsBoardRecordIndex(boardNumber) || channel >= static_cast<uint32_t>(kAiChannels) || !OrvanBoardMgr::Exists())
        return false;
    const BOARD_AI_CHANNEL_PROP& ai = BoardProps[boardNumber].channels.ai[channel];
    if (ai.Mode == kModeResistance && ai.InputType == kInputThreeWire) {
        const Scalar fullScale = Scalar(ai.RangeMax, ai.RangeUnit);
        const Scalar excitation = Scalar(ai.Excitation);
        const UnitCode milliAmpere = UnitCodeFromName("mA");
        if (!fullScale.IsConvertibleTo(UNIT_OHM) || !excitation.IsConvertibleTo(milliAmpere))
            return false;
        const double ohm = fullScale.ConvertTo(UNIT_OHM).Val;
        if (!(ohm > 0.0))
            return false;
        level = ThreeWireLineResistance(channel, excitation.ConvertTo(milliAmpere).Val) / ohm;
        return true;
    }
    if (ai.Mode == kModeExcVoltMonitor || ai.Mode == kModeExcCurrentMonitor) {
        // The excitation the channel drives, in the unit of its range.
        const Scalar excitation(ai.Excitation);
        const Scalar fullScale(ai.RangeMax, ai.RangeUnit);
        if (!excitation.IsValid() || !excitation.IsConvertibleTo(ai.RangeUnit) || !(ai.RangeMax > 0.0f))
            return false;
        const double error = ai.Mode == kModeExcVoltMonitor ? kExcVoltMonitorError : kExcCurrentMonitorError;
        level = excitation.ConvertTo(ai.RangeUnit).Val * (1.0 + error) / fullScale.Val;
        return true;
    }
    bool onReference = false;
    if (const std::shared_ptr<const OrvanI2CSim::InputRelays> relays = inputRelaysOf(boardNumber)) {
        // A board with latching input relays: the words written to its
        // expanders, not the settings, put a channel on the calibration bus,
        // and channel 0's word says what the bus carries.
        if (channel >= relays->onBus.size() || !relays->onBus[channel])
            return false;
        onReference = front_end::ReferenceOnBus(relays->channelZeroWord);
    } else {
        if (ai.Mode != kModeCalibration || (ai.InputType != kInputShort && ai.InputType != kInputCalSource))
            return false;
        onReference = ai.InputType == kInputCalSource;
    }
    const Prop::Board* model = OrvanBoardMgr::Instance().getBoardAt(boardNumber)->getPropBoard();
    const Prop::PropertyGroup* mode =
        model ? model->findChannelMode(static_cast<int32_t>(channel), 0, "Calibration") : nullptr;
    if (!mode)
        return false;
    const double fullScale = ai.RangeMax;
    if (!(fullScale > 0.0))
        return false;
    const int rangeIndex = RangeIndexOf(*mode, ai.RangeMax);
    if (!onReference) {
        level = m_frontEndOverdrive ? kOverdriveFraction : ShortOffsetFraction(boardNumber, channel, rangeIndex);
        return true;
    }
    const BOARD_AREF_CHANNEL_PROP& reference = BoardProps[boardNumber].channels.aref[0];
    // The range's offset sits on every reading of the range, the reference
    // too: a gain measured against the shorted input's zero is e alone.
    level = reference.ARefValue * (1.0 + CalSourceGainError(rangeIndex)) / fullScale +
            ShortOffsetFraction(boardNumber, channel, rangeIndex);
    return true;
}

namespace {

std::string FullText(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

void OrvanSystemSim::refreshFrontEnd(int boardNumber)
{
    AcqBoardSim* board = IsBoardRecordIndex(boardNumber) ? m_engine.board(static_cast<uint32_t>(boardNumber)) : nullptr;
    if (!board)
        return;
    static const char* const kAnalog[4] = {"ModulatedAnalogSampleGenerator", "TriangularAnalogSampleGenerator",
                                           "SawtoothAnalogSampleGenerator", "ImpulseTrainAnalogSampleGenerator"};
    const std::vector<AcqBoardSim::GeneratorEntry> current = board->generators();
    for (uint32_t ch = 0; ch < static_cast<uint32_t>(kAiChannels); ++ch) {
        if (BoardProps[boardNumber].channels.ai[ch].Used != 1)
            continue;
        const LevelAnalogSampleGenerator* levelNow = nullptr;
        bool found = false;
        for (const AcqBoardSim::GeneratorEntry& entry : current) {
            const auto* analog = dynamic_cast<const AnalogGeneratorBase*>(entry.generator.get());
            if (entry.type == SCAN_ENTRY_ANALOG && analog && analog->field().index == ch) {
                levelNow = dynamic_cast<const LevelAnalogSampleGenerator*>(analog);
                found = true;
            }
        }
        if (!found)
            continue;  // the layout carries no sample of the channel
        double level = 0.0;
        if (frontEndLevel(boardNumber, ch, level)) {
            if (levelNow && std::strtod(levelNow->getParameter("SET_LEVEL").c_str(), nullptr) == level)
                continue;
            board->replaceAnalogGenerator(ch, "LevelAnalogSampleGenerator",
                                          {{"SET_LEVEL", FullText(level)}, {"SET_NOISE", FullText(kFrontEndNoise)}});
        } else if (levelNow) {
            board->replaceAnalogGenerator(ch, kAnalog[(ch % 8) / 2], {});
        }
    }
}

} // namespace orvan_api_sim
