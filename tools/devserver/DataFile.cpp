/*
 * Reads a file whole and replaces it whole, reporting trouble as text instead of throwing.
 * Replacing goes through a temporary file in the same folder, because a rename is atomic only
 * within one file system. The order is write, flush, rename, then flush the folder, and a failure
 * before the rename has succeeded removes the temporary file and leaves the old one alone.
 */
#include "DataFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace devserver::DataFile {

namespace {

// Reads errno, so it has to run before a close or unlink that could change it.
std::string failure(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

std::string folderOf(const std::string& path)
{
    // "accounts.json" gives ".", "/accounts.json" gives "/" and "/srv/accounts.json" gives "/srv".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Contents read(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Both fields stay empty, which lets a caller tell a first run from a file it could not
        // read.
        if (errno == ENOENT)
            return {};
        return {std::nullopt, failure("cannot open", path)};
    }
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    const bool failed = n < 0;
    const std::string problem = failed ? failure("cannot read", path) : std::string();
    ::close(fd);
    if (failed)
        return {std::nullopt, problem};
    return {std::move(text), std::nullopt};
}

std::optional<std::string> write(const std::string& path, const std::string& text)
{
    std::string temporary = path + ".XXXXXX";
    // mkstemp makes the file 0600 whatever the umask.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("cannot create a file beside", path);
    size_t written = 0;
    bool ok = true;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A signal that interrupts the write is no failure, so the same bytes are tried again.
        // Short writes continue from written.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    // Without the flush first, a crash after the rename could leave the new name on incomplete
    // data.
    ok = ok && ::fsync(fd) == 0;
    std::string problem = ok ? std::string() : failure("cannot write", temporary);
    ::close(fd);
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        problem = failure("cannot replace", path);
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return problem;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open the folder is not reported, since the file has already been replaced.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

}  // namespace devserver::DataFile
