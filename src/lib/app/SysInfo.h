#pragma once
// Machine facts for the maintenance report: memory, the operating system's
// name and free disk space. Each answers an empty text (or false) where the
// system cannot tell.
#include <QString>

// Installed physical memory: round(bytes / 1,048,576) + " " + the megabyte
// unit of the file helpers ("MB" unless the program set its language's).
QString GetTotalMemory();
// Memory available to programs, written the same way.
QString GetFreeMemory();
// The distribution's name ("Debian GNU/Linux 12 (bookworm)").
QString GetOSType();
// Total size and the space available to this user of the volume that holds
// the folder Disk, in bytes; false when it cannot be read.
bool GetDiskInfo(const QString& Disk, qint64& TotalDisk, qint64& FreeDisk);
// The free space of the volume that holds Disk written by fu_GetSizeToStr;
// empty when it cannot be read.
QString GetFreeDisk(const QString& Disk);

namespace sysinfo {
// The readers behind the routines above, on the files' texts.
// A "Key:  value kB" line of /proc/meminfo as bytes; -1 when absent.
qint64 MemInfoBytes(const QByteArray& memInfo, const QByteArray& key);
// PRETTY_NAME of an os-release text, else NAME and VERSION; empty when neither.
QString OsReleaseName(const QByteArray& osRelease);
}  // namespace sysinfo
