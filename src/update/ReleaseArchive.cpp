#include "update/ReleaseArchive.h"

#include "platform/FileDescriptor.h"
#include "update/UpdateError.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brimlow::ReleaseArchive {

namespace {

using Failure = UpdateError::Failure;

// Owner's bits as they are; group and others may read and run, never write; no special bits.
constexpr mode_t keptModeBits = 0755;

[[noreturn]] void refuse(const std::string& why) {
    throw UpdateError(Failure::artifactInvalid, QString::fromStdString(why));
}

std::string errorOf(archive* reader) {
    const char* text = archive_error_string(reader);
    return text ? text : "read failed";
}

struct ArchiveFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// The path's parts; refused when it is absolute, empty or holds "..". "." parts are dropped.
std::vector<std::string> partsOf(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        refuse("member with an absolute or empty path: " + path);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            refuse("member outside the folder: " + path);
        }
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

// A link target stays inside when it is relative and climbs, with leading ".." parts only, no higher
// than the folder that holds the link: the folders it climbs through are real folders made here, and
// every link it may pass afterwards is held to the same rule.
void checkLinkTarget(const std::vector<std::string>& linkParts, const std::string& target) {
    if (target.empty() || target.front() == '/') {
        refuse("link out of the folder: " + target);
    }
    std::size_t climbs = 0;
    bool descended = false;
    std::size_t start = 0;
    while (start <= target.size()) {
        const std::size_t end = std::min(target.find('/', start), target.size());
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (descended) {
                refuse("link out of the folder: " + target);
            }
            ++climbs;
        } else if (!part.empty() && part != ".") {
            descended = true;
        }
        start = end + 1;
    }
    if (climbs + 1 > linkParts.size()) {
        refuse("link out of the folder: " + target);
    }
}

// What may still be made: every member, and every folder made on the way to one, counts as an entry.
struct Budget {
    std::int64_t bytes;
    std::int64_t entries;

    void countEntry() {
        if (--entries < 0) {
            refuse("the archive holds more members than allowed");
        }
    }
};

// Opens the folder that holds the member, making the folders on the way; never follows a link.
int openParent(int root, const std::vector<std::string>& parts, Budget& budget) {
    FileDescriptor folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (::mkdirat(folder.get(), parts[i].c_str(), 0755) == 0) {
            budget.countEntry();
        } else if (errno != EEXIST) {
            refuse("cannot make a folder: " + std::string(std::strerror(errno)));
        }
        FileDescriptor next(
            ::openat(folder.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            refuse("member below something that is not a folder: " + parts[i]);
        }
        folder.reset(next.release());
    }
    return folder.release();
}

// `length`: the member's length as its header gives it, or -1; a sparse member that ends in a hole is
// longer than its last block of data.
void writeFile(archive* reader, int parent, const std::string& name, mode_t mode, std::int64_t length,
               Budget& budget) {
    FileDescriptor file(
        ::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        refuse("cannot write a member (" + std::string(std::strerror(errno)) + "): " + name);
    }
    std::int64_t end = std::max<std::int64_t>(length, 0);
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status != ARCHIVE_OK) {
            refuse("damaged archive: " + errorOf(reader));
        }
        // Counted to the end of the block, so that holes count as much as data.
        end = std::max<std::int64_t>(end, offset + static_cast<std::int64_t>(size));
        if (offset < 0 || end > budget.bytes) {
            refuse("the archive unpacks to more than allowed");
        }
        const char* bytes = static_cast<const char*>(block);
        for (size_t written = 0; written < size;) {
            const ssize_t done = ::pwrite(file.get(), bytes + written, size - written, offset + written);
            if (done <= 0) {
                refuse("cannot write a member: " + std::string(std::strerror(errno)));
            }
            written += static_cast<size_t>(done);
        }
    }
    if (::ftruncate(file.get(), end) != 0 || ::fchmod(file.get(), (mode & keptModeBits) | 0600) != 0) {
        refuse("cannot write a member: " + std::string(std::strerror(errno)));
    }
    budget.bytes -= end;
}

} // namespace

void unpack(const QString& archivePath, const QString& folder, Limits limits) {
    FileDescriptor root(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0) {
        refuse("cannot open the folder to unpack into");
    }
    const std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) !=
        ARCHIVE_OK) {
        refuse("not a gzip-compressed tar archive");
    }
    Budget budget{limits.totalBytes, limits.entries};
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status != ARCHIVE_OK) {
            refuse("damaged archive: " + errorOf(reader.get()));
        }
        budget.countEntry();
        const char* name = archive_entry_pathname(entry);
        const std::vector<std::string> parts = partsOf(name ? name : "");
        if (parts.empty()) {
            // The folder itself ("./"): it keeps the mode it was made with.
            continue;
        }
        if (archive_entry_hardlink(entry)) {
            refuse("hard link member: " + parts.back());
        }
        const FileDescriptor parent(openParent(root.get(), parts, budget));
        const std::string& leaf = parts.back();
        const mode_t mode = archive_entry_perm(entry);
        switch (archive_entry_filetype(entry)) {
        case AE_IFREG: {
            const std::int64_t length = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
            if (length > budget.bytes) {
                refuse("the archive unpacks to more than allowed");
            }
            writeFile(reader.get(), parent.get(), leaf, mode, length, budget);
            break;
        }
        case AE_IFDIR:
            if (::mkdirat(parent.get(), leaf.c_str(), 0700) != 0 && errno != EEXIST) {
                refuse("cannot make a folder: " + std::string(std::strerror(errno)));
            }
            {
                FileDescriptor made(
                    ::openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (made.get() < 0 || ::fchmod(made.get(), (mode & keptModeBits) | 0700) != 0) {
                    refuse("folder member over something else: " + leaf);
                }
            }
            break;
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            checkLinkTarget(parts, target ? target : "");
            if (::symlinkat(target, parent.get(), leaf.c_str()) != 0) {
                refuse("cannot make a link (" + std::string(std::strerror(errno)) + "): " + leaf);
            }
            break;
        }
        default:
            refuse("member that is not a file, folder or link: " + leaf);
        }
    }
}

} // namespace brimlow::ReleaseArchive
