// TPlugin's node of the host's setup document: the master rates, the
// synchronisation flag, every mounted assigned module and the settings of
// its host channels. Reading rebuilds the modules as placeholders under
// their stored module keys; the setup poll fills them when their physical
// modules answer.

#include <algorithm>
#include <vector>

#include "KELDImpl.h"
#include "XMLSetupUnit.h"

namespace keld {

using com::Check;

namespace {

// The eleven values of a module element, in their order.
void UpdateModule(TXMLSetup& s, const NodePtr& n, TQOBModule& m)
{
    s.UpdateInteger(n, "CANAddress", m.CANAddress, 0);
    s.UpdateByte(n, "ModuleCode", m.ModuleCode, 0);
    s.UpdateByte(n, "SampleRateCode", m.SampleRateCode, 0);
    s.UpdateByte(n, "SampleRateCode3", m.SampleRateCode3, 0);
    s.UpdateByte(n, "DataFormat", m.DataFormat, 0);
    s.UpdateByte(n, "ModuleInfo", m.ModuleInfo, 0);
    s.UpdateByte(n, "RangeCode", m.RangeCode, 0);
    std::vector<uint8_t> available(m.AvailableRangeCodes.begin(), m.AvailableRangeCodes.end());
    s.UpdateByteArray(n, "AvailableRanges", available, static_cast<int>(available.size()));
    std::vector<uint8_t> selected(m.SelectedRangeCode.begin(), m.SelectedRangeCode.end());
    s.UpdateByteArray(n, "SelectedRanges", selected, static_cast<int>(selected.size()));
    if (!s.Write) {
        std::copy_n(available.begin(), m.AvailableRangeCodes.size(), m.AvailableRangeCodes.begin());
        std::copy_n(selected.begin(), m.SelectedRangeCode.size(), m.SelectedRangeCode.begin());
    }
    if (s.Write)
        s.WriteBoolean(n, "IsExpanded", m.FIsExpanded);
    else
        s.ReadBoolean(n, "IsExpanded", m.FIsExpanded, true);
    s.UpdateInteger(n, "UniqueChID", m.FModuleChID, -1);
}

// The twelve values of host channel i, as the document holds them.
struct ChannelValues {
    bool used = false, stored = false;
    std::string name, measurement, unit;
    float firstX = 9999, secondX = 9999, scale = 1, offset = 0, userScaleMin = 0, userScaleMax = 1;
    int32_t color = 0;
};

void UpdateChannelValues(TXMLSetup& s, const NodePtr& n, ChannelValues& v, int index)
{
    s.UpdateBoolean(n, "Used", v.used, false);
    s.UpdateBoolean(n, "Stored", v.stored, false);
    s.UpdateString(n, "Name", v.name, "Channel " + std::to_string(index));
    s.UpdateString(n, "Measurement", v.measurement, "");
    s.UpdateSingle(n, "FirstX", v.firstX, 9999);
    s.UpdateSingle(n, "SecondX", v.secondX, 9999);
    s.UpdateSingle(n, "Scale", v.scale, 1);
    s.UpdateSingle(n, "Offset", v.offset, 0);
    s.UpdateString(n, "Unit", v.unit, "");
    s.UpdateInteger(n, "Color", v.color, 0);
    s.UpdateSingle(n, "UserScaleMin", v.userScaleMin, 0);
    s.UpdateSingle(n, "UserScaleMax", v.userScaleMax, 1);
}

ChannelValues ReadChannel(host::IChannel& ch)
{
    ChannelValues v;
    com::WordBool flag = com::WordFalse;
    Check(ch.Get_Used(&flag), "IChannel.Used");
    v.used = flag != 0;
    Check(ch.Get_Stored(&flag), "IChannel.Stored");
    v.stored = flag != 0;
    Check(ch.Get_Name(&v.name), "IChannel.Name");
    Check(ch.Get_Measurement(&v.measurement), "IChannel.Measurement");
    double d = 0;
    Check(ch.Get_FirstX(&d), "IChannel.FirstX");
    v.firstX = static_cast<float>(d);
    Check(ch.Get_SecondX(&d), "IChannel.SecondX");
    v.secondX = static_cast<float>(d);
    Check(ch.Get_Scale(&d), "IChannel.Scale");
    v.scale = static_cast<float>(d);
    Check(ch.Get_Offset(&d), "IChannel.Offset");
    v.offset = static_cast<float>(d);
    Check(ch.Get_Unit(&v.unit), "IChannel.Unit");
    Check(ch.Get_Color(&v.color), "IChannel.Color");
    Check(ch.Get_UserScaleMin(&v.userScaleMin), "IChannel.UserScaleMin");
    Check(ch.Get_UserScaleMax(&v.userScaleMax), "IChannel.UserScaleMax");
    return v;
}

void ApplyChannel(host::IChannel& ch, const ChannelValues& v)
{
    Check(ch.Set_Used(com::ToWordBool(v.used)), "IChannel.Used");
    Check(ch.Set_Stored(com::ToWordBool(v.stored)), "IChannel.Stored");
    Check(ch.Set_Name(v.name), "IChannel.Name");
    Check(ch.Set_Measurement(v.measurement), "IChannel.Measurement");
    Check(ch.Set_FirstX(v.firstX), "IChannel.FirstX");
    Check(ch.Set_SecondX(v.secondX), "IChannel.SecondX");
    Check(ch.Set_Scale(v.scale), "IChannel.Scale");
    Check(ch.Set_Offset(v.offset), "IChannel.Offset");
    Check(ch.Set_Unit(v.unit), "IChannel.Unit");
    Check(ch.Set_Color(v.color), "IChannel.Color");
    Check(ch.Set_UserScaleMin(v.userScaleMin), "IChannel.UserScaleMin");
    Check(ch.Set_UserScaleMax(v.userScaleMax), "IChannel.UserScaleMax");
}

}  // namespace

bool TPlugin::UpdateXML(TXMLSetup& setup, const NodePtr& node)
{
    if (!ModuleList)
        return true;
    std::lock_guard lock(*FSettingsSync);
    if (setup.Write) {
        if (!node)
            return true;
        // A node handed back with an earlier save in it: its modules go,
        // so that the next read does not find them twice.
        setup.DeleteAllNodes(node, "KELD");
        setup.WriteByte(node, "SampleRateCode", FSampleRateCode, 0);
        setup.WriteByte(node, "SampleRateCode3", FSampleRateCode3, 0);
        setup.WriteBoolean(node, "IsSynchronized", FIsSynchronized, false);
        for (TQOBModule* m : *ModuleList) {
            if (m->Channels.empty())
                continue;
            const NodePtr element = setup.CreateNode(node, "KELD", true);
            UpdateModule(setup, element, *m);
            for (size_t i = 0; i < m->Channels.size(); ++i) {
                const NodePtr channel = setup.CreateNode(element, "Channel", true);
                if (!m->Channels[i])
                    continue;
                CommandSleeper->SleepMilliseconds(1);
                ChannelValues values = ReadChannel(*m->Channels[i]);
                UpdateChannelValues(setup, channel, values, static_cast<int>(i));
            }
        }
        return true;
    }

    FIsNewSetup = true;
    // The modules go; their host channels stay with the host, which finds
    // them again under the same keys.
    FreeLists();
    if (!node)
        return true;
    FIsNewSetup = false;
    setup.ReadByte(node, "SampleRateCode", FSampleRateCode, 0);
    setup.ReadByte(node, "SampleRateCode3", FSampleRateCode3, 0);
    setup.ReadBoolean(node, "IsSynchronized", FIsSynchronized, false);
    // The keys in range that the document gives: a module whose key must be
    // made anew gets none of them, so that it takes no key a later module
    // of the document holds.
    std::vector<int32_t> stored;
    for (NodePtr child = node->FirstChild(); child; child = child->NextSibling()) {
        if (!TXMLSetup::IsElementNode(child) || !TXMLSetup::IsNodeName(child, "KELD"))
            continue;
        int32_t key = -1;
        setup.ReadInteger(child, "UniqueChID", key, -1);
        if (key >= 0 && key <= kMaxModuleChID)
            stored.push_back(key);
    }
    for (NodePtr child = node->FirstChild(); child; child = child->NextSibling()) {
        if (!TXMLSetup::IsElementNode(child) || !TXMLSetup::IsNodeName(child, "KELD"))
            continue;
        auto* m = new TQOBModule(*CommandSleeper);
        ModuleList->Add(m);
        UpdateModule(setup, child, *m);
        const int32_t key = m->FModuleChID;
        const bool faulty = key != -1 && (key < 0 || key > kMaxModuleChID || ModuleChIDTaken(m));
        if (key == -1 || faulty) {
            m->FModuleChID = -1;
            m->FModuleChID = NextModuleChID(stored);
        }
        if (faulty)
            LogToHost(FApp.Get(), "the module key " + std::to_string(key) + " of the module at address " +
                                      std::to_string(m->CANAddress) + " is out of range or held twice; it becomes " +
                                      std::to_string(m->FModuleChID));
        m->RefreshVariables();
        MountChannels(false);
        int i = 0;
        for (NodePtr c = child->FirstChild(); c; c = c->NextSibling()) {
            if (!TXMLSetup::IsElementNode(c) || !TXMLSetup::IsNodeName(c, "Channel"))
                continue;
            // The module has eight channels; further elements are passed by.
            if (i >= static_cast<int>(m->Channels.size()))
                break;
            ChannelValues values;
            UpdateChannelValues(setup, c, values, i);
            if (m->Channels[static_cast<size_t>(i)])
                ApplyChannel(*m->Channels[static_cast<size_t>(i)], values);
            ++i;
        }
        m->RefreshVariables();
    }
    MountChannels(false);
    (void)SetSampleRate(false);
    return true;
}

}  // namespace keld
