/*
 * Saves and loads a tree of settings through one set of calls, so that both directions share the
 * same names and defaults. A caller creates or loads a document, sets Write to match, and passes a
 * parent node, a name, a variable and mostly a default to the Update calls, which go on to the
 * writer or reader of that type. Writers and readers convert between a value and the text of an
 * element. DOMDoc, Write and BinaryFiles are shared state of the object, so it serves one document
 * in one direction at a time. Whatever was written has to be taken out with a Save call before the
 * document is closed.
 */
#pragma once
// TXMLSetup: the reader and writer of setup documents that both host
// plug-ins compile in. One DOM document and a direction flag (Write): a
// plug-in describes its settings once as Update* calls that store them when
// Write is true and load them otherwise. Every value is a child element
// holding text; repeated elements carry an index attribute; streams are
// attached inline (the document's own base64) or by file name.
//
// Names match ignoring the case of the letters A to Z only; children are
// visited in document order and the first match wins. Numbers are written
// with "." whatever the locale; readers take "." and ",".
//
// The acquisition plug-in's form is lenient (TXMLSetup(TXMLSetup::Lenient)):
// an element whose content is not a single text reads as "" instead of
// raising, and setting a text does not check the first child's kind.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/dom.h"
#include "platform/variant.h"

using NodePtr = com::ComPtr<dom::IDOMNode>;
using TColor = uint32_t;   // red in the lowest byte
using TDateTime = double;  // days since 1899-12-30, the time of day as the fraction

enum TXMLSetupErr { xmlerrNotTextNode, xmlerrNotElemNode };
enum TXMLSetupMsg { xmRaw, xmError, xmWarning };

// Carries the kind of error beside its text, so a handler can branch on Error() without comparing
// messages.
class EXMLSetup : public std::exception {
public:
    // The text is built here and not in what(), which is noexcept and must not run code that could
    // throw, such as building a string.
    explicit EXMLSetup(TXMLSetupErr error) : error_(error), message_(GetErrString(error)) {}
    EXMLSetup(TXMLSetupErr error, std::string message) : error_(error), message_(std::move(message)) {}
    static std::string GetErrString(TXMLSetupErr error);
    TXMLSetupErr Error() const { return error_; }
    // The pointer belongs to message_ and lives only as long as this exception object; copy the
    // text to keep it longer.
    const char* what() const noexcept override { return message_.c_str(); }

private:
    TXMLSetupErr error_;
    std::string message_;
};

// A stream of bytes in memory with a position.
class MemoryStream {
public:
    MemoryStream() = default;
    // Takes the bytes over with the position at 0, so reading starts at the first byte.
    explicit MemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
    size_t Size() const { return data_.size(); }
    size_t Position() const { return position_; }
    // Limits the position to the size, so it can stand at the end but not beyond: with 10 bytes, 4
    // stays 4 and 25 becomes 10.
    void SetPosition(size_t position) { position_ = position < data_.size() ? position : data_.size(); }
    void Clear()
    {
        data_.clear();
        // Without this reset the position would point past the end of the emptied data.
        position_ = 0;
    }
    void Write(const void* bytes, size_t count);
    // Gives the whole content whatever the position is. It is a reference to the live buffer, so
    // later changes to the stream show through it; copy the vector to keep a snapshot.
    const std::vector<uint8_t>& Bytes() const { return data_; }
    // The whole content of other, from its start.
    void CopyFrom(const MemoryStream& other)
    {
        data_ = other.data_;
        // Leaves the position at the end, as if the bytes had just been written. Call
        // SetPosition(0) before reading the copy from its start.
        position_ = data_.size();
    }

private:
    std::vector<uint8_t> data_;
    size_t position_ = 0;
};

// A default TFont is already complete (Arial, size 9, colour 0, no styles), so a caller sets only
// what differs.
struct TFont {
    std::string Name = "Arial";
    TColor Color = 0;
    int32_t Size = 9;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
};

// An attachment by reference: the bytes travel beside the document.
class TBinaryFile {
public:
    explicit TBinaryFile(bool createData = false);
    std::string Name;
    int32_t DuplCount = 0;
    std::string Content;
    // Lends the stream without giving it away: the pointer ends with this object or when
    // SetDataPtr replaces the stream. It can be null, because SetDataPtr also accepts an empty
    // pointer.
    MemoryStream* Data() const { return data_.get(); }
    // Copies the whole of stream (none: empty).
    void SetData(const MemoryStream* stream);
    // Takes stream over (the one before is freed).
    void SetDataPtr(std::unique_ptr<MemoryStream> stream) { data_ = std::move(stream); }

private:
    // Sole ownership makes a TBinaryFile movable but not copyable; a second one with the same
    // bytes needs SetData.
    std::unique_ptr<MemoryStream> data_;
};

// Owns the attachments of one document. An index from FindByNameInd, Item or Delete holds only
// until an earlier entry is deleted.
class TBinaryFiles {
public:
    TBinaryFile& AddContent(const MemoryStream& data, const std::string& content);
    // The list entry takes data over; the caller's pointer is empty after the move and must not be
    // used for the bytes any more.
    TBinaryFile& AddFileName(const std::string& fileName, const std::string& content,
                             std::unique_ptr<MemoryStream> data = nullptr);
    // The returned stream still belongs to its entry, so it must not be freed and is gone after
    // Delete or Clear.
    MemoryStream* FindByName(const std::string& fileName) const;
    int FindByNameInd(const std::string& fileName) const;
    int Count() const { return static_cast<int>(items_.size()); }
    // Checked access: an index outside the list raises std::out_of_range. That includes -1, which
    // the cast turns into a huge unsigned number.
    TBinaryFile& Item(int index) { return *items_.at(static_cast<size_t>(index)); }
    // The index must be from 0 to Count() - 1, as it is not checked here. Later entries move down
    // by one: after Delete(1) the old entry 2 is entry 1, so a loop that deletes should run from
    // the end.
    void Delete(int index) { items_.erase(items_.begin() + index); }
    void Clear() { items_.clear(); }

private:
    // Each entry is allocated on its own, so references from AddContent, AddFileName and Item stay
    // valid while the vector grows; only removing the entry ends them.
    std::vector<std::unique_ptr<TBinaryFile>> items_;
};

class TXMLSetup {
public:
    // Names the constructor's bool at the place of call, where a plain true would say nothing.
    static constexpr bool Lenient = true;
    explicit TXMLSetup(bool lenient = false);
    ~TXMLSetup();
    // BinaryFiles owns its streams and cannot be copied, and a copied DOMDoc would share one
    // document. Deleting the copy also leaves the class without a move, so pass it by reference,
    // as the hooks below do.
    TXMLSetup(const TXMLSetup&) = delete;
    TXMLSetup& operator=(const TXMLSetup&) = delete;

    // ---- fields ----
    com::ComPtr<dom::IDOMDocument> DOMDoc;
    int32_t Version = 0;
    NodePtr StartNode;
    // The direction of the Update calls: false, the default, overwrites the caller's variables
    // from the document. Set it before the first Update call and keep it until the last, or part
    // of the settings is stored and part loaded.
    bool Write = false;
    TBinaryFiles BinaryFiles;
    bool Zipped = false;
    bool ExternalBinaries = false;
    bool WriteDefault = false;
    // 0 marks a setup file and 1 a data file; with another value both SetupFile() and DataFile()
    // are false, so neither is the negation of the other.
    int32_t UpdateType = 0;
    bool IsNewSetup = false;
    bool SearchForExistingNodes = true;
    // Has no initializer, unlike the plain fields around it, so the constructor has to give it a
    // value before it is read.
    char DecimalSeparator;
    // The handler gets the owning pointer by reference, so it can put in a stream of its own and
    // hand over ownership with it. Test the hook before calling: an empty std::function throws
    // std::bad_function_call.
    std::function<void(TXMLSetup&, const std::string& fileName, std::unique_ptr<MemoryStream>& stream)>
        OnReadBinaryStream;
    // Declared hooks; the document never raises them.
    std::function<void(TXMLSetup&, int32_t index, std::string& description)> OnGetIndexDescr;
    // The reverse of OnGetIndexDescr: there the index goes in and the description comes out, here
    // the other way round.
    std::function<void(TXMLSetup&, const std::string& description, int32_t& index)> OnGetDescrIndex;

    bool SetupFile() const { return UpdateType == 0; }
    bool DataFile() const { return UpdateType == 1; }
    bool IsLenient() const { return lenient_; }

    // ---- document ----
    void CreateXmlDocument(const std::string& name, int32_t version);
    void CreateXmlDocument(dom::IDOMDocument* document);
    void LoadXMLDocument(const std::string& fileName);
    void LoadFromStream(MemoryStream& stream);
    void LoadFromString(const std::string& xml);
    void PasteFromClipboard();
    void SaveToFile(const std::string& fileName);
    void SaveToStream(MemoryStream& stream);
    void SaveToString(std::string& xml, bool format = false);
    // Gives exactly what SaveToString gives without formatting, in an ordinary std::string and not
    // in wide characters.
    void SaveToWideString(std::string& xml) { SaveToString(xml); }
    std::string GetString();
    void CopyToClipboard();
    void CloseDocument();
    // Looks at DOMDoc alone; StartNode and Version play no part, so a document without any content
    // counts as opened too.
    bool IsDocumentOpened() const { return bool(DOMDoc); }

    // ---- nodes ----
    NodePtr FindNode(const NodePtr& parent, const std::string& name) const;
    // FindNode of each of names, in the same place of found, in one walk
    // over parent's children (all empty without a parent).
    void FindNodes(const NodePtr& parent, std::span<const std::string_view> names, std::span<NodePtr> found) const;
    // Costs a full search that is thrown away. When the value is wanted next, call FindNode once
    // and pass the result to ReadValue instead of searching twice.
    bool NodeExists(const NodePtr& parent, const std::string& name) const { return bool(FindNode(parent, name)); }
    NodePtr CreateNode(const NodePtr& parent, const std::string& name, bool alwaysCreate);
    NodePtr UpdateNode(const NodePtr& parent, const std::string& name);
    // The index value is text, so a numeric index has to be formatted by the caller, in the same
    // way for writing and for finding.
    NodePtr FindIndexNode(const NodePtr& parent, const std::string& name, const std::string& indexName,
                          const std::string& indexValue) const;
    NodePtr CreateIndexNode(const NodePtr& parent, const std::string& name, const std::string& indexName,
                            const std::string& indexValue, bool alwaysCreate);
    NodePtr UpdateIndexNode(const NodePtr& parent, const std::string& name, const std::string& indexName,
                            const std::string& indexValue);
    NodePtr FindNodeWithWithoutAttr(const NodePtr& parent, const std::string& name, const std::string& indexName1,
                                    const std::string& indexValue1, const std::string& indexName2,
                                    const std::string& indexValue2) const;
    // The result is reported apart from index because 0 is a real index, the first one in a string
    // list, and could not stand for a missing one.
    bool GetIndexAttr(const NodePtr& node, int32_t& index, const std::string& indName) const;
    bool GetDescrAttr(const NodePtr& node, std::string& descr, const std::string& indName) const;
    bool DeleteNode(const NodePtr& parent, const NodePtr& node);
    bool DeleteNode(const NodePtr& parent, const std::string& nodeName);
    bool DeleteAllNodes(const NodePtr& parent, const std::string& nodeName);
    void ClearChildNodes(const NodePtr& node);
    // Takes the pointer by non-const reference, unlike DeleteNode, so the caller's node can be
    // changed by the call; test it again before using it.
    bool CheckNodeForDelete(NodePtr& node);
    static bool IsElementNode(const NodePtr& node);
    static bool IsNodeName(const NodePtr& node, const std::string& name);
    void SetNodeText(const NodePtr& node, const std::string& text);
    std::string GetNodeText(const NodePtr& node) const;

    // ---- attributes ----
    void SetAttr(const NodePtr& node, const std::string& name, const com::Variant& value);
    com::Variant GetAttr(const NodePtr& node, const std::string& name) const;
    bool HasAttr(const NodePtr& node, const std::string& name) const;
    std::string ReadNodePropStr(const NodePtr& node, const std::string& propName, const std::string& def) const;
    int32_t ReadNodePropInt(const NodePtr& node, const std::string& propName, int32_t def) const;
    double ReadNodePropDouble(const NodePtr& node, const std::string& propName, double def) const;
    bool ReadNodePropBoolean(const NodePtr& node, const std::string& propName, bool def) const;

    // ---- version and checksum ----
    void WriteNodeVersion(const NodePtr& node, uint16_t version);
    void ReadNodeVersion(const NodePtr& node, uint16_t& version) const;
    // Node versions have 16 bits while the document's Version has 32: passing 65537 to
    // WriteNodeVersion would arrive as 1. Keep node versions from 0 to 65535.
    void UpdateNodeVersion(const NodePtr& node, uint16_t& version);
    // The checksum has no Update call, so the caller chooses between this and ReadNodeCheckSum by
    // testing Write itself.
    void WriteNodeCheckSum(const NodePtr& node, uint16_t checkSum);
    void ReadNodeCheckSum(const NodePtr& node, uint16_t& checkSum) const;

    // ---- other ----
    std::string ChangeComma(const std::string& data) const;
    static std::string MakeStoredClassName(const std::string& name) { return "T" + name; }
    // Undoes MakeStoredClassName by dropping the first character without looking at it: "TFont"
    // gives "Font", but "Font" gives "ont", so pass only names with the prefix. The test for empty
    // is needed because substr(1) of an empty string throws.
    static std::string GetStoredClassName(const std::string& name) { return name.empty() ? name : name.substr(1); }
    static void OutputMessage(TXMLSetupMsg type, const std::string& message);

    // ---- typed values: writers with a default ----
    NodePtr WriteString(const NodePtr& node, const std::string& name, const std::string& value, const std::string& def);
    // A value equal to def can be left out of the document, and the reader then supplies its own
    // default. Both sides must therefore agree: 5 saved with default 5 and left out comes back as
    // 7 if it is read with default 7. Changing a default changes what existing documents mean.
    void WriteBoolean(const NodePtr& node, const std::string& name, bool value, bool def);
    void WriteByte(const NodePtr& node, const std::string& name, uint8_t value, uint8_t def);
    // Use the overload with texts, and the same list in the same order, for reading as well, so
    // that the stored form can be turned back into the byte.
    void WriteByte(const NodePtr& node, const std::string& name, uint8_t value, uint8_t def,
                   const std::vector<std::string>& texts);
    void WriteChar(const NodePtr& node, const std::string& name, char value, char def);
    void WriteWord(const NodePtr& node, const std::string& name, uint16_t value, uint16_t def);
    void WriteSmallInt(const NodePtr& node, const std::string& name, int16_t value, int16_t def);
    void WriteInteger(const NodePtr& node, const std::string& name, int32_t value, int32_t def);
    void WriteCardinal(const NodePtr& node, const std::string& name, uint32_t value, uint32_t def);
    // Same type and same stored form as WriteCardinal, so a change there applies here too.
    void WriteLongWord(const NodePtr& node, const std::string& name, uint32_t value, uint32_t def)
    {
        WriteCardinal(node, name, value, def);
    }
    void WriteInt64(const NodePtr& node, const std::string& name, int64_t value, int64_t def);
    // TColor is only another name for uint32_t, so the compiler would not notice a colour passed
    // to WriteCardinal; the method name alone selects the colour form. Full red is 0x000000FF.
    void WriteColor(const NodePtr& node, const std::string& name, TColor value, TColor def);
    void WriteSingle(const NodePtr& node, const std::string& name, float value, float def);
    void WriteDouble(const NodePtr& node, const std::string& name, double value, double def);
    void WriteGUID(const NodePtr& node, const std::string& name, const com::GUID& value, const com::GUID& def);
    // Without a default: always written.
    void WriteBoolean(const NodePtr& node, const std::string& name, bool value);
    void WriteDateTime(const NodePtr& node, const std::string& name, TDateTime value);

    // ---- readers ----
    void ReadString(const NodePtr& node, const std::string& name, std::string& value, const std::string& def);
    void ReadBoolean(const NodePtr& node, const std::string& name, bool& value, bool def);
    void ReadByte(const NodePtr& node, const std::string& name, uint8_t& value, uint8_t def);
    void ReadByte(const NodePtr& node, const std::string& name, uint8_t& value, uint8_t def,
                  const std::vector<std::string>& texts);
    void ReadChar(const NodePtr& node, const std::string& name, char& value, char def);
    void ReadWord(const NodePtr& node, const std::string& name, uint16_t& value, uint16_t def);
    void ReadSmallInt(const NodePtr& node, const std::string& name, int16_t& value, int16_t def);
    void ReadInteger(const NodePtr& node, const std::string& name, int32_t& value, int32_t def);
    void ReadCardinal(const NodePtr& node, const std::string& name, uint32_t& value, uint32_t def);
    // Returns a node beside the value, which the other scalar readers do not, so the caller can go
    // on with the element without a second search.
    NodePtr ReadLongWord(const NodePtr& node, const std::string& name, uint32_t& value, uint32_t def);
    void ReadInt64(const NodePtr& node, const std::string& name, int64_t& value, int64_t def);
    void ReadColor(const NodePtr& node, const std::string& name, TColor& value, TColor def);
    // Expects the colour's own element and not its parent, which is why it has no name parameter.
    void ReadColorFromNode(const NodePtr& node, TColor& value, TColor def);
    void ReadSingle(const NodePtr& node, const std::string& name, float& value, float def);
    void ReadDouble(const NodePtr& node, const std::string& name, double& value, double def);
    void ReadGUID(const NodePtr& node, const std::string& name, com::GUID& value, const com::GUID& def);
    // A missing element leaves value; a text of another pattern raises.
    void ReadDateTime(const NodePtr& node, const std::string& name, TDateTime& value);
    // The same readers for an element found before (FindNode, FindNodes):
    // without one, the default.
    void ReadValue(const NodePtr& element, std::string& value, const std::string& def);
    // The type of value selects the overload. A non-const reference does not convert, so a
    // uint16_t or float variable fails to compile here; read those by name. With FindNodes before
    // it, many settings are read in one walk over the children instead of one walk each.
    void ReadValue(const NodePtr& element, bool& value, bool def);
    void ReadValue(const NodePtr& element, int32_t& value, int32_t def);
    void ReadValue(const NodePtr& element, double& value, double def);

    // ---- update: the writer when Write, else the reader ----
    void UpdateString(const NodePtr& n, const std::string& name, std::string& v, const std::string& d);
    // v is the source when Write is true and the target otherwise, so it must hold the real
    // setting before a save. d goes to both directions, which keeps the writer's and the reader's
    // default the same.
    void UpdateBoolean(const NodePtr& n, const std::string& name, bool& v, bool d);
    void UpdateByte(const NodePtr& n, const std::string& name, uint8_t& v, uint8_t d);
    void UpdateByte(const NodePtr& n, const std::string& name, uint8_t& v, uint8_t d,
                    const std::vector<std::string>& texts);
    void UpdateChar(const NodePtr& n, const std::string& name, char& v, char d);
    void UpdateWord(const NodePtr& n, const std::string& name, uint16_t& v, uint16_t d);
    void UpdateSmallInt(const NodePtr& n, const std::string& name, int16_t& v, int16_t d);
    void UpdateInteger(const NodePtr& n, const std::string& name, int32_t& v, int32_t d);
    void UpdateCardinal(const NodePtr& n, const std::string& name, uint32_t& v, uint32_t d);
    void UpdateLongWord(const NodePtr& n, const std::string& name, uint32_t& v, uint32_t d);
    void UpdateInt64(const NodePtr& n, const std::string& name, int64_t& v, int64_t d);
    void UpdateColor(const NodePtr& n, const std::string& name, TColor& v, TColor d);
    void UpdateSingle(const NodePtr& n, const std::string& name, float& v, float d);
    void UpdateDouble(const NodePtr& n, const std::string& name, double& v, double d);
    void UpdateGUID(const NodePtr& n, const std::string& name, com::GUID& v, const com::GUID& d);
    // Has no default: when loading finds no element, v keeps what it had, so give it a meaningful
    // value before the call.
    void UpdateDateTime(const NodePtr& n, const std::string& name, TDateTime& v);
    void UpdateFont(const NodePtr& node, const std::string& name, TFont& font);

    // ---- arrays: "count;e1;e2;..." ----
    void WriteByteArray(const NodePtr& n, const std::string& name, const std::vector<uint8_t>& a, int length);
    // The array is one text in one element, with the count in front: the values 10, 20, 30 with
    // length 3 are stored beginning 3;10;20;30. The length is passed apart from the vector, so the
    // two have to be kept in step by the caller.
    void WriteSmallIntArray(const NodePtr& n, const std::string& name, const std::vector<int16_t>& a, int length);
    void WriteWordArray(const NodePtr& n, const std::string& name, const std::vector<uint16_t>& a, int length);
    void WriteIntegerArray(const NodePtr& n, const std::string& name, const std::vector<int32_t>& a, int length);
    void WriteBoolArray(const NodePtr& n, const std::string& name, const std::vector<bool>& a, int length);
    void WriteSingleArray(const NodePtr& n, const std::string& name, const std::vector<float>& a, int length);
    void WriteDoubleArray(const NodePtr& n, const std::string& name, const std::vector<double>& a, int length);
    void WriteColorArray(const NodePtr& n, const std::string& name, const std::vector<TColor>& a, int length);
    // Reading goes through ReadStringArray; there is no Update call for string arrays, so the
    // caller tests Write itself.
    void WriteStringArray(const NodePtr& n, const std::string& name, const std::vector<std::string>& a, int length);
    void ReadByteArray(const NodePtr& n, const std::string& name, std::vector<uint8_t>& a, int length);
    void ReadSmallIntArray(const NodePtr& n, const std::string& name, std::vector<int16_t>& a, int length);
    void ReadWordArray(const NodePtr& n, const std::string& name, std::vector<uint16_t>& a, int length);
    void ReadIntegerArray(const NodePtr& n, const std::string& name, std::vector<int32_t>& a, int length);
    // std::vector<bool> packs its elements into bits and hands out proxies, so an element cannot
    // be bound to a bool& as in the other arrays.
    void ReadBoolArray(const NodePtr& n, const std::string& name, std::vector<bool>& a, int length);
    // The float and double readers report a result, while the other array readers return nothing;
    // check it before relying on the contents of a.
    bool ReadSingleArray(const NodePtr& n, const std::string& name, std::vector<float>& a, int length);
    bool ReadDoubleArray(const NodePtr& n, const std::string& name, std::vector<double>& a, int length);
    void ReadStringArray(const NodePtr& n, const std::string& name, std::vector<std::string>& a, int length);
    // Because the count comes first in the text, a caller can learn the size and prepare for it
    // before reading the elements.
    int32_t ReadArraySize(const NodePtr& n, const std::string& name);
    void UpdateByteArray(const NodePtr& n, const std::string& name, std::vector<uint8_t>& a, int length);
    void UpdateSmallIntArray(const NodePtr& n, const std::string& name, std::vector<int16_t>& a, int length);
    void UpdateWordArray(const NodePtr& n, const std::string& name, std::vector<uint16_t>& a, int length);
    void UpdateIntegerArray(const NodePtr& n, const std::string& name, std::vector<int32_t>& a, int length);
    void UpdateBoolArray(const NodePtr& n, const std::string& name, std::vector<bool>& a, int length);
    void UpdateSingleArray(const NodePtr& n, const std::string& name, std::vector<float>& a, int length);
    void UpdateDoubleArray(const NodePtr& n, const std::string& name, std::vector<double>& a, int length);

    // ---- string lists: Item children with Index 0, 1, ... ----
    void WriteStringList(const NodePtr& node, const std::string& name, const std::vector<std::string>& list);
    // Each string has its own element, so one that contains ";" needs no splitting, unlike the
    // elements of an array. There is no Update call for lists; the caller tests Write.
    void ReadStringList(const NodePtr& node, const std::string& name, std::vector<std::string>& list);

    // ---- attachments ----
    NodePtr WriteStream(const NodePtr& node, const std::string& name, const MemoryStream* stream);
    void WriteBinaryStream(const NodePtr& node, const std::string& name, const MemoryStream* value,
                           std::string content, const std::string& fileName);
    void ReadStream(const NodePtr& node, const std::string& name, MemoryStream& stream);
    // Fills both value and content, the counterpart of what WriteBinaryStream takes; ReadStream
    // delivers the bytes alone.
    void ReadBinaryStream(const NodePtr& node, const std::string& name, MemoryStream& value, std::string& content);
    void UpdateStream(const NodePtr& node, const std::string& name, MemoryStream& stream);
    // Takes no stream, so the file name and content can be asked for without providing a place for
    // the bytes.
    bool GetBinaryStreamFile(const NodePtr& node, const std::string& name, std::string& fileName,
                             std::string& content);
    // Needs the node to work from, so call it before the node itself is deleted.
    void DeleteBinariesForNode(const NodePtr& node);

    // The document's base64 (6-bit groups least significant first).
    std::string Encode(const std::vector<uint8_t>& bytes) const;
    // Text from an ordinary base64 encoder does not decode correctly here, because the bit order
    // differs. For byte 0x41 the first group is its low six bits, 1, and the top two bits begin
    // the next group; ordinary base64 takes the high six bits first, 16. Pair this only with
    // Encode.
    std::vector<uint8_t> Decode(const std::string& text) const;

private:
    NodePtr NewElement(const NodePtr& parent, const std::string& name);
    NodePtr ValueElementForWriting(const NodePtr& parent, const std::string& name);
    // The typed writers compare in their own type and pass the outcome as isDefault, so this
    // helper handles only text and needs no knowledge of the type.
    NodePtr WriteWithDefault(const NodePtr& node, const std::string& name, const std::string& text, bool isDefault,
                             bool alwaysSearch = false);
    void WriteAlways(const NodePtr& node, const std::string& name, const std::string& text);
    // The result is separate from text because an empty text is a legal value, and a lenient setup
    // also reads mixed content as "". This one searches by parent and name, ReadTextOf starts from
    // the element itself.
    bool ReadText(const NodePtr& node, const std::string& name, std::string& text) const;
    bool ReadTextOf(const NodePtr& element, std::string& text) const;
    // Takes text by value, so it can be altered for parsing without touching the caller's string:
    // "1,5" and "1.5" both have to give 1.5.
    bool ParseFloat(std::string text, double& value, bool infinities) const;
    // One body serves every element type; text is the function that turns a single element into
    // its stored form. Only the declaration is here, so an instantiation needs the definition
    // visible in the same source file.
    template <class T, class Convert>
    void WriteArray(const NodePtr& n, const std::string& name, const std::vector<T>& a, int length, Convert text);
    // The counterpart of WriteArray: parse has to accept what the writer's function for the same
    // type produces, so change the two together.
    template <class T, class Convert>
    bool ReadArray(const NodePtr& n, const std::string& name, std::vector<T>& a, int length, Convert parse);
    void NewDocument();

    bool lenient_;
    bool persistent_ = false;
    // One character for each value a 6-bit group can have, 0 to 63. The table and decode_ must
    // stay inverses of each other, or stored attachments no longer read back.
    char encode_[64];
    // Has an entry for each possible byte, so a character needs no range check, but it must be
    // converted to uint8_t first: where char is signed, byte 0xE9 would otherwise index entry -23.
    uint8_t decode_[256];
};
