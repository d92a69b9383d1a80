#include "typed_access.h"

#include <cstring>
#include <new>

#include "file_error.h"

namespace {

// The platform is little-endian, so the file's bytes land in the variable in
// order, and a short read fills only its first bytes.
int ReadExactly(MappedFile& file, void* value, uint32_t size) {
  if (value == nullptr) {
    SetLastFileError(FileError::BadName);
    return FileError::BadName;
  }
  uint32_t got = 0;
  const int result = file.Read(value, size, &got);
  if (result != FileError::Ok) return result;
  if (got < size) {
    SetLastFileError(FileError::EndOfFile);
    return FileError::EndOfFile;
  }
  return FileError::Ok;
}

int WriteBytes(MappedFile& file, const void* bytes, uint32_t size) {
  if (size == 0) {
    SetLastFileError(FileError::Ok);
    return FileError::Ok;
  }
  return file.Write(bytes, size, nullptr);
}

}  // namespace

int ReadU8(MappedFile& file, uint8_t* value) { return ReadExactly(file, value, 1); }
int ReadU16(MappedFile& file, uint16_t* value) { return ReadExactly(file, value, 2); }
int ReadU32(MappedFile& file, uint32_t* value) { return ReadExactly(file, value, 4); }
int ReadU64(MappedFile& file, uint64_t* value) { return ReadExactly(file, value, 8); }

int ReadCountedString(MappedFile& file, std::unique_ptr<char[]>& text, uint32_t* length) {
  text.reset();
  uint32_t count = 0;
  int result = ReadU32(file, &count);
  if (result != FileError::Ok) return result;
  uint32_t position = 0;
  uint32_t size = 0;
  file.Seek(0, 1, &position);
  file.GetSize(&size);
  // A corrupt count must not become a huge allocation.
  if (position > size || count > size - position) {
    SetLastFileError(FileError::EndOfFile);
    return FileError::EndOfFile;
  }
  text.reset(new (std::nothrow) char[static_cast<size_t>(count) + 1]);
  if (!text) {
    SetLastFileError(FileError::NoMemory);
    return FileError::NoMemory;
  }
  text[0] = '\0';
  uint32_t got = 0;
  result = file.Read(text.get(), count, &got);
  if (result != FileError::Ok) return result;
  text[got] = '\0';
  if (got < count) {
    SetLastFileError(FileError::EndOfFile);
    return FileError::EndOfFile;
  }
  if (length != nullptr) *length = count;
  return FileError::Ok;
}

int ReadLine(MappedFile& file, char* buffer, uint32_t capacity, uint32_t* length) {
  if (buffer == nullptr || length == nullptr) {
    SetLastFileError(FileError::BadName);
    return FileError::BadName;
  }
  if (capacity < 2) {
    if (capacity == 1) buffer[0] = '\0';
    *length = 0;
    SetLastFileError(FileError::NoMemory);
    return FileError::NoMemory;
  }
  uint32_t stored = 0;
  int result = FileError::Ok;
  while (stored < capacity - 1) {
    char byte = 0;
    uint32_t got = 0;
    result = file.Read(&byte, 1, &got);
    if (result != FileError::Ok) break;
    if (got == 0) {
      SetLastFileError(FileError::EndOfFile);
      result = FileError::EndOfFile;
      break;
    }
    buffer[stored++] = byte;
    if (byte == '\n') break;
  }
  buffer[stored] = '\0';
  *length = stored;
  return result;
}

int WriteU8(MappedFile& file, uint8_t value) { return WriteBytes(file, &value, 1); }
int WriteU16(MappedFile& file, uint16_t value) { return WriteBytes(file, &value, 2); }
int WriteU32(MappedFile& file, uint32_t value) { return WriteBytes(file, &value, 4); }
int WriteU64(MappedFile& file, uint64_t value) { return WriteBytes(file, &value, 8); }

int WriteCountedString(MappedFile& file, const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length > UINT32_MAX) {
    SetLastFileError(FileError::BadName);
    return FileError::BadName;
  }
  const int result = WriteU32(file, static_cast<uint32_t>(length));
  if (result != FileError::Ok) return result;
  return WriteBytes(file, text, static_cast<uint32_t>(length));
}

int WriteText(MappedFile& file, const char* text) {
  if (text == nullptr) {
    SetLastFileError(FileError::Ok);
    return FileError::Ok;
  }
  const size_t length = std::strlen(text);
  if (length > UINT32_MAX) {
    SetLastFileError(FileError::BadName);
    return FileError::BadName;
  }
  return WriteBytes(file, text, static_cast<uint32_t>(length));
}
