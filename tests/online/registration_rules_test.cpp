// The registration rules of the main menu, in their order.
#include <gtest/gtest.h>

#include "ui/MainMenuUI.h"

namespace KelvraMatch {
namespace {

TEST(RegistrationRules, FirstBrokenRuleGivesItsMessage) {
  const std::vector<std::string> allowed = {"@gmail.com", "@mail.example"};
  struct Case {
    const char* name;
    const char* user;
    const char* email;
    const char* password;
    const char* message;
  } cases[] = {
      {"all empty", "", "", "", "Username is empty!"},
      {"email empty", "bob", "", "", "Email is empty!"},
      {"password empty", "bob", "x", "", "Password is empty!"},
      {"comma in name before length", "b,", "x", "12345", "Username or password contain prohibited character!"},
      {"comma in password", "bob", "x", "12,45", "Username or password contain prohibited character!"},
      {"comma in email is allowed", "bob", "b,b@gmail.com", "12345", ""},
      {"name of 2", "bo", "bo@gmail.com", "12345", "Username is too short!"},
      {"name of 3", "bob", "bo@gmail.com", "12345", ""},
      {"password of 4", "bob", "bo@gmail.com", "1234", "Password must contain at least 5 char"},
      {"password of 5", "bob", "bo@gmail.com", "12345", ""},
      {"no trimming: spaces count", "  b", "bo@gmail.com", "    1", ""},
      {"one character before suffix", "bob", "b@gmail.com", "12345", "Email address not allowed!"},
      {"two characters before suffix", "bob", "bo@gmail.com", "12345", ""},
      {"suffix in the middle", "bob", "bo@gmail.com.evil", "12345", ""},
      {"domain not allowed", "bob", "bob@other.org", "12345", "Email address not allowed!"},
      {"early suffix does not stop the search", "bob", "@mail.example@gmail.com", "12345", ""},
      {"first occurrence decides", "bob", "@gmail.comxx@gmail.com", "12345", "Email address not allowed!"},
      {"multi-byte characters count once", "åäö", "éé@gmail.com", "ñññññ", ""},
      {"astral characters count twice", "\xF0\x9F\x98\x80", "x@gmail.com", "12345",
       "Username is too short!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty message means that the registration is accepted.
    EXPECT_EQ(MainMenuUI::ValidateRegistration(c.user, c.email, c.password, allowed), c.message);
  }
}

TEST(RegistrationRules, AstralCharactersBeforeTheSuffixCountTwice) {
  // One emoji is two UTF-16 code units, enough to stand before the at sign.
  EXPECT_EQ(MainMenuUI::ValidateRegistration("bob", "\xF0\x9F\x98\x80@gmail.com", "12345", {"@gmail.com"}), "");
}

TEST(RegistrationRules, SixPublicDomainsAreAllowed) {
  ASSERT_EQ(MainMenuUI::allowedEmail.size(), 6u);
  for (const auto& suffix : MainMenuUI::allowedEmail) EXPECT_EQ(suffix.front(), '@');
}

}  // namespace
}  // namespace KelvraMatch
