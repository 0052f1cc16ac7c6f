/*
 * Checks pass-code hashing: two hashes of one code differ by their salt yet both verify, matching
 * is case-sensitive, and an empty code never verifies. StoredPassCode keeps empty strings and
 * hashes unchanged and turns a plain code into one that verifies.
 */
#include <gtest/gtest.h>

#include "lib/app/PassCode.h"

TEST(PassCode, HashesAreSaltedAndCheckedByValue) {
  const QString a = HashPassCode("Été 2026");
  const QString b = HashPassCode("Été 2026");
  EXPECT_NE(a, b) << "each hash has its own salt";
  EXPECT_TRUE(IsPassCodeHash(a));
  EXPECT_LE(a.size(), 128) << "fits the PASSWORD column";
  EXPECT_TRUE(CheckPassCode("Été 2026", a));
  EXPECT_FALSE(CheckPassCode("été 2026", a));
  EXPECT_FALSE(CheckPassCode("", a));
  // Stored forms met in old catalogues and packages.
  EXPECT_EQ(StoredPassCode(""), "");
  EXPECT_EQ(StoredPassCode(a), a);
  EXPECT_TRUE(CheckPassCode("old", StoredPassCode("old")));
  EXPECT_FALSE(CheckPassCode("", ""));
  EXPECT_FALSE(IsPassCodeHash("PBKDF2$x$y"));
}
