// The window tests run inside one application object on the offscreen platform.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "gui_test_support.h"
#include "platform/application.h"
#include "platform/file_dialog.h"

namespace {

// Each test starts with no dialog answers left over from the one before.
class DropAnswersAfterEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { kestrup::testing::DropPendingAnswers(); }
};

}  // namespace

int main(int argc, char** argv) {
  // No display is needed, whatever the environment says.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  kestrup::TApplication app(argc, argv);
  // Qt's own file dialogs, which the tests answer; users get the platform's.
  kestrup::TFileDialog::UseQtDialogs(true);
  ::testing::UnitTest::GetInstance()->listeners().Append(new DropAnswersAfterEachTest);
  return RUN_ALL_TESTS();
}
