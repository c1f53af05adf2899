// Why a port could not be opened, as the user is told it.

#include "link/SerialBackend.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace morvel {

PortRefusal portRefusalOf(const SerialPortError& error) {
    switch (error.code) {
    case EACCES:
    case EPERM:
        return PortRefusal::permissionDenied;
    case EBUSY:
    case EWOULDBLOCK:
        return PortRefusal::inUse;
    default:
        return PortRefusal::none;
    }
}

QString portGroupOf(const QString& path) {
    struct stat info {};
    const QByteArray encoded = path.toLocal8Bit();
    if (encoded.isEmpty() || ::stat(encoded.constData(), &info) != 0) return {};
    // Joining a group that may not read and write the port would not help.
    if ((info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
    const long suggested = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : 4096);
    group entry{};
    group* found = nullptr;
    while (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found && found->gr_name ? QString::fromLocal8Bit(found->gr_name) : QString();
}

}  // namespace morvel
