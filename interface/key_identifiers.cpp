#include "key_identifiers.h"

#include "quarmel.h"

int KeyIdentifiersText(const SignKeySet& keys, std::wstring& ids) {
  try {
    int size = 0;
    if (SignListKeyIdentifiers(keys, nullptr, 0, &size) != 0 || size <= 0) {
      ids.clear();
      return kQuarmelNoMemory;
    }
    std::string text(static_cast<size_t>(size), '\0');
    if (SignListKeyIdentifiers(keys, &text[0], size, nullptr) != 0) {
      ids.clear();
      return kQuarmelNoMemory;
    }
    text.resize(static_cast<size_t>(size) - 1);
    // The identifier alphabet, the space and the tab are ASCII.
    ids.assign(text.begin(), text.end());
    return kQuarmelOk;
  } catch (...) {
    ids.clear();
    return kQuarmelNoMemory;
  }
}
