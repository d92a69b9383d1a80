// Stores one body of a choice for the length of a scope and puts the earlier
// choice back after it.
#pragma once

#include "body_choice.h"

template <typename Function, size_t kCount>
struct StoredBody {
  StoredBody(BodyChoice<Function, kCount>& choice, Function body)
      : choice(choice), saved(choice.chosen.load()) {
    choice.chosen.store(body);
  }
  ~StoredBody() { choice.chosen.store(saved); }
  StoredBody(const StoredBody&) = delete;
  StoredBody& operator=(const StoredBody&) = delete;

  BodyChoice<Function, kCount>& choice;
  Function saved;
};
