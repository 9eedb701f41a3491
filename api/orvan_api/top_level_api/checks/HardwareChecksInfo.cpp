/*
 * Collects the date, the time and two board temperatures as text and publishes them as one result.
 * Run fills the members first and builds the result from them, so the getters show the values of
 * the latest reads. A temperature that cannot be read becomes the text "False" and leaves the
 * return code at ERR_NONE.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "HardwareChecksInfo.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "CheckResults.h"
#include "logging.h"

#include <ctime>

namespace hwtest {

namespace {

// The board target's item, or "False" when the read fails.
std::string ReadBoardItem(int board, const char* item)
{
    std::string text;
    // Any code other than ERR_NONE gives "False", a negative one included.
    return nested::GetParamStruct_str("BoardId" + std::to_string(board), item, text) == ERR_NONE ? text
                                                                                                : std::string("False");
}

} // namespace

void InfoTest::SetConfig(std::shared_ptr<IfTestConfig> config)
{
    m_config = std::dynamic_pointer_cast<InfoTestConfig>(config);
}

int InfoTest::Setup(int) { return ERR_NONE; }

void InfoTest::ReadDateTime()
{
    const std::tm now = CheckNow();
    char text[50];
    FormatString(text, sizeof text, "%02i:%02i:%02i", now.tm_hour, now.tm_min, now.tm_sec);
    m_time = text;
    // tm_mon counts from 0 and tm_year from 1900, hence the offsets: month 0 prints as 01 and year
    // 100 as 2000.
    FormatString(text, sizeof text, "%02i.%02i.%i", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
    m_date = text;
}

void InfoTest::ReadBaseTemp(int board) { m_baseTemp = ReadBoardItem(board, "BaseTemp"); }

void InfoTest::ReadConTemp(int board) { m_conTemp = ReadBoardItem(board, "ConTemp"); }

int InfoTest::Run(int board)
{
    if (!m_config)
        return ERR_INTERNAL_ERROR;
    ReadDateTime();
    ReadBaseTemp(board);
    ReadConTemp(board);
    if (HardwareCheckDocument::Exists())
        HardwareCheckDocument::Instance().PublishTestResult(
            board, std::make_shared<InfoResultData>(m_config->GetTarget(), m_config->GetName(), m_date, m_time,
                                                    m_baseTemp, m_conTemp));
    return ERR_NONE;
}

} // namespace hwtest
