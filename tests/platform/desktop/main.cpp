#include <QApplication>

#include <gtest/gtest.h>

// The clipboard and the dialogs need an application object. Test discovery runs this executable
// outside CTest's environment, so the offscreen platform is chosen here too when none is set.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
