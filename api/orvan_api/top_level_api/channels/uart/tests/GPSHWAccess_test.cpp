// The command texts of the three GPS receiver families, built from a UART
// channel's settings, and the builder chosen by the channel's receiver type.

#include "../../../../tests/unit_support/board_records.h"
#include "Board.h"
#include "GPSHWAccess.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Both the sentence switches and the dynamics setting use 0xFFFF as a third state beside off and
// on: the builder adds no text for that setting.
constexpr int32_t kDisabled = 0, kEnabled = 1, kNoConfig = 0xFFFF;

// Gives board 0 one UART channel whose settings record the builders read on each call. A test
// changes fields through Uart() and calls the same builder again, without creating a new one.
class GPSHWAccessTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        OrvanBoardMgr::CreateInstance();
        SetBoards(1, {{KIND_UART, 1}});
        // Every sentence left to the receiver, no dynamics.
        BOARD_UART_CHANNEL_PROP& uart = Uart();
        uart.ReceiverDynamic = kNoConfig;
        // Zero equals kDisabled, for which Navsync adds "GLL=0" and Topcon a "dm" line. Starting
        // from kNoConfig keeps such texts out, so a test sets only the sentences it expects to
        // see.
        for (int32_t* message : {&uart.ZdaMsg, &uart.GgaMsg, &uart.GllMsg, &uart.GsaMsg, &uart.GsvMsg, &uart.RmcMsg,
                                 &uart.VtgMsg})
            *message = kNoConfig;
    }
    // This override replaces the base version, so the base cleanup has to be called explicitly; it
    // runs after the manager is gone.
    void TearDown() override
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }
    static BOARD_UART_CHANNEL_PROP& Uart() { return BoardProps[0].channels.uart[0]; }
};

// Framing works on text alone, so this test needs no board. The checksum XORs the characters after
// the dollar sign: for POVER, 50^4F^56^45^52 hex gives 5E. Line ends before the dollar sign do not
// count; including them would turn the 55 of PORZB into 52. Without a body only the line end is
// added.
TEST(GPSFraming, ChecksumOfTheSentenceBody)
{
    const struct {
        const char* text;
        const char* framed;
    } cases[] = {
        {"$POVER", "$POVER*5E\r\n"},
        {"$PORZA,1,115200,1", "$PORZA,1,115200,1*7D\r\n"},
        {"$PORZB", "$PORZB*55\r\n"},
        {"$PORZB,GGA,1,ZDA,10", "$PORZB,GGA,1,ZDA,10*7B\r\n"},
        // A star already there: only the digits; the XOR stops at it.
        {"\n\r$PORZB*", "\n\r$PORZB*55\r\n"},
        {"$PORZB*xx", "$PORZB*xx55\r\n"},
        // 'A' ^ 'D' = 0x05: two digits always.
        {"$AD", "$AD*05\r\n"},
        {"$\r\n", "$\r\n\r\n"},
        {"", "\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gps::FrameNMEASentence(c.text), c.framed) << c.text;
}

TEST_F(GPSHWAccessTest, QueryBaudAndAnswerPerFamily)
{
    gps::GPSHWAccess_Navsync navsync;
    gps::GPSHWAccess_Topcon topcon(gps::kReceiverTopcon20);
    gps::GPSHWAccess_NV08C nv08c;
    // Navsync and Topcon commands are plain texts between "\n\r" pairs, while the NV08C text is an
    // NMEA sentence with a checksum and "\r\n".
    EXPECT_EQ(navsync.getQueryCommand(0, 0), "\n\r$PRTHQ,U1CM\n\r");
    EXPECT_EQ(topcon.getQueryCommand(0, 0), "\n\r%%print,/par/dev/ser/d/rate\n\r");
    EXPECT_EQ(nv08c.getQueryCommand(0, 0), "$POVER*5E\r\n");
    EXPECT_EQ(navsync.getBaudCommand(0, 0, 9600), "\n\r$PRTHS,U1CM,9600,9600,N,1\n\r");
    EXPECT_EQ(topcon.getBaudCommand(0, 0, 115200), "\n\r%%set,/par/dev/ser/d/rate,115200\n\r");
    EXPECT_EQ(nv08c.getBaudCommand(0, 0, 115200), "$PORZA,1,115200,1*7D\r\n");
    // frameCommand adds only the trailing "\n\r" for the first two families; the leading pair
    // belongs to the command text itself.
    EXPECT_EQ(navsync.frameCommand("x"), "x\n\r");
    EXPECT_EQ(topcon.frameCommand("x"), "x\n\r");
    EXPECT_EQ(nv08c.frameCommand("$POVER"), "$POVER*5E\r\n");

    // Navsync and Topcon replies must carry the tested rate, and Topcon's also its "RE00" prefix,
    // so "%% 115200" fails although the rate fits. The NV08C reply names no rate: "$ALVER" is
    // enough at 4800, but a GGA sentence is not.
    const struct {
        gps::IfGPSHWAccess* access;
        const char* reply;
        uint32_t baud;
        bool answers;
    } replies[] = {
        {&navsync, "$PRTHQ,U1CM,9600,9600,N,1", 9600, true},
        {&navsync, "$PRTHQ,U1CM,19200,19200,N,1", 9600, false},
        {&navsync, "$PRTHQ,U1CM", 9600, false},
        {&topcon, "RE00A%% 115200", 115200, true},
        {&topcon, "RE00A%% 9600", 115200, false},
        {&topcon, "%% 115200", 115200, false},
        {&nv08c, "$ALVER,1.2*3F", 4800, true},
        {&nv08c, "$GPGGA,", 4800, false},
    };
    for (const auto& r : replies)
        EXPECT_EQ(r.access->checkCommTestAnswer(0, 0, r.reply, r.baud), r.answers) << r.reply;
}

TEST_F(GPSHWAccessTest, DynamicsPerFamily)
{
    gps::GPSHWAccess_Navsync navsync;
    gps::GPSHWAccess_Topcon topcon(gps::kReceiverTopcon100);
    gps::GPSHWAccess_NV08C nv08c;
    // An empty text means the family has no command for that value. Values 1 and 2 exist for
    // Navsync only, 3 to 5 for Topcon only, and the NV08C has none.
    const struct {
        int32_t dynamic;
        const char* navsync;
        const char* topcon;
    } cases[] = {
        {1, "\n\r$PRTHS,DYNA,0", ""},
        {2, "\n\r$PRTHS,DYNA,3", ""},
        {3, "", "\n\r%%set,raw/dopp/band,1\n\r%%set,raw/dopp/smsm,off\n\r"},
        {4, "", "\n\r%%set,raw/dopp/band,5\n\r%%set,raw/dopp/smsm,off\n\r"},
        {5, "", "\n\r%%set,raw/dopp/band,10\n\r%%set,raw/dopp/smsm,off\n\r"},
        {kNoConfig, "", ""},
    };
    for (const auto& c : cases) {
        Uart().ReceiverDynamic = c.dynamic;
        EXPECT_EQ(navsync.getDynamicsCommand(0, 0), c.navsync) << c.dynamic;
        EXPECT_EQ(topcon.getDynamicsCommand(0, 0), c.topcon) << c.dynamic;
        EXPECT_EQ(nv08c.getDynamicsCommand(0, 0), "") << c.dynamic;
    }
}

TEST_F(GPSHWAccessTest, NavsyncSentenceSelection)
{
    gps::GPSHWAccess_Navsync navsync;
    // With nothing configured the result is still the bare command, not an empty string.
    EXPECT_EQ(navsync.getNMEACommand(0, 0), "\n\r$PRTHS,U1OP\n\r");
    // GGA and RMC are only switched on, the others on and off.
    Uart().GgaMsg = kDisabled;
    Uart().RmcMsg = kDisabled;
    Uart().GllMsg = kDisabled;
    Uart().ZdaMsg = kEnabled;
    Uart().VtgMsg = kEnabled;
    // Sentences come out in alphabetical order, whatever order the fields were set in. GSA and GSV
    // are still kNoConfig and therefore absent.
    EXPECT_EQ(navsync.getNMEACommand(0, 0), "\n\r$PRTHS,U1OP,GLL=0,VTG=1,ZDA=1\n\r");
    // GLL, VTG and ZDA keep their values from the step above, so all seven sentences appear below.
    Uart().GgaMsg = kEnabled;
    Uart().RmcMsg = kEnabled;
    Uart().GsaMsg = kDisabled;
    Uart().GsvMsg = kEnabled;
    EXPECT_EQ(navsync.getNMEACommand(0, 0), "\n\r$PRTHS,U1OP,GGA=1,GLL=0,GSA=0,GSV=1,RMC=1,VTG=1,ZDA=1\n\r");
}

TEST_F(GPSHWAccessTest, TopconSentenceSelectionWithPeriods)
{
    Uart().GgaMsg = kDisabled; // nothing for GGA
    Uart().GllMsg = kDisabled; // switched off
    Uart().RmcMsg = kEnabled;
    Uart().RmcUpdateRate = 10;
    Uart().VtgMsg = kEnabled;
    Uart().VtgUpdateRate = 2;
    Uart().ZdaMsg = kEnabled;
    Uart().ZdaUpdateRate = 65535; // the receiver's own period
    Uart().GsaMsg = kEnabled;
    Uart().GsaUpdateRate = 1;
    Uart().GsvMsg = kEnabled;
    Uart().GsvUpdateRate = 0; // no period to divide by: like 65535
    // The period is 1 / rate: rate 2 gives 0.5, and rate 10 gives 0.1, printed with 17 significant
    // digits. A change in number formatting would break this expectation.
    const std::string sentences = "dm,,/msg/nmea/GLL\n\r"
                                  "em,,/msg/nmea/GSA:1\n\r"
                                  "em,,/msg/nmea/GSV\n\r"
                                  "em,,/msg/nmea/RMC:0.10000000000000001\n\r"
                                  "em,,/msg/nmea/VTG:0.5\n\r"
                                  "em,,/msg/nmea/ZDA\n\r"
                                  "set,nmea/gp,on\n\r";
    // Both types produce the same sentence lines; only the msint value in front differs, 50
    // against 10.
    EXPECT_EQ(gps::GPSHWAccess_Topcon(gps::kReceiverTopcon20).getNMEACommand(0, 0),
              "set,/par/raw/msint,50\n\rset,/par/pos/msint,50\n\r" + sentences);
    EXPECT_EQ(gps::GPSHWAccess_Topcon(gps::kReceiverTopcon100).getNMEACommand(0, 0),
              "set,/par/raw/msint,10\n\rset,/par/pos/msint,10\n\r" + sentences);
}

TEST_F(GPSHWAccessTest, NV08CSentenceSelection)
{
    gps::GPSHWAccess_NV08C nv08c;
    Uart().GgaMsg = kEnabled;
    Uart().GgaUpdateRate = 10;
    Uart().ZdaMsg = kEnabled;
    Uart().ZdaUpdateRate = 1;
    Uart().GllMsg = kDisabled;
    // The period here is 10 / rate, so GGA at rate 10 gets 1 and ZDA at rate 1 gets 10. The
    // disabled GLL leaves no trace in the text.
    EXPECT_EQ(nv08c.getNMEACommand(0, 0), "$PORZB*55\r\n$PORZB,GGA,1,ZDA,10*7B\r\n");
    // A sentence without a rate has no period to ask for: left out.
    Uart().ZdaUpdateRate = 0;
    // FrameNMEASentence supplies the checksums, which GPSFraming checks separately, so this line
    // tests only the sentence list.
    EXPECT_EQ(nv08c.getNMEACommand(0, 0), gps::FrameNMEASentence("$PORZB") + gps::FrameNMEASentence("$PORZB,GGA,1"));
}

TEST_F(GPSHWAccessTest, FactoryFollowsTheReceiverType)
{
    const struct {
        const char* type; // the channel's "ReceiverType" property; null: none
        int receiverType;
    } cases[] = {
        {"ns", gps::kReceiverNavsync}, {"tc20", gps::kReceiverTopcon20}, {"tc100", gps::kReceiverTopcon100},
        {"nv08c", gps::kReceiverNV08C}, {"unknown", gps::kReceiverNone}, {nullptr, gps::kReceiverNone},
    };
    for (const auto& c : cases) {
        // The receiver type comes from the property model, so each row loads a new one.
        // ReceiverType sits beside the modes, not inside one.
        std::string text = "<Board><ChannelProperties><UART0><Mode Mode=\"NMEA\"/>";
        if (c.type)
            text += std::string("<ReceiverType><ID0>") + c.type + "</ID0></ReceiverType>";
        text += "</UART0></ChannelProperties></Board>";
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(text.c_str()));
        auto model = std::make_shared<Prop::Board>(0);
        ASSERT_EQ(ProcessBoardPropertyXML(document.document_element(), model.get()), 0);
        OrvanBoardMgr::Instance().getBoard(0)->setPropBoard(model);
        EXPECT_EQ(getReceiverType(0, 0), c.receiverType) << (c.type ? c.type : "none");
        const std::shared_ptr<gps::IfGPSHWAccess> access = gps::CreateGPSHWAccess(0, 0);
        // No receiver type means a null builder; the row ends here because the checks below
        // dereference it.
        if (c.receiverType == gps::kReceiverNone) {
            EXPECT_EQ(access, nullptr);
            continue;
        }
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->receiverType(), c.receiverType);
        // The Topcon builders of both types share a class.
        const bool topcon = c.receiverType == gps::kReceiverTopcon20 || c.receiverType == gps::kReceiverTopcon100;
        // Only the class is checked here; the receiverType() comparison tells the two Topcon types
        // apart.
        EXPECT_EQ(dynamic_cast<gps::GPSHWAccess_Topcon*>(access.get()) != nullptr, topcon) << c.type;
        // The board keeps the builder its model names.
        OrvanBoard& board = *OrvanBoardMgr::Instance().getBoard(0);
        // Binding comes after setPropBoard, because the board's builder has to match this row's
        // model.
        board.bindGPSAccess();
        ASSERT_NE(board.getGPSAccess(), nullptr);
        EXPECT_EQ(board.getGPSAccess()->receiverType(), c.receiverType);
    }
    // The model describes only UART0, so a channel it lacks reports no receiver.
    EXPECT_EQ(getReceiverType(0, 3), gps::kReceiverNone);
}

} // namespace
