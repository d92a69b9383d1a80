// Writing a key's public record files, NAME.pub (byte form) and NAME.pub.txt
// (text form), for keys whose private half is written elsewhere or not at all.
#pragma once

#include <string>

// Refuses existing files unless force, which keeps the old NAME.pub as
// NAME.pub.old (refused when that exists). Returns 0, or prints what is
// wrong and returns 2.
int RefusePublicRecordTargets(const std::string& out, bool force);

// RefusePublicRecordTargets, then both files written before either is
// replaced. Prints the files and the identifier (its first 22
// characters, as lines carry it), with strong for a strong key. Returns 0,
// or prints what is wrong and returns 2.
int WritePublicRecordFiles(const std::string& out, const std::string& record,
                           const std::string& identifier, bool strong, bool force);
