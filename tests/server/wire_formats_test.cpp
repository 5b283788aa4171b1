// The readers of outside text: player-row statements, form bodies, time text and stored values.
#include <gtest/gtest.h>

#include "server/core/TimeText.h"
#include "server/http/FormDecoder.h"
#include "server/service/StatementReader.h"
#include "server/service/Validation.h"

namespace kelvra::server {
namespace {

using Kind = PlayerStatement::Kind;

TEST(StatementReader, ReadsTheFourShapesInAnyCaseAndSpacing) {
  struct Case {
    const char* sql;
    Kind kind;
    const char* user;
    const char* text;
    int64_t number;
  } cases[] = {
      {"SELECT * FROM playerData WHERE username = 'ann'", Kind::ReadRow, "ann", "", 0},
      {"select*from PLAYERDATA where USERNAME='ann';", Kind::ReadRow, "ann", "", 0},
      {"SELECT *\n\tFROM playerData\r\nWHERE username =\n'o''brien'", Kind::ReadRow, "o'brien", "", 0},
      {"UPDATE playerData SET boost = '1:3,12:1' WHERE username = 'ann'", Kind::StoreBoost, "ann", "1:3,12:1",
       0},
      {"UPDATE playerData SET boost = '' WHERE username = 'ann'", Kind::StoreBoost, "ann", "", 0},
      {"UPDATE playerData SET lifes = 4, lastChangedLife = '05/03/2024 14:07:09' WHERE username = 'ann'",
       Kind::StoreLives, "ann", "05/03/2024 14:07:09", 4},
      {"update playerdata set unlimitedtime='05/03/2024 14:07:09,90' where username='a''b'''",
       Kind::StoreUnlimited, "a'b'", "05/03/2024 14:07:09,90", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto st = ReadPlayerStatement(c.sql);
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->kind, c.kind);
    EXPECT_EQ(st->username, c.user);
    EXPECT_EQ(st->text, c.text);
    EXPECT_EQ(st->number, c.number);
  }
}

TEST(StatementReader, RefusesEverythingElse) {
  const char* cases[] = {
      "",
      "SELECT * FROM playerData WHERE username = 'ann' OR 1=1",
      "SELECT * FROM playerData WHERE username = 'ann'; DROP TABLE users",
      "SELECT * FROM playerData WHERE username = 'ann' --",
      "SELECT * FROM playerData WHERE username = 'ann",
      "SELECT * FROM playerData WHERE username = \"ann\"",
      "SELECT coin FROM playerData WHERE username = 'ann'",
      "SELECT * FROM users WHERE username = 'ann'",
      "UPDATE playerData SET coin = 999999 WHERE username = 'ann'",
      "UPDATE playerData SET boost = '1:1', coin = 5 WHERE username = 'ann'",
      "UPDATE playerData SET boost = '1:1' WHERE username = 'ann' OR username = 'bob'",
      "UPDATE playerData SET lifes = '4', lastChangedLife = 'x' WHERE username = 'ann'",
      "UPDATE playerData SET lifes = 4x, lastChangedLife = 'x' WHERE username = 'ann'",
      "UPDATE playerData SET lifes = 99999999999, lastChangedLife = 'x' WHERE username = 'ann'",
      "DELETE FROM playerData WHERE username = 'ann'",
      "SELECT * FROM playerData WHERE username = 'ann';;",
      "SELECT * FROM playerData /* c */ WHERE username = 'ann'",
  };
  for (const char* sql : cases) EXPECT_FALSE(ReadPlayerStatement(sql).has_value()) << sql;
}

TEST(FormDecoder, DecodesAndRefusesAmbiguousBodies) {
  auto f = DecodeUrlEncodedForm("field=a%2Cb+c&action=login&empty=&flag");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->at("field"), "a,b c");
  EXPECT_EQ(f->at("action"), "login");
  EXPECT_EQ(f->at("empty"), "");
  EXPECT_EQ(f->at("flag"), "");
  EXPECT_EQ(DecodeUrlEncodedForm("")->size(), 0u);
  EXPECT_EQ(DecodeUrlEncodedForm("a=%27%7C%23%0A")->at("a"), "'|#\n");
  for (const char* bad : {"a=%", "a=%2", "a=%zz", "=x", "a=1&a=2", "%=1"})
    EXPECT_FALSE(DecodeUrlEncodedForm(bad)) << bad;
}

TEST(FormDecoder, DecodesMultipartBodiesAndRefusesBrokenOnes) {
  const std::string type = "multipart/form-data; boundary=\"xyz\"";
  auto f = DecodeMultipartForm(
      "preamble\r\n--xyz\r\nContent-Disposition: form-data; name=\"field\"\r\n\r\n"
      "a,b\r\n--xyz\r\nContent-Disposition: form-data; name=action; filename=\"x;y\"\r\n"
      "Content-Type: text/plain\r\n\r\nline1\r\nline2\r\n--xyz--\r\n",
      type);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->at("field"), "a,b");
  EXPECT_EQ(f->at("action"), "line1\r\nline2");
  EXPECT_EQ(DecodeMultipartForm("--xyz--", type)->size(), 0u);
  const std::string part = "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n";
  for (const std::string& bad :
       {part,                                                                  // no closing delimiter
        part + part + "--xyz--",                                               // a field given twice
        std::string("--xyz\r\nContent-Type: text/plain\r\n\r\n1\r\n--xyz--"),  // no name
        std::string("--xyz\r\nContent-Disposition: attachment; name=a\r\n\r\n1\r\n--xyz--"),
        std::string("no delimiter at all")})
    EXPECT_FALSE(DecodeMultipartForm(bad, type)) << bad;
  EXPECT_FALSE(DecodeMultipartForm(part + "--xyz--", "multipart/form-data"));  // no boundary
}

TEST(FormDecoder, FindsTheSessionCookie) {
  EXPECT_EQ(FindCookie("a=1; kelvra_session=abc; b=2", "kelvra_session"), "abc");
  EXPECT_EQ(FindCookie("kelvra_session_x=abc", "kelvra_session"), std::nullopt);
  EXPECT_EQ(FindCookie("", "kelvra_session"), std::nullopt);
}

TEST(TimeText, AcceptsOnlyRealDatesInTheExactShape) {
  EXPECT_TRUE(IsTimeText("05/03/2024 14:07:09"));
  EXPECT_TRUE(IsTimeText("29/02/2024 23:59:59"));
  EXPECT_TRUE(IsTimeText("01/01/0001 00:00:00"));
  for (const char* bad :
       {"29/02/2023 10:00:00", "31/04/2024 10:00:00", "05-03-2024 14:07:09", "5/3/2024 14:07:09",
        "05/03/2024 24:00:00", "05/03/2024 14:07:09 ", "05/03/2024T14:07:09", ""})
    EXPECT_FALSE(IsTimeText(bad)) << bad;
  auto t = ParseTimeText("05/03/2024 14:07:09");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(FormatTimeText(*t), "05/03/2024 14:07:09");
  EXPECT_EQ(FormatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(StoredValues, BoostListAndGrantText) {
  for (const char* ok : {"", "1:3,12:1", "4:2", "0:0", "99:1"}) EXPECT_TRUE(IsBoostListText(ok)) << ok;
  for (const char* bad : {"1:3,", ",1:3", "7:1", "1:-3", "1:3:4", "a:b", "1:3|2:2", "1:3\n2:2", "1 :3"})
    EXPECT_FALSE(IsBoostListText(bad)) << bad;
  for (const char* ok : {"", "05/03/2024 14:07:09,90", "05/03/2024 14:07:09,0"})
    EXPECT_TRUE(IsGrantText(ok)) << ok;
  for (const char* bad :
       {"05/03/2024 14:07:09", "05/03/2024 14:07:09,-1", "x,90", "05/03/2024 14:07:09,90,1"})
    EXPECT_FALSE(IsGrantText(bad)) << bad;
}

TEST(StoredValues, EmailShape) {
  for (const char* ok : {"ann@example.com", "a.b+c@mail.example.org", "x1@a-b.io"})
    EXPECT_TRUE(IsEmailShape(ok)) << ok;
  for (const char* bad : {"ann", "@example.com", "ann@", "ann@example", "a@b@example.com", "ann@exa mple.com",
                          "a|b@example.com", "a#b@example.com", "a,b@example.com", "ann@.example.com",
                          "ann@example..com", "a\nb@example.com"})
    EXPECT_FALSE(IsEmailShape(bad)) << bad;
}

}  // namespace
}  // namespace kelvra::server
