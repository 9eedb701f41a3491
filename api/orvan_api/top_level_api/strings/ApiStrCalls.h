#pragma once
// The string and XML command workers behind VantSetParamStruct_str,
// VantGetParamStruct_str(LEN), VantSetParamXML_str and VantGetParamXML_str(LEN),
// for the export frame, the installer of the library's services and tests.
// A getter's result arrives holding the caller's buffer content, which query
// items read as their argument, and is replaced by the answer. A subsystem
// below the string interface calls them through NestedCalls.h.
//
// Below them the steps the workers are made of (the grammars and the parse,
// the item lookup, the operation runners, the XML reads and writes), for the
// string interface's own files, its tests and fuzz targets.

#include "ApiStrCommands.h"
#include "XMLSupport.h"

#include <cstdint>
#include <string>

int32_t InternalSetParamStruct_str(const std::string& target, const std::string& item, const std::string& value);
int32_t InternalGetParamStruct_str(const std::string& target, const std::string& item, std::string& result);
// The same for zero-terminated texts (what the exports receive); a text is
// read up to its first zero either way.
int32_t InternalSetParamStruct_str(const char* target, const char* item, const char* value);
int32_t InternalGetParamStruct_str(const char* target, const char* item, std::string& result);
int32_t InternalGetParamStruct_strLEN(const std::string& target, const std::string& item, int* length);
int32_t InternalSetParamXML_str(const std::string& target, const std::string& item, const std::string& value);
int32_t InternalGetParamXML_str(const std::string& target, const std::string& item, std::string& result);
int32_t InternalGetParamXML_strLEN(const std::string& target, const std::string& item, int* length);

// The command grammar (string calls) and the XML grammar (XML calls).
const TargetGrammarEntry* TargetGrammar();
const TargetGrammarEntry* TargetGrammarXML();

// Parses text with the grammar. 0 (or a negative check code) with both
// records and rest filled; otherwise the failure code, records left reset.
// rest may be null.
int32_t ParseTargetString(const char* text, const TargetGrammarEntry* grammar, TARGETINFO* target,
                          TARGETINFO* subTarget, std::string* rest);
int32_t ParseTarget(const char* text, TARGETINFO* target, TARGETINFO* subTarget, std::string* rest);
int32_t ParseTargetXML(const std::string& text, TARGETINFO* target, TARGETINFO* subTarget, std::string* rest);

// The item table of a target type, or null. Every table is registered in
// one list (ApiStrLookup.cpp), so new target types only add a row there.
const ItemTableEntry* GetItemTable(int type);

// The first entry of the table that matches the item, or null.
const ItemTableEntry* FindItemEntry(const ItemTableEntry* table, const char* item);

// The entry for an item of a type, looked up in the type's table, then in
// the extended-TEDS and the TEDS tables. 0, or the type's unknown-item code
// with entry null.
int32_t LookupItemOperation(const ItemTableEntry** entry, int type, const char* item);
// As LookupItemOperation, copying the operation (all fields 0 when none).
int32_t GetSetOperation(SetOperation* operation, int type, const char* item);
int32_t GetGetOperation(GetOperation* operation, int type, const char* item);

// Calls the operation's handler once, in the form its kind names; 100010
// for any other kind. A handler that takes the parsed records receives them
// as parsed, whatever board and channel the call is for: an expanded
// all-boards or all-channels target reaches it with those indices on every
// call (a handler that needs one board and channel per call expands the
// target itself, see ForEachTarget).
int32_t RunSetOperation(const SetOperation& operation, const TARGETINFO& target, const TARGETINFO& subTarget,
                        int board, int channel, const std::string& item, const char* value);
int32_t RunGetOperation(const GetOperation& operation, const TARGETINFO& target, const TARGETINFO& subTarget,
                        int board, int channel, const std::string& item, std::string& result);

// Board and channel expansion and handler calls of one parsed string
// command: r is the code of parsing and lookup. The set form answers the
// merged result of every call; the get form the code of the last step taken,
// with result holding the answer (an XML text composed from every call when
// the target names all boards, all channels or a group and the operation
// expands them).
int32_t ExecuteSetOperation(int32_t r, const SetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                            const std::string& item, const char* value);
int32_t ExecuteGetOperation(int32_t r, const GetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                            const std::string& item, std::string& result);

// An XML read or write on a document's root element: rest (may be empty)
// selects the base node below root, item is the XPath on it.
int32_t EvaluateXmlRead(const pugi::xml_node& root, const std::string& rest, const std::string& item,
                        std::string& result);
int32_t ApplyXmlWrite(const pugi::xml_node& root, const std::string& rest, const std::string& item,
                      const std::string& value);

// The document an XML target names and its root element. The document is
// shared with its board or enclosure: changes through root are live.
struct SelectedXmlDocument {
    xpugi::shared_document document;
    pugi::xml_node root;
};
// 100030 for a board index outside 0..128; 100008 or 100010 when the
// document does not exist (by type); 0 otherwise.
int32_t SelectXmlDocument(SelectedXmlDocument* out, int index, int subIndex, int type);
