#include "file_error.h"

#include <windows.h>

namespace {

int lastFileError = FileError::Ok;
uint32_t lastSystemError = 0;

struct ErrorMapping {
  uint32_t systemError;
  int code;
};

constexpr ErrorMapping kErrorTable[] = {
    {ERROR_SUCCESS, FileError::Ok},
    {ERROR_NOT_ENOUGH_MEMORY, FileError::NoMemory},
    {ERROR_OUTOFMEMORY, FileError::NoMemory},
    {ERROR_OUT_OF_STRUCTURES, FileError::NoMemory},
    {ERROR_NOT_ENOUGH_SERVER_MEMORY, FileError::NoMemory},
    {ERROR_HANDLE_DISK_FULL, FileError::DiskFull},
    {ERROR_DISK_FULL, FileError::DiskFull},
    {ERROR_HANDLE_EOF, FileError::EndOfFile},
    {ERROR_FILE_NOT_FOUND, FileError::NotFound},
    {ERROR_PATH_NOT_FOUND, FileError::BadName},
    {ERROR_INVALID_DRIVE, FileError::BadName},
    {ERROR_BAD_UNIT, FileError::BadName},
    {ERROR_DEV_NOT_EXIST, FileError::BadName},
    {ERROR_BAD_NET_NAME, FileError::BadName},
    {ERROR_INVALID_NAME, FileError::BadName},
    {ERROR_BAD_PATHNAME, FileError::BadName},
    {ERROR_FILENAME_EXCED_RANGE, FileError::BadName},
    {ERROR_NO_NET_OR_BAD_PATH, FileError::BadName},
    {ERROR_INVALID_NETNAME, FileError::BadName},
    {ERROR_SHARING_VIOLATION, FileError::Locked},
    {ERROR_LOCK_VIOLATION, FileError::Locked},
    {ERROR_DRIVE_LOCKED, FileError::Locked},
    {ERROR_WRITE_PROTECT, FileError::WriteProtected},
    {ERROR_NOT_READY, FileError::DeviceError},
    {ERROR_CRC, FileError::DeviceError},
    {ERROR_SEEK, FileError::DeviceError},
    {ERROR_SECTOR_NOT_FOUND, FileError::DeviceError},
    {ERROR_READ_FAULT, FileError::DeviceError},
    {ERROR_SEEK_ON_DEVICE, FileError::DeviceError},
    {ERROR_DIRECTORY, FileError::DeviceError},
    {ERROR_FILE_INVALID, FileError::DeviceError},
    {ERROR_IO_DEVICE, FileError::DeviceError},
    {ERROR_DISK_RECALIBRATE_FAILED, FileError::DeviceError},
    {ERROR_DISK_OPERATION_FAILED, FileError::DeviceError},
    {ERROR_DISK_RESET_FAILED, FileError::DeviceError},
    {ERROR_FILE_CORRUPT, FileError::DeviceError},
    {ERROR_DISK_CORRUPT, FileError::DeviceError},
    {ERROR_NOT_SUPPORTED, FileError::NetworkError},
    {ERROR_BAD_NETPATH, FileError::NetworkError},
    {ERROR_NETWORK_BUSY, FileError::NetworkError},
    {ERROR_BAD_NET_RESP, FileError::NetworkError},
    {ERROR_NETNAME_DELETED, FileError::NetworkError},
    {ERROR_SHARING_PAUSED, FileError::NetworkError},
    {ERROR_NET_WRITE_FAULT, FileError::NetworkError},
    {ERROR_CONNECTION_UNAVAIL, FileError::NetworkError},
    {ERROR_BAD_PROVIDER, FileError::NetworkError},
    {ERROR_BAD_PROFILE, FileError::NetworkError},
    {ERROR_NO_NETWORK, FileError::NetworkError},
    {ERROR_NO_BROWSER_SERVERS_FOUND, FileError::NetworkError},
    {ERROR_TOO_MANY_OPEN_FILES, FileError::TooManyFiles},
    {ERROR_ACCESS_DENIED, FileError::AccessDenied},
    {ERROR_NETWORK_ACCESS_DENIED, FileError::AccessDenied},
};

}  // namespace

int FileErrorOf(uint32_t systemError) {
  for (const ErrorMapping& entry : kErrorTable) {
    if (entry.systemError == systemError) return entry.code;
  }
  return FileError::Other;
}

int MapSystemError(uint32_t systemError) {
  const int code = FileErrorOf(systemError);
  lastSystemError = systemError;
  lastFileError = code;
  return code;
}

int GetLastFileError() { return lastFileError; }

void SetLastFileError(int code) { lastFileError = code; }

uint32_t GetLastSystemError() { return lastSystemError; }
