// Attachments: the document's own base64 and attachments by file name.
#include "XMLSetupUnit.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

MemoryStream Stream(const std::vector<uint8_t>& bytes) { return MemoryStream(bytes); }

// The characters of the alphabet for the given 6-bit values.
std::string Characters(std::initializer_list<int> values)
{
    // The usual base64 alphabet, indexed by value: 0 is A, 26 is a, 52 is 0, 63 is the slash. The
    // index is not checked, so values must stay within 0 to 63.
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (int v : values)
        out += alphabet[v];
    return out;
}

}  // namespace

TEST(XMLSetupBinary, TheInlineEncodingPutsTheLowSixBitsFirst)
{
    TXMLSetup s;
    // Three bytes form a number with the first byte lowest, and its sextets are emitted from the
    // low end. 1, 2, 3 make 0x030201, which splits into 1, 8, 48, 0. "abc" gives hJ2Y here, where
    // common base64, taking the high bits first, gives YWJj.
    const struct {
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {{1, 2, 3}, Characters({1, 8, 48, 0})},
        {Bytes("abc"), "hJ2Y"},
        {{255}, Characters({63, 3}) + "=="},
        {{1, 2}, Characters({1, 8, 0}) + "="},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.Encode(c.bytes), c.text);
        EXPECT_EQ(s.Decode(c.text), c.bytes) << c.text;
    }
    // A length that is not a multiple of four voids the whole text: "hJ2Yx" returns nothing,
    // although its first four characters are a valid group.
    for (const char* text : {"hJ2Yx", "hJ2", "="})
        EXPECT_TRUE(s.Decode(text).empty()) << text;
    // Characters outside the alphabet count as 255, bytes above 127 too.
    EXPECT_EQ(s.Decode("\xFF\xFF\xFF\xFF"), (std::vector<uint8_t>{255, 255, 255}));
    // The 255 is not cut down to six bits. Masked to 63, the first byte would come out as 63
    // instead of 255.
    EXPECT_EQ(s.Decode("!AAA"), (std::vector<uint8_t>{255, 0, 0}));
}

TEST(XMLSetupBinary, EncodeThenDecodeGivesTheInput)
{
    TXMLSetup s;
    // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    std::mt19937 random(20261229);
    // Consecutive lengths pass through each remainder modulo 3, and so through groups with no, one
    // and two padding characters.
    for (int length = 1; length <= 300; ++length) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        ASSERT_EQ(s.Decode(s.Encode(bytes)), bytes) << "length " << length;
    }
}

TEST(XMLSetupBinary, InlineAttachmentsWriteAndReadBack)
{
    TXMLSetup s;
    s.LoadFromString("<R><Pic>old</Pic></R>");
    const NodePtr r = s.StartNode;
    MemoryStream empty;
    EXPECT_FALSE(s.WriteStream(r, "Pic", &empty));
    EXPECT_FALSE(s.WriteStream(r, "Pic", nullptr));
    EXPECT_EQ(s.GetString(), "<R><Pic>old</Pic></R>") << "nothing written for an empty stream";

    MemoryStream picture = Stream(Bytes("abc"));
    ASSERT_TRUE(s.WriteStream(r, "Pic", &picture));
    EXPECT_EQ(s.GetString(), "<R><Pic dt=\"bin.base64\">hJ2Y</Pic></R>");
    // The target already holds a byte, so the check below fails if reading appends instead of
    // replacing.
    MemoryStream back = Stream({9});
    s.ReadStream(r, "Pic", back);
    EXPECT_EQ(back.Bytes(), Bytes("abc"));
    EXPECT_EQ(back.Position(), 0u);

    // The same stream is written a second time without a rewind here, and its full content is
    // expected again.
    s.WriteBinaryStream(r, "Bin", &picture, "image/jpg", "");
    std::string content;
    MemoryStream read;
    s.ReadBinaryStream(r, "Bin", read, content);
    EXPECT_EQ(read.Bytes(), Bytes("abc"));
    EXPECT_EQ(content, "image/jpg");
}

TEST(XMLSetupBinary, AttachmentsByFileName)
{
    TBinaryFiles files;
    // The rows share one list and depend on their order: a repeated name gets a counter, so the
    // three JPEGs become image.jpeg, image.1.jpeg and image.2.jpeg, with the PNG row in between
    // not counted.
    MemoryStream data = Stream({1});
    const struct {
        const char* content;
        const char* name;
    } names[] = {{"image/jpeg", "image.jpeg"}, {"image/jpeg", "image.1.jpeg"}, {"IMAGE/PNG", "image.bin"},
                 {"image/jpeg", "image.2.jpeg"}, {"addon/plugin", "data.dll"}, {"text/plain", "data.bin"}};
    for (const auto& n : names)
        EXPECT_EQ(files.AddContent(data, n.content).Name, n.name) << n.content;

    TXMLSetup s;
    s.LoadFromString("<R><Sub><Deep/></Sub></R>");
    s.ExternalBinaries = true;
    const NodePtr r = s.StartNode;
    MemoryStream picture = Stream(Bytes("png bytes"));
    // The content type is passed empty and comes out as image/png, taken from the extension of
    // X.PNG regardless of its case. The element stores just the name, the bytes go to BinaryFiles.
    s.WriteBinaryStream(s.FindNode(s.FindNode(r, "Sub"), "Deep"), "Logo", &picture, "", "X.PNG");
    EXPECT_EQ(s.GetString(),
              "<R><Sub><Deep><Logo dt=\"bin.file\" content=\"image/png\">X.PNG</Logo></Deep></Sub></R>");
    ASSERT_EQ(s.BinaryFiles.Count(), 1);
    EXPECT_EQ(s.BinaryFiles.Item(0).Data()->Bytes(), Bytes("png bytes"));

    // Read back by a name in other letter case, the dt in mixed case.
    TXMLSetup reader;
    reader.LoadFromString("<R><Logo dt=\"BIN.File\" content=\"image/png\">x.png</Logo><Other dt=\"bin.file\">"
                          "missing.bin</Other></R>");
    reader.BinaryFiles.AddFileName("X.PNG", "image/png", std::make_unique<MemoryStream>(Bytes("png bytes")));
    MemoryStream value;
    std::string content, fileName;
    reader.ReadBinaryStream(reader.StartNode, "Logo", value, content);
    EXPECT_EQ(value.Bytes(), Bytes("png bytes"));
    EXPECT_EQ(content, "image/png");
    // The name returned is the element's own spelling, not that of the list entry it matches.
    EXPECT_TRUE(reader.GetBinaryStreamFile(reader.StartNode, "Logo", fileName, content));
    EXPECT_EQ(fileName, "x.png");

    // A file that is neither listed nor supplied reads empty; one the event
    // supplies joins the list.
    reader.ReadBinaryStream(reader.StartNode, "Other", value, content);
    // The stream still held the picture from the read above, so size 0 shows that a failed lookup
    // empties it.
    EXPECT_EQ(value.Size(), 0u);
    reader.OnReadBinaryStream = [](TXMLSetup&, const std::string& name, std::unique_ptr<MemoryStream>& stream) {
        if (name == "missing.bin")
            stream = std::make_unique<MemoryStream>(Bytes("late"));
    };
    reader.ReadBinaryStream(reader.StartNode, "Other", value, content);
    EXPECT_EQ(value.Bytes(), Bytes("late"));
    EXPECT_EQ(reader.BinaryFiles.Count(), 2);

    // Two levels above the attachment.
    s.DeleteBinariesForNode(s.FindNode(r, "Sub"));
    EXPECT_EQ(s.BinaryFiles.Count(), 0);
}
