#include "iconv_code_page.h"

#include <errno.h>
#include <iconv.h>

#include <array>

struct IconvCodePage {
  iconv_t toWide = reinterpret_cast<iconv_t>(-1);    // code page to UTF-16LE
  iconv_t fromWide = reinterpret_cast<iconv_t>(-1);  // UTF-16LE to code page
  bool doubleByte = false;
  std::array<bool, 256> leadBytes{};
  std::array<bool, 256> undefined{};  // single bytes the table leaves without a character
  CodePage table{};
};

void IconvCodePageClose::operator()(IconvCodePage* page) const {
  if (page == nullptr) return;
  if (page->toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(page->toWide);
  if (page->fromWide != reinterpret_cast<iconv_t>(-1)) iconv_close(page->fromWide);
  delete page;
}

namespace {

// Runs one whole conversion; false when any input has no character.
bool Convert(iconv_t cd, const char* in, size_t inBytes, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.assign(inBytes * 4 + 16, '\0');
  char* source = const_cast<char*>(in);
  char* target = &out[0];
  size_t left = out.size();
  if (iconv(cd, &source, &inBytes, &target, &left) == static_cast<size_t>(-1)) return false;
  if (iconv(cd, nullptr, nullptr, &target, &left) == static_cast<size_t>(-1)) return false;
  out.resize(out.size() - left);
  return true;
}

std::u16string UnitsOf(const std::string& utf16le) {
  std::u16string units(utf16le.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(utf16le[2 * i]) |
                                     static_cast<unsigned char>(utf16le[2 * i + 1]) << 8);
  }
  return units;
}

std::string BytesOf(std::u16string_view units) {
  std::string bytes(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

bool LeadByte(const void* state, unsigned char byte) {
  return static_cast<const IconvCodePage*>(state)->leadBytes[byte];
}

// A single-byte code page's byte that its table leaves undefined is the C1
// control or Latin-1 character of the same value, as the platform's
// conversion hands it out; iconv refuses it.
bool ToWide(const void* state, std::string_view text, std::u16string& wide) {
  const auto* page = static_cast<const IconvCodePage*>(state);
  std::string out;
  if (Convert(page->toWide, text.data(), text.size(), out)) {
    wide = UnitsOf(out);
    return true;
  }
  if (page->doubleByte) return false;
  wide.clear();
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (page->undefined[byte]) {
      wide += static_cast<char16_t>(byte);
    } else if (Convert(page->toWide, &c, 1, out)) {
      wide += UnitsOf(out);
    } else {
      return false;
    }
  }
  return true;
}

// Exact: the text converts back to the very units, so a unit that iconv
// fits to another character is refused.
bool FromWide(const void* state, std::u16string_view wide, std::string& text) {
  const auto* page = static_cast<const IconvCodePage*>(state);
  const std::string bytes = BytesOf(wide);
  if (!Convert(page->fromWide, bytes.data(), bytes.size(), text)) {
    if (page->doubleByte) return false;
    text.clear();
    std::string one;
    for (const char16_t unit : wide) {
      if (unit < 0x100 && page->undefined[unit]) {
        text += static_cast<char>(unit);
        continue;
      }
      const std::string unitBytes = BytesOf(std::u16string_view(&unit, 1));
      if (!Convert(page->fromWide, unitBytes.data(), unitBytes.size(), one)) return false;
      text += one;
    }
  }
  std::u16string back;
  return ToWide(state, text, back) && back == wide;
}

}  // namespace

IconvCodePageHandle OpenIconvCodePage(unsigned number) {
  const std::string name = "CP" + std::to_string(number);
  IconvCodePageHandle page(new IconvCodePage());
  page->toWide = iconv_open("UTF-16LE", name.c_str());
  page->fromWide = iconv_open(name.c_str(), "UTF-16LE");
  if (page->toWide == reinterpret_cast<iconv_t>(-1) ||
      page->fromWide == reinterpret_cast<iconv_t>(-1)) {
    return nullptr;
  }
  // A lead byte is one that iconv takes for the start of a character it
  // has not seen the end of.
  std::string out;
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    const char c = static_cast<char>(byte);
    char* source = const_cast<char*>(&c);
    size_t inBytes = 1;
    char buffer[16];
    char* target = buffer;
    size_t left = sizeof buffer;
    iconv(page->toWide, nullptr, nullptr, nullptr, nullptr);
    if (iconv(page->toWide, &source, &inBytes, &target, &left) == static_cast<size_t>(-1)) {
      if (errno == EINVAL) {
        page->leadBytes[byte] = true;
        page->doubleByte = true;
      } else {
        page->undefined[byte] = true;
      }
    }
  }
  if (page->doubleByte) page->undefined.fill(false);
  page->table = CodePage{page.get(), LeadByte, ToWide, FromWide};
  return page;
}

const CodePage& CodePageOf(const IconvCodePage& page) { return page.table; }

std::string Utf8OfCodePageText(const CodePage& codePage, std::string_view text) {
  std::u16string wide;
  if (!codePage.toWide(codePage.state, text, wide)) return std::string();
  std::string utf8;
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t value = wide[i];
    if (value >= 0xD800 && value <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      value = 0x10000 + ((value - 0xD800) << 10) + (wide[++i] - 0xDC00);
    }
    if (value < 0x80) {
      utf8 += static_cast<char>(value);
    } else if (value < 0x800) {
      utf8 += static_cast<char>(0xC0 | value >> 6);
      utf8 += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
      utf8 += static_cast<char>(0xE0 | value >> 12);
      utf8 += static_cast<char>(0x80 | (value >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (value & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | value >> 18);
      utf8 += static_cast<char>(0x80 | (value >> 12 & 0x3F));
      utf8 += static_cast<char>(0x80 | (value >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return utf8;
}
