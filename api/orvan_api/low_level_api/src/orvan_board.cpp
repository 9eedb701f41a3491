#include "orvan_board.h"

#include "logging.h"
#include "source_tag.h"

#include <cstring>

ORVAN_SOURCE_TAG();

namespace {

void ResetTedsExDocument(pugi::xml_document& document)
{
    document.reset();
    document.append_child("AITEDSEx");
}

} // namespace

BoardFeatures::BoardFeatures()
{
    // All zero, model and version codes included, until the configuration
    // or the board's EEPROM fills them.
    std::memset(&identity, 0, sizeof identity);
}

OrvanBoard::OrvanBoard()
    : m_configXml(std::make_shared<pugi::xml_document>()),
      m_configResultXml(std::make_shared<pugi::xml_document>()),
      m_tedsExXml(std::make_shared<pugi::xml_document>())
{
}

void OrvanBoard::attach(int boardIndex, BOARD_PROP* record)
{
    m_boardIndex = boardIndex;
    m_record = record;
}

void OrvanBoard::reset()
{
    m_initStatus = 0;
    m_record = nullptr;
    if (m_propertiesXml)
        m_propertiesXml->reset();
    if (m_mergedListingXml)
        m_mergedListingXml->reset();
    m_configXml->reset();
    m_configResultXml->reset();
    ResetTedsExDocument(*m_tedsExXml);
    m_apiXml.reset();
    m_baseE2Prom = E2PromXML{};
    m_selfCalE2Prom = E2PromXML{};
    m_conE2Prom = E2PromXML{};
}

int32_t OrvanBoard::initialize()
{
    if (m_propertiesXml)
        return m_initStatus;
    return buildProperties();
}

void OrvanBoard::releaseXMLDocuments()
{
    m_propertiesXml.reset();
    m_mergedListingXml.reset();
}

int32_t OrvanBoard::buildProperties()
{
    // The property document is generated from the board listing merged with
    // the board's EEPROM documents. That generator is not part of this
    // build yet, so the board ends without a document.
    m_propertiesXml.reset();
    m_mergedListingXml.reset();

    bool firstLine = true;
    LogArgBuffer args;
    if (LogArgsWanted(7))
        args.AppendFormat(" int m_board_id = %d,", m_boardIndex);
    LogWrite(LOG_LEVEL_ERROR, "Board does not have a valid Property.XML", s_SourceTag,
             "OrvanBoard::ProcessXMLProperties", args.c_str(), __LINE__, firstLine);
    m_initStatus = -1;
    return m_initStatus;
}

std::string OrvanBoard::getBoardName() const
{
    if (m_propertiesXml) {
        const pugi::xml_node name = m_propertiesXml->document_element().child("BoardInfo").child("BoardName");
        if (name)
            return name.text().get();
    }
    return "BoardName Failed";
}

void OrvanBoard::reloadE2PromManager()
{
    // The EEPROM data manager belongs to the EEPROM content model, which
    // this build does not hold yet: the board has no manager to re-create.
}

bool OrvanBoard::isOpen() const { return m_record && m_record->open != 0; }
