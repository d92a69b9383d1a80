// An index's content decoded as the library and quarmel-sign check decode
// it, under code page 1252 or 932 (iconv's tables, chosen by the first
// byte), and every listed name taken through the rule to a path. The text
// is never longer than the content, each inexact offset stands on a '?' in
// ascending order, every listed name decodes exactly, the host name is its
// own host name, the opened components hold no separator, no empty one and
// no "." and the final component ends the host name.
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "iconv_code_page.h"
#include "index_text.h"
#include "listed_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  static const IconvCodePageHandle western = OpenIconvCodePage(1252);
  static const IconvCodePageHandle japanese = OpenIconvCodePage(932);
  FUZZ_CHECK(western && japanese);
  const CodePage& codePage = CodePageOf(input[0] & 1 ? *japanese : *western);
  const std::string content(reinterpret_cast<const char*>(input) + 1, size - 1);

  IndexText text;
  FUZZ_CHECK(DecodeIndexText(content, codePage, text) == IndexTextResult::Ok);
  const std::string_view view = IndexTextView(text);
  FUZZ_CHECK(view.size() <= content.size());
  for (size_t i = 0; i < text.inexact.size(); ++i) {
    FUZZ_CHECK(text.inexact[i] < view.size() && view[text.inexact[i]] == '?');
    FUZZ_CHECK(i == 0 || text.inexact[i - 1] < text.inexact[i]);
  }

  std::vector<BasesEntry> entries;
  int32_t badNumber = -1;
  EntryFault fault = EntryFault::None;
  ReadListedEntries(text, codePage, entries, &badNumber, &fault);
  for (const BasesEntry& entry : entries) {
    FUZZ_CHECK(SpanDecodesExactly(text, entry.name, codePage));
    const std::string hostName = HostNameOf(entry.name, codePage);
    FUZZ_CHECK(HostNameOf(hostName, codePage) == hostName);
    const std::string_view final = FinalComponentOf(hostName, codePage);
    FUZZ_CHECK(hostName.size() >= final.size() &&
               hostName.compare(hostName.size() - final.size(), final.size(), final) == 0);
    if (ListedPathKindOf(hostName, codePage) != ListedPathKind::File) continue;
    for (const std::string& part : OpenedComponents(hostName, codePage)) {
      FUZZ_CHECK(!part.empty() && part != ".");
      FUZZ_CHECK(FinalComponentOf(part, codePage) == part);
    }
  }
  return 0;
}
