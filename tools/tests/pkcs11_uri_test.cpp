#include "pkcs11_uri.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Or(const std::optional<std::string>& value) { return value ? "[" + *value + "]" : "-"; }

// Every field of an address as one line, so a case states all it expects.
std::string Fields(const Pkcs11Uri& uri) {
  return "token" + Or(uri.token) + " manufacturer" + Or(uri.manufacturer) + " serial" + Or(uri.serial) +
         " model" + Or(uri.model) + " slot" + (uri.slotId ? "[" + std::to_string(*uri.slotId) + "]" : "-") +
         " object" + Or(uri.object) + " id" + Or(uri.id) + " type" + Or(uri.type) + " pin-source" +
         Or(uri.pinSource) + " pin-value" + Or(uri.pinValue) + " module" + Or(uri.modulePath) +
         " shown[" + uri.shown + "]";
}

TEST(Pkcs11Uri, AcceptedAddressesGiveEveryField) {
  const struct {
    const char* text;
    const char* fields;
  } kCases[] = {
      {"pkcs11:token=T;object=K",
       "token[T] manufacturer- serial- model- slot- object[K] id- type- pin-source- pin-value- module- "
       "shown[pkcs11:token=T;object=K]"},
      {"pkcs11:object=My%20Key;token=a%3bb;id=%01%ff%0A",
       "token[a;b] manufacturer- serial- model- slot- object[My Key] id[\x01\xff\n] type- pin-source- "
       "pin-value- module- shown[pkcs11:object=My%20Key;token=a%3bb;id=%01%ff%0A]"},
      {"pkcs11:slot-id=4294967295;manufacturer=M;serial=S;model=X;object=K;type=private",
       "token- manufacturer[M] serial[S] model[X] slot[4294967295] object[K] id- type[private] "
       "pin-source- pin-value- module- shown[pkcs11:slot-id=4294967295;manufacturer=M;serial=S;model=X;"
       "object=K;type=private]"},
      // The query: a file: source, a plain path, the PIN itself, a module; '=' and
      // '/' may stand in values, and the PIN is never part of what is shown.
      {"pkcs11:id=%0a?pin-source=file:/run/pin&module-path=/usr/lib/m.so",
       "token- manufacturer- serial- model- slot- object- id[\n] type- pin-source[/run/pin] pin-value- "
       "module[/usr/lib/m.so] shown[pkcs11:id=%0a]"},
      {"pkcs11:object=K?pin-source=file:///etc/pin",
       "token- manufacturer- serial- model- slot- object[K] id- type- pin-source[/etc/pin] pin-value- "
       "module- shown[pkcs11:object=K]"},
      {"pkcs11:object=a=b?pin-value=12%2634",
       "token- manufacturer- serial- model- slot- object[a=b] id- type- pin-source- pin-value[12&34] "
       "module- shown[pkcs11:object=a=b]"},
  };
  for (const auto& c : kCases) {
    Pkcs11Uri uri;
    std::string problem;
    ASSERT_TRUE(ParsePkcs11Uri(c.text, &uri, &problem)) << c.text << ": " << problem;
    EXPECT_EQ(Fields(uri), c.fields) << c.text;
  }
}

TEST(Pkcs11Uri, RefusedAddressesSayWhy) {
  const struct {
    const char* text;
    const char* problem;
  } kCases[] = {
      {"pkcs11", "not a pkcs11: address"},
      {"PKCS11:object=K", "not a pkcs11: address"},
      {"pkcs11:", "no key named"},
      {"pkcs11:token=T", "no key named"},
      {"pkcs11:token=T;;object=K", "an empty attribute"},
      {"pkcs11:object=K;", "an empty attribute"},
      {"pkcs11:object", "without the name=value form"},
      {"pkcs11:=K", "without the name=value form"},
      {"pkcs11:Object=K", "malformed attribute name"},
      {"pkcs11:object=", "empty object"},
      {"pkcs11:object=K;object=L", "object given twice"},
      {"pkcs11:object=K;slot-id=1;slot-id=1", "slot-id given twice"},
      {"pkcs11:object=a b", "malformed value of object"},
      {"pkcs11:object=%4", "malformed value of object"},
      {"pkcs11:object=%g0", "malformed value of object"},
      {"pkcs11:object=\xc3\xa9", "malformed value of object"},
      {"pkcs11:object=K;slot-id=-1", "not a decimal number"},
      {"pkcs11:object=K;slot-id=99999999999999999999", "not a decimal number"},
      {"pkcs11:object=K;type=public", "only a private key signs"},
      {"pkcs11:object=K;library-description=x", "unsupported attribute library-description"},
      {"pkcs11:object=K?module-name=softhsm", "unsupported query attribute module-name"},
      {"pkcs11:object=K?pin-source=%7c/bin/echo", "a command is never run"},
      {"pkcs11:object=K?pin-source=file:", "empty pin-source"},
      {"pkcs11:object=K?pin-source=/a&pin-value=1", "exclude each other"},
      {"pkcs11:object=K?pin-value=1&pin-value=2", "pin-value given twice"},
  };
  for (const auto& c : kCases) {
    Pkcs11Uri uri;
    std::string problem;
    EXPECT_FALSE(ParsePkcs11Uri(c.text, &uri, &problem)) << c.text;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
  }
}

// A malformed PIN is refused without a word of it.
TEST(Pkcs11Uri, ProblemsNeverQuoteThePin) {
  for (const char* text : {"pkcs11:object=K?pin-value=se%zzcret", "pkcs11:object=K?pin-value=se cret"}) {
    Pkcs11Uri uri;
    std::string problem;
    EXPECT_FALSE(ParsePkcs11Uri(text, &uri, &problem));
    EXPECT_EQ(problem.find("se"), std::string::npos) << problem;
  }
}

}  // namespace
