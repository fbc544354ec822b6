// Unpacking release artifacts that a signing key gone astray could have made: what may come out of
// them, and where, as the archive says it and as it lands on disk.
#include "update/ReleaseArchive.h"

#include "support/TemporaryHome.h"
#include "update/TestFiles.h"
#include "update/UpdateError.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

// One member of a test archive, as its header says.
struct Member {
    std::string path;
    mode_t type = AE_IFREG;
    mode_t mode = 0644;
    std::string content;
    std::string link;       // the target of a symbolic link
    std::string hardLinkTo; // set: a hard link to that member
    dev_t major = 0, minor = 0;
    la_int64_t owner = 0;
    // Set: a sparse file this long whose only data is `content` at its start; the rest is a hole.
    la_int64_t sparseLength = 0;
};

Member memberOf(std::string path, mode_t type, mode_t mode) {
    Member made;
    made.path = std::move(path);
    made.type = type;
    made.mode = mode;
    return made;
}
Member file(std::string path, std::string content = "x", mode_t mode = 0644) {
    Member made = memberOf(std::move(path), AE_IFREG, mode);
    made.content = std::move(content);
    return made;
}
Member folderMember(std::string path, mode_t mode = 0755) {
    return memberOf(std::move(path), AE_IFDIR, mode);
}
Member symlinkMember(std::string path, std::string target) {
    Member made = memberOf(std::move(path), AE_IFLNK, 0777);
    made.link = std::move(target);
    return made;
}
Member sparseFile(std::string path, std::string content, la_int64_t length) {
    Member made = file(std::move(path), std::move(content));
    made.sparseLength = length;
    return made;
}
Member device(std::string path, mode_t type, dev_t major, dev_t minor) {
    Member made = memberOf(std::move(path), type, 0666);
    made.major = major;
    made.minor = minor;
    return made;
}

struct WriterFree {
    void operator()(archive* writer) const { archive_write_free(writer); }
};

// Writes the members as a gzip-compressed tar archive.
void writeArchive(const fs::path& path, const std::vector<Member>& members) {
    const std::unique_ptr<archive, WriterFree> writer(archive_write_new());
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    ASSERT_EQ(archive_write_open_filename(writer.get(), path.c_str()), ARCHIVE_OK);
    for (const Member& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.path.c_str());
        archive_entry_set_filetype(entry, member.type);
        archive_entry_set_perm(entry, member.mode);
        archive_entry_set_uid(entry, member.owner);
        archive_entry_set_gid(entry, member.owner);
        if (member.type == AE_IFREG && member.hardLinkTo.empty()) {
            const auto dataLength = static_cast<la_int64_t>(member.content.size());
            archive_entry_set_size(entry, member.sparseLength ? member.sparseLength : dataLength);
            if (member.sparseLength) {
                archive_entry_sparse_add_entry(entry, 0, dataLength);
            }
        }
        if (!member.link.empty()) {
            archive_entry_set_symlink(entry, member.link.c_str());
        }
        if (!member.hardLinkTo.empty()) {
            archive_entry_set_hardlink(entry, member.hardLinkTo.c_str());
        }
        archive_entry_set_rdevmajor(entry, member.major);
        archive_entry_set_rdevminor(entry, member.minor);
        ASSERT_EQ(archive_write_header(writer.get(), entry), ARCHIVE_OK) << member.path;
        if (!member.content.empty()) {
            archive_write_data(writer.get(), member.content.data(), member.content.size());
        }
        archive_entry_free(entry);
    }
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
}

class ReleaseArchiveTest : public ::testing::Test {
protected:
    // Unpacks the members into a fresh folder; the reason of a refusal, or nothing.
    std::optional<std::string> unpack(const std::vector<Member>& members,
                                      ReleaseArchive::Limits limits = {1024 * 1024, 50}) {
        fs::remove_all(into);
        fs::create_directory(into);
        const fs::path archivePath = root.path() / "release.tar.gz";
        writeArchive(archivePath, members);
        try {
            ReleaseArchive::unpack(QString::fromStdString(archivePath.string()),
                                   QString::fromStdString(into.string()), limits);
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.failure(), UpdateError::Failure::artifactInvalid);
            return error.detail().toStdString();
        }
        return std::nullopt;
    }

    // Everything beside the folder unpacked into: what a member that escaped would have made.
    std::vector<std::string> besideTheFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static mode_t modeOf(const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_mode;
    }

    TemporaryFolder root;
    fs::path into = root.path() / "staged";
};

TEST_F(ReleaseArchiveTest, MembersThatAreNotPlainFilesFoldersOrInsideLinksAreRefused) {
    Member hardLink = file("lib/copy");
    hardLink.hardLinkTo = "brimlow";
    struct Row {
        const char* what;
        std::vector<Member> members;
    };
    const std::vector<Row> rows = {
        {"a character device", {file("brimlow"), device("null", AE_IFCHR, 1, 1)}},
        {"a block device", {file("brimlow"), device("lib/disk", AE_IFBLK, 8, 0)}},
        {"a FIFO", {file("brimlow"), device("pipe", AE_IFIFO, 0, 0)}},
        {"a hard link", {file("brimlow"), hardLink}},
        {"an absolute link", {symlinkMember("passwd", "/etc/passwd")}},
        {"a link climbing out", {symlinkMember("up", "../outside")}},
        {"a link climbing out from a folder",
         {folderMember("lib"), symlinkMember("lib/up", "../../outside")}},
        {"a link that climbs after descending", {symlinkMember("up", "lib/../../outside")}},
        {"a file written through an inside link",
         {folderMember("lib"), symlinkMember("alias", "lib"), file("alias/module.so")}},
        {"a file over a link", {symlinkMember("brimlow", "lib"), file("brimlow")}},
        {"a repeated member", {file("brimlow", "one"), file("brimlow", "two")}},
        {"an absolute member", {file("/tmp/brimlow-escaped")}},
        {"a member climbing out", {file("../outside")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(unpack(row.members).has_value());
        EXPECT_EQ(besideTheFolder(), (std::vector<std::string>{"release.tar.gz", "staged"}));
    }
    EXPECT_FALSE(fs::exists("/tmp/brimlow-escaped"));
}

TEST_F(ReleaseArchiveTest, ModesLoseSpecialBitsAndWritesByOthersAndOwnersAreOurs) {
    Member foreign = file("lib/foreign", "owned by someone else", 0640);
    foreign.owner = 4242;
    ASSERT_EQ(unpack({file("brimlow", "#!/bin/sh\n", 04755), file("lib/module.so", "m", 02755),
                      file("open-to-all", "w", 0666), file("everything", "e", 07777),
                      folderMember("shared", 01777), folderMember("lib", 0775), foreign,
                      symlinkMember("lib/alias", "module.so"), symlinkMember("lib/up", "../brimlow")}),
              std::nullopt);
    struct Row {
        const char* path;
        mode_t mode;
    };
    const std::vector<Row> rows = {
        {"brimlow", S_IFREG | 0755},     {"lib/module.so", S_IFREG | 0755}, {"open-to-all", S_IFREG | 0644},
        {"everything", S_IFREG | 0755},  {"shared", S_IFDIR | 0755},        {"lib", S_IFDIR | 0755},
        {"lib/foreign", S_IFREG | 0640}, {"lib/alias", S_IFLNK | 0777},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(modeOf(into / row.path), row.mode);
        struct stat status {};
        ASSERT_EQ(::lstat((into / row.path).c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, ::geteuid());
    }
    EXPECT_EQ(fs::read_symlink(into / "lib/up"), "../brimlow");
    EXPECT_EQ(readTextFile(into / "lib/alias"), "m");
}

TEST_F(ReleaseArchiveTest, WhatAnArchiveUnpacksToIsBounded) {
    const ReleaseArchive::Limits limits{1000, 5};
    struct Row {
        const char* what;
        std::vector<Member> members;
        bool refused;
    };
    const std::vector<Row> rows = {
        {"all the bytes allowed",
         {file("a", std::string(600, 'a')), file("b", std::string(400, 'b'))},
         false},
        {"one byte more across files",
         {file("a", std::string(600, 'a')), file("b", std::string(401, 'b'))},
         true},
        {"one file larger than allowed", {file("a", std::string(1001, 'a'))}, true},
        {"all the members allowed",
         {folderMember("lib"), file("a"), file("b"), file("lib/c"), file("lib/d")},
         false},
        {"one member more",
         {folderMember("lib"), file("a"), file("b"), file("lib/c"), file("lib/d"), file("e")},
         true},
        {"folders made on the way count", {file("a/b/c/d/e")}, false},
        {"one folder on the way more", {file("a/b/c/d/e/f")}, true},
        {"a hole counts as bytes", {sparseFile("a", "data", 1001)}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(unpack(row.members, limits).has_value(), row.refused);
    }
}

TEST_F(ReleaseArchiveTest, ASparseMemberKeepsItsLengthAndItsHoles) {
    ASSERT_EQ(unpack({sparseFile("lib/ends-in-a-hole", "data", 64 * 1024)}), std::nullopt);
    const std::string unpacked = readTextFile(into / "lib/ends-in-a-hole");
    EXPECT_EQ(unpacked.size(), 64u * 1024);
    EXPECT_EQ(unpacked.substr(0, 4), "data");
    EXPECT_EQ(unpacked.find_first_not_of('\0', 4), std::string::npos);
}

} // namespace
} // namespace brimlow::testing
