// Loading the private key named by --key, with the messages of the tool.
#pragma once

#include <string>

#include "secret_key.h"

// Reads the key file and derives its public record. Returns 0, or prints
// what is wrong (never anything of the secret) and returns 2.
int LoadSigningKey(const std::string& path, SecretKey* key, std::string* record);
