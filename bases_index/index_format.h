// The bases index: its file name, its size limit, the [Bases] entries and
// how they are read from the verified index text and written into it.
// Byte-level and portable: the library, the publisher's tool and the fuzz
// targets share it.
//
// An entry is the line "N=name,signText,size," in the section [Bases], N the
// entry number as "%d" writes it (0, 1, 2, ... without sign or leading
// zeros). Its value, read by the profile rules (profile_reader.h), holds
// three fields each ended by a comma; what follows the third comma is not
// read. name is relative to the bases folder with backslash separators;
// signText is the text of the base's last signature line; size is the
// base's size in bytes, in decimal.
//
// This module reports through its own result enums (EntryFault,
// EntryListResult), bools and problem texts, never numeric codes; its
// callers turn them into theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profile_reader.h"

// The index in every bases folder.
constexpr char kIndexFileName[] = "zeq.dnx";
constexpr char kBasesSection[] = "Bases";

// The largest index the library reads, signature lines included: 32 MiB.
// An entry of a typical name takes about 100 bytes, so this is some 300,000
// bases, thirty times a large folder; reading it costs the 32-bit host about
// three times its size in memory, which leaves the host room to work.
constexpr uint32_t kMaxIndexBytes = 32u << 20;

// One [Bases] entry, its fields as spans of the index text (which must
// outlive it). 24 bytes on the 32-bit host: a list of short entries costs
// about twice the index's size.
struct BasesEntry {
  int32_t number;
  std::string_view name;      // as listed: the library lowers A to Z itself
  std::string_view signText;  // as listed
  int32_t size;               // -1 for digits beyond the signed 32-bit range
};

// Why a present value is not an entry.
enum class EntryFault {
  None,
  TooFewFields,  // fewer than three commas
  EmptyName,
  SizeNotNumber,  // no digits where the size stands
  Cut,            // longer than the value limit
  NameNotInCodePage,  // the name does not decode exactly in the code page (index_text.h)
};

// Splits one value (as profile_reader.h hands it out) into entry. cut tells
// that the value lost bytes to the limit, which makes it no entry whatever
// it still holds.
EntryFault ParseBasesEntry(std::string_view value, bool cut, BasesEntry& entry);

// Reads a size the way atoi does (blanks, a sign, digits up to the first
// other character); a run without digits is not a size (false). A value
// outside the signed 32-bit range gives -1, which no file size matches.
bool ParseListedSize(std::string_view text, int64_t* size);

enum class EntryListResult { Ok, BadEntry };

// The entries of the first [Bases] section of text, keys 0, 1, 2, ... up to
// the first key that is missing or has an empty value. A present value that
// is no entry ends the reading with BadEntry, its number in *badNumber and
// its fault in *fault; entries then holds the entries before it. Memory
// beyond the list, allocated once: four bytes per key line of the section.
// May throw std::bad_alloc.
EntryListResult ReadBasesEntries(std::string_view text, std::vector<BasesEntry>& entries,
                                 int32_t* badNumber, EntryFault* fault);

// What the tool writes for one base.
struct BasesEntryFields {
  std::string name;  // listed form: backslash separators
  std::string signText;
  uint32_t size;
};

// The section text "[Bases]" followed by "\r\nN=name,signText,size," for each
// entry in order, N from 0: what the index's signed content consists of.
// False (text untouched) when an entry would not read back as given: a
// name that fails ListedNameProblem (base_names.h), a signText with a comma,
// a line break or a zero byte, a size above 2^31 - 1 (which the library
// reads as no size), or a value beyond the limit.
bool WriteBasesSection(const std::vector<BasesEntryFields>& entries, std::string& text);

// The one entry line, without line end; no checks.
std::string FormatBasesEntry(int32_t number, std::string_view name, std::string_view signText,
                             uint32_t size);
