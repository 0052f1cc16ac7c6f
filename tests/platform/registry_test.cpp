/*
 * Tests opening registry keys per root: a read-only open fails when the root's file or the key is
 * missing and creates nothing, while the machine and user roots keep their keys apart.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "lib/app/AppServices.h"
#include "platform/Registry.h"
#include "support/TestEnv.h"

TEST(Registry, ReadOnlyOpenFailsWhenFileOrKeyIsMissing) {
  TTestEnv env;
  TRegistry reg(TRegRoot::LocalMachine);
  EXPECT_FALSE(reg.OpenKeyReadOnly(PV_REGISTRY_KEY)) << "no file";
  EXPECT_FALSE(QFile::exists(TRegistry::RootFile(TRegRoot::LocalMachine))) << "reading creates nothing";
  TRegistry other(TRegRoot::LocalMachine);
  // A second object creates the machine file with another key, so the next failure comes from the
  // missing key, not the file.
  ASSERT_TRUE(other.OpenKey("Software\\Other", true));
  EXPECT_FALSE(reg.OpenKeyReadOnly(PV_REGISTRY_KEY)) << "file without the key";
  EXPECT_FALSE(reg.OpenKey(PV_REGISTRY_KEY, false));
}

TEST(Registry, MachineAndUserKeysAreSeparateFiles) {
  TTestEnv env;
  env.writeMachineKey("FRENCH", "/opt/pictavo/");
  TRegistry m(TRegRoot::LocalMachine);
  ASSERT_TRUE(m.OpenKeyReadOnly("software\\PICTAVO")) << "key paths ignore case";
  EXPECT_EQ(m.ReadString("InstallLanguage"), "FRENCH");
  EXPECT_EQ(m.ReadString("installpath"), "/opt/pictavo/");
  EXPECT_FALSE(m.WriteString("InstallLanguage", "ENGLISH")) << "opened for reading only";
  TRegistry u(TRegRoot::CurrentUser);
  // The machine key is not visible from the user root.
  EXPECT_FALSE(u.OpenKeyReadOnly(PV_REGISTRY_KEY));
  ASSERT_TRUE(u.OpenKey(PV_REGISTRY_KEY, true));
  EXPECT_TRUE(u.WriteString("CurrentPath", env.home()));
  // A fresh object finds the key, so the write reached the user's file.
  EXPECT_TRUE(TRegistry(TRegRoot::CurrentUser).OpenKeyReadOnly(PV_REGISTRY_KEY));
  EXPECT_TRUE(u.ValueExists("CurrentPath"));
  EXPECT_EQ(u.ReadString("Missing"), "");
}
