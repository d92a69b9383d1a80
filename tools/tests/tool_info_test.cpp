// quarmel-sign info and params: the JSON they write.
#include <gtest/gtest.h>

#include "group_constants.h"
#include "hex.h"
#include "signer.h"
#include "test_signer.h"
#include "tool_runner.h"

namespace {

std::vector<std::string> Keys(const nlohmann::json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(ToolInfoParams, JsonHoldsTheNamedFields) {
  KeyedFolder dir;
  const std::string content = "content for info";
  // A foreign line whose text holds quotes, a backslash and bytes that are not UTF-8.
  std::string odd = "\r\n; \"odd\\line\xff\x80" + std::string(47, 'z') + "\xad\xad";
  ASSERT_EQ(odd.size(), 64u);
  WriteWholeFile(dir / "base.dat", content + odd);
  ASSERT_EQ(RunTool(dir, "sign --key k.key base.dat").status, 0);
  // The odd line ended the run's content; it is content now, signed over.
  const std::string signed_ = ReadWholeFile(dir / "base.dat");
  RunResult r = RunTool(dir, "info --json base.dat base.dat");
  ASSERT_EQ(r.status, 0) << r.err;
  ShaContext hash = HashContent(content.data(), content.size());
  auto objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 2u);
  const nlohmann::json& d = objects[0];
  EXPECT_EQ(Keys(d), (std::vector<std::string>{"content_length", "content_sha0", "lines", "path", "size"}));
  EXPECT_EQ(d["path"], "base.dat");
  EXPECT_EQ(d["size"], signed_.size());
  EXPECT_EQ(d["content_length"], content.size());
  EXPECT_EQ(d["content_sha0"], LowerHex(hash.digest, 20));
  ASSERT_EQ(d["lines"].size(), 2u);
  EXPECT_EQ(Keys(d["lines"][0]), (std::vector<std::string>{"key_id", "key_id_hex", "text", "text_hex"}));
  EXPECT_EQ(d["lines"][0]["key_id"], "\"odd\\line\xef\xbf\xbd\xef\xbf\xbd" + std::string(11, 'z'));
  EXPECT_EQ(d["lines"][0]["key_id_hex"], LowerHex(odd.data() + 4, 22));
  EXPECT_EQ(Keys(d["lines"][1]), (std::vector<std::string>{"key_id", "text"}));
  EXPECT_EQ(d["lines"][1]["key_id"], "testKeyOfTheToolTests0");
  EXPECT_EQ(d["lines"][1]["text"], LastLineText(signed_));
  EXPECT_EQ(objects[1], d);

  r = RunTool(dir, "params --json");
  ASSERT_EQ(r.status, 0) << r.err;
  objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 1u);
  const nlohmann::json& params = objects[0];
  std::string builtin = ReadWholeFile(kKeysDir + "development.pub");
  EXPECT_EQ(Keys(params), (std::vector<std::string>{"alphabet", "builtin_key", "builtin_key_id",
                                                    "builtin_key_ids", "builtin_key_is_test_key",
                                                    "builtin_strong_key_ids", "g", "p", "q",
                                                    "signer_label"}));
  // The default build carries the development key alone and no strong key.
  EXPECT_EQ(params["builtin_key_ids"],
            nlohmann::json::array({DevelopmentKey().identifier.substr(0, 22)}));
  EXPECT_EQ(params["builtin_strong_key_ids"], nlohmann::json::array());
  EXPECT_EQ(params["alphabet"], kSignAlphabet);
  EXPECT_EQ(params["builtin_key"], LowerHex(builtin.data(), builtin.size()));
  EXPECT_EQ(params["builtin_key_id"], DevelopmentKey().identifier.substr(0, 22));
  EXPECT_EQ(params["builtin_key_is_test_key"], true);
  EXPECT_EQ(params["signer_label"], LowerHex(kSignerLabel, 20));
  EXPECT_EQ(params["p"].get<std::string>().size(), 128u);
  EXPECT_EQ(params["q"].get<std::string>().size(), 36u);
}

// An index's layout, digest and release all come from the one read of it.
TEST(ToolInfoParams, IndexJsonTakesLayoutDigestAndReleaseFromItsBytes) {
  KeyedFolder dir;
  MakeIndexedBases(dir, "--serial 5");
  const std::string index = ReadWholeFile(dir / "bases/zeq.dnx");
  const std::string content = index.substr(0, index.size() - 64);
  RunResult r = RunTool(dir, "info --json bases/zeq.dnx");
  ASSERT_EQ(r.status, 0) << r.err;
  auto objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 1u);
  const nlohmann::json& d = objects[0];
  EXPECT_EQ(d["size"], index.size());
  EXPECT_EQ(d["content_length"], content.size());
  EXPECT_EQ(d["content_sha0"], LowerHex(HashContent(content.data(), content.size()).digest, 20));
  ASSERT_EQ(d["lines"].size(), 1u);
  EXPECT_EQ(d["lines"][0]["text"], LastLineText(index));
  EXPECT_EQ(d["release"], (nlohmann::json{{"serial", "5"}, {"expires", nullptr}}));
}

// Names as a publisher's shell hands them over: UTF-8 reads back as itself,
// other bytes are marked and kept in hex.
TEST(ToolInfoParams, JsonRoundTripsNamesAndMarksBytesThatAreNotUtf8) {
  KeyedFolder dir;
  const struct {
    std::string name;
    const char* hex;  // nullptr: the name is valid UTF-8
  } cases[] = {
      {"\xc3\xa9.dat", nullptr},
      {"\xe6\x97\xa5\xe6\x9c\xac.dat", nullptr},
      {"caf\xe9.dat", "636166e92e646174"},
  };
  for (const auto& c : cases) {
    WriteWholeFile(dir / c.name, "content");
    ASSERT_EQ(RunTool(dir, "sign -k k.key '" + c.name + "'").status, 0) << c.name;
    RunResult r = RunTool(dir, "info --json '" + c.name + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto info = JsonLines(r.out);
    ASSERT_EQ(info.size(), 1u);
    r = RunTool(dir, "verify --json -k k.pub '" + c.name + "'");
    auto verify = JsonLines(r.out);
    ASSERT_EQ(verify.size(), 1u);
    EXPECT_EQ(verify[0]["status"], 0);
    EXPECT_EQ(verify[0]["keys"], nlohmann::json::array({"testKeyOfTheToolTests0"}));
    for (const nlohmann::json& d : {info[0], verify[0]}) {
      if (c.hex == nullptr) {
        EXPECT_EQ(d["path"], c.name);
        EXPECT_FALSE(d.contains("path_hex"));
      } else {
        EXPECT_EQ(d["path"], "caf\xef\xbf\xbd.dat");
        EXPECT_EQ(d["path_hex"], c.hex);
      }
    }
  }
}

}  // namespace
