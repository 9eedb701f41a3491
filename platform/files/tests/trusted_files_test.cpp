/*
 * Runs the opening, writing and replacing functions on real files, folders and links in a scratch
 * folder that the fixture makes for each test and removes afterwards. The helpers give each entry
 * an exact mode and owner, and most cases are tables of a path and the refusal expected for it.
 * The tests skip unless run as root, so root and the effective user are the same here and sharing
 * through a group is not reached.
 */
#include "platform/trusted_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The expected messages contain this number as text, so they change with it.
constexpr uid_t kOther = 65534;

class TrustedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp writes the final name over the six X's, so it needs a string it may change.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvan_trusted_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The scratch folder's own ancestors must be trusted for the cases
        // to mean anything.
        ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Removes links themselves, not what they point at, so a link back to root_ does no harm;
        // with ec a failure does not throw.
        fs::remove_all(root_, ec);
    }

    // The umask cuts the mode of a folder as it is made, so chmod sets it exactly afterwards. A
    // group of -1 leaves the group alone. Parents are made with default modes when missing, so
    // "shared" has to come before "shared/below".
    std::string Folder(const std::string& name, mode_t mode, uid_t owner)
    {
        const std::string path = root_ + "/" + name;
        fs::create_directories(path);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
        return path;
    }
    static std::string File(const std::string& path, const std::string& text, mode_t mode, uid_t owner)
    {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before its mode and owner change.
        std::ofstream(path) << text;
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
        return path;
    }
    static void Link(const std::string& target, const std::string& at, uid_t owner)
    {
        ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
        // lchown changes the link; chown would give its target away instead.
        ASSERT_EQ(lchown(at.c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string root_;
};

// A macro because GTEST_SKIP returns from the function it stands in; from a helper function the
// test would go on.
#define NEED_ROOT()                                                                                  \
    if (geteuid() != 0)                                                                              \
    GTEST_SKIP() << "the cases need files of another user (uid 65534), which only root can make"

TEST_F(TrustedFiles, ATrustedFileBelongsToRootOrTheUserAndOnlyTheyMayChangeItOrItsFolders)
{
    NEED_ROOT();
    const uid_t me = geteuid();
    const std::string own = Folder("own", 0755, me);
    const std::string sticky = Folder("sticky", 01777, me);
    // Group-writable and not sticky, so a file in it is refused whatever its own mode and owner.
    const std::string shared = Folder("shared", 02775, me);
    const std::string others = Folder("others", 0755, kOther);
    // Trusted by its own mode and owner, yet refused because of "shared" above it, which is the
    // folder the reason names.
    const std::string below = Folder("shared/below", 0755, me);
    struct Case {
        std::string file;
        mode_t mode;
        uid_t owner;
        const char* refusal;  // a part of the reason; nullptr: trusted
    } cases[] = {
        {own + "/a.xml", 0644, me, nullptr},
        {own + "/b.xml", 0600, me, nullptr},
        {sticky + "/c.xml", 0644, me, nullptr},
        {own + "/d.xml", 0644, kOther, "belongs to user 65534"},
        {own + "/e.xml", 0664, me, "others may write"},
        {own + "/f.xml", 0646, me, "others may write"},
        {sticky + "/g.xml", 0644, kOther, "belongs to user 65534"},
        {shared + "/h.xml", 0644, me, "others may write the folder"},
        {below + "/i.xml", 0644, me, "others may write the folder"},
        {others + "/j.xml", 0644, me, "belongs to user 65534"},
    };
    for (const Case& c : cases) {
        File(c.file, "<registry/>", c.mode, c.owner);
        std::string reason;
        std::string real;
        platform::FileHandle file = platform::OpenTrustedFile(c.file, reason, &real);
        if (!c.refusal) {
            EXPECT_TRUE(file) << c.file << ": " << reason;
            // Compared with the canonical path because the temporary folder may itself lie behind
            // a link.
            EXPECT_EQ(real, fs::canonical(c.file).string());
            std::string text;
            EXPECT_TRUE(platform::ReadAll(file.get(), text));
            EXPECT_EQ(text, "<registry/>");
        } else {
            EXPECT_FALSE(file) << c.file;
            EXPECT_NE(reason.find(c.refusal), std::string::npos) << c.file << ": " << reason;
        }
        // Covers both outcomes: the same text for a refusal, and empty for a trusted file.
        EXPECT_EQ(platform::UntrustedFileReason(c.file), reason);
    }
}

TEST_F(TrustedFiles, OnlyLinksOfRootOrTheUserInTrustedFoldersAreFollowed)
{
    NEED_ROOT();
    const uid_t me = geteuid();
    const std::string own = Folder("own", 0755, me);
    const std::string sticky = Folder("sticky", 01777, me);
    const std::string target = File(own + "/target.xml", "<registry/>", 0644, me);
    Link(target, own + "/mine", me);
    // Found only if the target is resolved from the folder that holds the link, not from the
    // current folder.
    Link("target.xml", own + "/relative", me);
    // A link in the middle of a path: the walk must go on with target.xml after following it.
    Link(own, sticky + "/folder_of_mine", me);
    Link(target, sticky + "/theirs", kOther);
    Link(own, sticky + "/folder_of_theirs", kOther);
    struct Case {
        std::string path;
        bool trusted;
    } cases[] = {
        {own + "/mine", true},
        {own + "/relative", true},
        {sticky + "/folder_of_mine/target.xml", true},
        {sticky + "/theirs", false},
        {sticky + "/folder_of_theirs/target.xml", false},
    };
    for (const Case& c : cases) {
        std::string reason;
        std::string real;
        EXPECT_EQ(static_cast<bool>(platform::OpenTrustedFile(c.path, reason, &real)), c.trusted) << c.path << ": " << reason;
        // The three trusted paths all end at the same file, so one expected path serves them.
        if (c.trusted)
            EXPECT_EQ(real, fs::canonical(target).string());
        else
            EXPECT_NE(reason.find("is a link of user 65534"), std::string::npos) << reason;
    }
}

TEST_F(TrustedFiles, WritingFollowsNoLinkOfAnotherUserAndTakesNoOtherUsersFile)
{
    NEED_ROOT();
    const uid_t me = geteuid();
    // A shared folder as the data folder is, and a file outside it.
    const std::string shared = Folder("shared", 03775, me);
    const std::string outside = File(root_ + "/outside.txt", "keep", 0644, me);
    const std::string theirs = Folder("shared/theirs", 0755, kOther);
    Link(outside, shared + "/linked.log", kOther);
    Link(outside, theirs + "/linked.log", kOther);
    // Tests a link on the way rather than at the end; outside.txt behind it is a file the user
    // owns.
    Link(root_, shared + "/Vantelis", kOther);
    // The second name reaches a file of the effective user, so the owner check passes and only the
    // link count refuses it.
    ASSERT_EQ(link(outside.c_str(), (shared + "/hard.log").c_str()), 0);
    // Mode 0666 lets everyone write it; the refusal comes from the owner alone.
    File(shared + "/other.log", "theirs", 0666, kOther);
    struct Case {
        std::string path;
        const char* refusal;
    } cases[] = {
        {shared + "/linked.log", "is a link of user 65534"},
        {theirs + "/linked.log", "is a link of user 65534"},
        {shared + "/Vantelis/outside.txt", "is a link of user 65534"},
        {shared + "/hard.log", "has other hard links"},
        {shared + "/other.log", "belongs to user 65534"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(platform::OpenForWriting(c.path, O_WRONLY | O_CREAT | O_TRUNC, 0644, error)) << c.path;
        EXPECT_NE(error.find(c.refusal), std::string::npos) << c.path << ": " << error;
    }
    // The refused calls asked for O_TRUNC, so unchanged contents show that nothing was emptied
    // before the checks.
    EXPECT_EQ(Read(outside), "keep");
    EXPECT_EQ(Read(shared + "/other.log"), "theirs");

    // The program's own files: made, or emptied and written.
    for (const std::string& name : {shared + "/new.log", theirs + "/new.log", shared + "/other.log.mine"}) {
        std::string error;
        platform::FileHandle file = platform::OpenForWriting(name, O_WRONLY | O_CREAT | O_TRUNC, 0644, error);
        ASSERT_TRUE(file) << name << ": " << error;
        ASSERT_EQ(write(file.get(), "line\n", 5), 5);
        // Opens the file again while the first handle is still open; the assignment then closes
        // the old one.
        file = platform::OpenForWriting(name, O_WRONLY | O_CREAT | O_TRUNC, 0644, error);
        ASSERT_TRUE(file) << error;
        ASSERT_EQ(write(file.get(), "ab", 2), 2);
        // Without the truncation the file would read "abne\n", the two new bytes over the old
        // five.
        EXPECT_EQ(Read(name), "ab");
    }
}

TEST_F(TrustedFiles, AReplacementTakesThePlaceOfALinkAndLeavesItsTargetAlone)
{
    NEED_ROOT();
    const uid_t me = geteuid();
    const std::string shared = Folder("shared", 03775, me);
    const std::string outside = File(root_ + "/outside.ini", "keep", 0644, me);
    Link(outside, shared + "/settings.ini", kOther);
    std::string error;
    // The mode asked for is narrower than the usual 0644, so the check of 0600 below shows that it
    // was applied.
    ASSERT_TRUE(platform::ReplaceFile(shared + "/settings.ini", "[General]\n", 0600, error)) << error;
    EXPECT_EQ(Read(outside), "keep");
    struct stat info {};
    // lstat looks at the name itself; stat would report the target if the link were still there.
    ASSERT_EQ(lstat((shared + "/settings.ini").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, me);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Read(shared + "/settings.ini"), "[General]\n");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
    // Through a link of another user on the way, nothing is written.
    Link(root_, shared + "/away", kOther);
    // ReplaceFile leaves only a link at the last component unfollowed. This one is on the way, so
    // the walk itself refuses it.
    EXPECT_FALSE(platform::ReplaceFile(shared + "/away/outside.ini", "x", 0644, error));
    EXPECT_NE(error.find("is a link of user 65534"), std::string::npos) << error;
    EXPECT_EQ(Read(outside), "keep");
}

} // namespace
