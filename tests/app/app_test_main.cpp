// One QApplication for every test, on the offscreen platform with a desktop-sized
// screen and the tests' own fonts unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") qputenv("QT_QPA_PLATFORM", TL_TEST_PLATFORM);
  // Only the Liberation faces: a font installed on the machine must not change what fits.
  if (qgetenv("FONTCONFIG_FILE").isEmpty()) qputenv("FONTCONFIG_FILE", TL_TEST_FONTCONFIG_FILE);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
